#pragma once
// CH264EncDlg: the H.264 encoder module's dialog. Eight pages edit the
// encoder's parameter record; until the stream's file is chosen on the Save
// page nothing else can be used. Apply (H264EncApply) runs the encoder and
// shows every reconstructed frame in the start window.
#include <QString>

#include "modules/video/h264enc/H264EncApply.h"
#include "ui/ModuleDialog.h"
#include "ui/ValuePage.h"

class CH264EncSaveDlg;
class CH264EncSpinPage;
class CH264EncChecksPage;
class QPushButton;

class CH264EncDlg : public CModuleDialog {
    Q_OBJECT
public:
    enum Page { kSave, kIntraFrame, kIntraFrameCont, kInterFrame, kInterSearch, kInterSearchModes, kBframes, kEntropy };

    explicit CH264EncDlg(QWidget* parent = nullptr);
    void OnAppMessage(int message) override;

    const ostrel::h264::H264EncoderParams& Params() const { return params_; }
    const ostrel::ModuleRun<ostrel::h264enc::H264EncFigures>& LastRun() const { return lastRun_; }
    int TotalFrames() const { return totalFrames_; }
    int MacroblockCount() const { return macroblocks_; }
    CH264EncSaveDlg* SavePage() const { return save_; }
    CH264EncSpinPage* IntraFramePage() const { return intraFrame_; }
    CH264EncSpinPage* InterFramePage() const { return interFrame_; }
    CH264EncSpinPage* BframesPage() const { return bframes_; }
    CH264EncChecksPage* IntraFrameContPage() const { return intraCont_; }
    CH264EncChecksPage* SearchModesPage() const { return modes_; }
    CValuePage<int>* SearchPage() const { return search_; }
    CValuePage<int>* EntropyPage() const { return entropy_; }

protected:
    void OnInitDialog() override;
    void OnApply() override { OnApplyH264Encoding(); }
    void OnApplyH264Encoding();

private:
    ostrel::h264::H264EncoderParams params_;
    ostrel::ModuleRun<ostrel::h264enc::H264EncFigures> lastRun_;
    int totalFrames_ = 0;
    int macroblocks_ = 0;
    int bLimit_ = 1;
    std::string outputName_;
    CH264EncSaveDlg* save_ = nullptr;
    CH264EncSpinPage* intraFrame_ = nullptr;
    CH264EncChecksPage* intraCont_ = nullptr;
    CH264EncSpinPage* interFrame_ = nullptr;
    CValuePage<int>* search_ = nullptr;
    CH264EncChecksPage* modes_ = nullptr;
    CH264EncSpinPage* bframes_ = nullptr;
    CValuePage<int>* entropy_ = nullptr;
};
