#pragma once
// CMpgdecDlg: the MPEG-1/2 decoder module's dialog. Five pages set the
// decoding options; Apply decodes the document's stream (MpgdecApply) and
// shows every frame in the start window. The Wireless Channel page can
// switch the document to a stream received over a simulated channel.
#include "modules/video/mpegdec/MpgdecApply.h"
#include "ui/ModuleDialog.h"

class CMpgdecOperationDlg;
class CMpgdecDisplayDlg;
class CMpgdecVideoDlg;
class CMpgdecChannelDlg;
class CMpgdecSaveDlg;

inline constexpr int kMpgdecTabOperation = 0;
inline constexpr int kMpgdecTabDisplay = 1;
inline constexpr int kMpgdecTabVideo = 2;
inline constexpr int kMpgdecTabChannel = 3;
inline constexpr int kMpgdecTabSave = 4;

class CMpgdecDlg : public CModuleDialog {
    Q_OBJECT
public:
    explicit CMpgdecDlg(QWidget* parent = nullptr);

    void OnAppMessage(int message) override;

    const ostrel::mpegdec::MpgdecOptions& Options() const { return options_; }
    // The record of the last Apply.
    const ostrel::ModuleRun<ostrel::mpegdec::MpgdecFigures>& LastRun() const { return lastRun_; }
    CMpgdecOperationDlg* OperationPage() const { return operation_; }
    CMpgdecDisplayDlg* DisplayPage() const { return display_; }
    CMpgdecVideoDlg* VideoPage() const { return video_; }
    CMpgdecChannelDlg* ChannelPage() const { return channel_; }
    CMpgdecSaveDlg* SavePage() const { return save_; }

protected:
    void OnInitDialog() override;
    void OnApply() override { OnMpgdecApply(); }
    void OnMpgdecApply();

private:
    ostrel::mpegdec::MpgdecOptions options_;
    ostrel::ModuleRun<ostrel::mpegdec::MpgdecFigures> lastRun_;
    CMpgdecOperationDlg* operation_ = nullptr;
    CMpgdecDisplayDlg* display_ = nullptr;
    CMpgdecVideoDlg* video_ = nullptr;
    CMpgdecChannelDlg* channel_ = nullptr;
    CMpgdecSaveDlg* save_ = nullptr;
};
