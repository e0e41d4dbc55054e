#pragma once
// CMpgencDlg: the MPEG-1/2 encoder module's dialog. Six pages collect the
// few parameters the user chooses; until Save as has named the stream
// only the File tab works and Apply is disabled. Apply codes the
// document's YUV sequence (MpgencApply), showing each picture's statistics
// in the report box and each reconstructed frame in the start window.
#include "modules/video/mpegenc/MpgencApply.h"
#include "ui/ModuleDialog.h"

class CMpgencFileDlg;
class CMpgencChoicePage;
class CMpgencFormatDlg;
class CMpgencFieldFrameDlg;

inline constexpr int kMpgencTabFile = 0;
inline constexpr int kMpgencTabRate = 1;
inline constexpr int kMpgencTabGop = 2;
inline constexpr int kMpgencTabMotion = 3;
inline constexpr int kMpgencTabFormat = 4;
inline constexpr int kMpgencTabFieldFrame = 5;

class CMpgencDlg : public CModuleDialog {
    Q_OBJECT
public:
    explicit CMpgencDlg(QWidget* parent = nullptr);

    void OnAppMessage(int message) override;

    const ostrel::mpegenc::MpegEncoderSettings& Settings() const { return settings_; }
    const ostrel::ModuleRun<ostrel::mpegenc::MpgencFigures>& LastRun() const { return lastRun_; }
    CMpgencFileDlg* FilePage() const { return file_; }
    CMpgencChoicePage* RatePage() const { return rate_; }
    CMpgencChoicePage* GopPage() const { return gop_; }
    CMpgencChoicePage* MotionPage() const { return motion_; }
    CMpgencFormatDlg* FormatPage() const { return format_; }
    CMpgencFieldFrameDlg* FieldFramePage() const { return fieldFrame_; }

protected:
    void OnInitDialog() override;
    void OnApply() override { OnMpgencApply(); }
    void OnMpgencApply();

private:
    // The encoder's per-picture calls, through MpgencApply's hooks: the
    // latest picture's statistics into the report box, and the start
    // window after the coded frame was written into the start picture.
    void ShowDecodingInfo(const std::string& text);
    void ShowCodedFrame(const std::string& info, const std::string& suffix);
    void OnSaveAs();
    // Tabs 4 and 5 follow the MPEG type and the video source.
    void EnableFormatTabs();

    ostrel::mpegenc::MpegEncoderSettings settings_;
    ostrel::ModuleRun<ostrel::mpegenc::MpgencFigures> lastRun_;
    CMpgencFileDlg* file_ = nullptr;
    CMpgencChoicePage* rate_ = nullptr;
    CMpgencChoicePage* gop_ = nullptr;
    CMpgencChoicePage* motion_ = nullptr;
    CMpgencFormatDlg* format_ = nullptr;
    CMpgencFieldFrameDlg* fieldFrame_ = nullptr;
};
