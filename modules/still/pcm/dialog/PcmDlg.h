#pragma once
// CPcmDlg: the PCM module's dialog with its Bitrate, Dithering and Errors
// pages. Page messages set the pending settings; Apply copies them to the
// applied ones and runs the chain (PcmApply) on the document's start image,
// shows the decoded picture in a result window and the report in the box.
#include "modules/still/pcm/PcmSettings.h"
#include "ui/ModuleDialog.h"
#include "ui/PageMessages.h"

// The Dithering page's own message number.
inline constexpr int kMsgPcmDithering = WM_APP + 2;

class CPcmBitrateDlg;
class CPcmDitheringDlg;
class CChannelErrorsPage;

class CPcmDlg : public CModuleDialog {
    Q_OBJECT
public:
    explicit CPcmDlg(QWidget* parent = nullptr);

    void OnAppMessage(int message) override;

    const PcmSettings& Pending() const { return pending_; }
    const PcmSettings& Applied() const { return applied_; }
    CPcmBitrateDlg* BitratePage() const { return bitrate_; }
    CPcmDitheringDlg* DitheringPage() const { return dithering_; }
    CChannelErrorsPage* ErrorsPage() const { return errors_; }

protected:
    void OnInitDialog() override;
    void OnApply() override;

private:
    CChannelErrorsPage* errors_ = nullptr;
    CPcmBitrateDlg* bitrate_ = nullptr;
    CPcmDitheringDlg* dithering_ = nullptr;
    PcmSettings applied_{0, 0.0f, 0.0f, 0};
    PcmSettings pending_{1, 0.0f, 0.0f, 0};
};
