#pragma once
// CDctDlg: the DCT coding module's dialog with its Size, Coefs, Bitrate,
// Errors and Display pages (Coefs, Bitrate and Errors are the subband
// dialog's page types). The document sends kMsgAdaptToPicture once after
// creating it, which keeps only the block sizes that divide the picture.
#include <memory>

#include "modules/still/dct/DctSettings.h"
#include "modules/still/subband/dialog/SbcCodingControl.h"
#include "ui/ModuleDialog.h"

class CDctSizeDlg;
class CDctDisplayDlg;
class CSbcSubsDlg;
class CSbcBitrateDlg;
class CChannelErrorsPage;

class CDctDlg : public CModuleDialog {
    Q_OBJECT
public:
    explicit CDctDlg(QWidget* parent = nullptr);

    void OnAppMessage(int message) override;

    const DctSettings& Pending() const { return pending_; }
    const DctSettings& Applied() const { return applied_; }
    CDctSizeDlg* SizePage() const { return size_; }
    CSbcSubsDlg* CoefsPage() const { return coefs_; }
    CSbcBitrateDlg* BitratePage() const { return bitrate_; }
    CChannelErrorsPage* ErrorsPage() const { return errors_; }
    CDctDisplayDlg* DisplayPage() const { return display_; }

    static constexpr int kCoefsTab = 1, kBitrateTab = 2, kErrorsTab = 3;

protected:
    void OnInitDialog() override;
    void OnApply() override;

private:
    CDctDisplayDlg* display_ = nullptr;
    CSbcBitrateDlg* bitrate_ = nullptr;
    CDctSizeDlg* size_ = nullptr;
    CSbcSubsDlg* coefs_ = nullptr;
    CChannelErrorsPage* errors_ = nullptr;
    std::unique_ptr<SbcCodingControl> control_;
    DctSettings pending_{};
    DctSettings applied_{};
};
