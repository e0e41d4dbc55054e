#pragma once
// CH264DecDlg: the H.264 decoder module's dialog. Seven pages choose the
// views and the decoding step, the output and the reference sequence;
// Apply (H264DecApply) opens the view windows as the document's
// ExtraFrames, decodes the stream and shows every frame. Cancel destroys
// the dialog and its ExtraFrames.
#include <map>

#include "modules/video/h264dec/H264DecApply.h"
#include "ui/ModuleDialog.h"

class CH264DecChoicePage;
class CH264DecIoDlg;
class QPushButton;

class CH264DecDlg : public CModuleDialog {
    Q_OBJECT
public:
    // The pages, in tab order.
    enum Page { kStep, kInputStream, kMotionVectors, kIntraPrediction, kBlockDivision, kMbBits, kIo, kPageCount };

    explicit CH264DecDlg(QWidget* parent = nullptr);

    void OnAppMessage(int message) override;

    const ostrel::h264dec::H264DecOptions& Options() const { return options_; }
    const ostrel::ModuleRun<ostrel::h264dec::H264DecFigures>& LastRun() const { return lastRun_; }
    CH264DecChoicePage* ChoicePage(Page page) const { return pages_[page]; }
    CH264DecIoDlg* IoPage() const { return io_; }
    QPushButton* CodecCfgButton() const { return codecCfg_; }
    // The view map of the last Apply: view kind to ExtraFrame id.
    const std::map<int, int>& ViewMap() const { return viewMap_; }
    // The picture of the view kind's ExtraFrame, or null.
    CDib* FindView(int kind) const;

    void reject() override;

protected:
    void OnInitDialog() override;
    void OnApply() override { OnApplyH264Decoding(); }
    void OnApplyH264Decoding();

private:
    ostrel::h264dec::ViewPictures PrepareViews();

    ostrel::h264dec::H264DecOptions options_;
    ostrel::ModuleRun<ostrel::h264dec::H264DecFigures> lastRun_;
    CH264DecChoicePage* pages_[kIo] = {};
    CH264DecIoDlg* io_ = nullptr;
    QPushButton* codecCfg_ = nullptr;
    std::map<int, int> viewMap_;
};
