#pragma once
// CSbcDlg: the subband coding module's dialog with its Decomp, Filter,
// Subs, Bitrate and Errors pages. Page messages set the pending settings;
// Apply copies them to the applied ones, runs SbcApply on the document's
// start image and shows up to three results with the report.
#include <memory>

#include "modules/still/subband/SbcModuleSettings.h"
#include "modules/still/subband/dialog/SbcCodingControl.h"
#include "ui/ModuleDialog.h"

class CSbcDecompDlg;
class CSbcFilterDlg;
class CSbcSubsDlg;
class CSbcBitrateDlg;
class CChannelErrorsPage;

class CSbcDlg : public CModuleDialog {
    Q_OBJECT
public:
    explicit CSbcDlg(QWidget* parent = nullptr);

    void OnAppMessage(int message) override;

    const SbcModuleSettings& Pending() const { return pending_; }
    const SbcModuleSettings& Applied() const { return applied_; }
    CSbcDecompDlg* DecompPage() const { return decomp_; }
    CSbcFilterDlg* FilterPage() const { return filter_; }
    CSbcSubsDlg* SubsPage() const { return subs_; }
    CSbcBitrateDlg* BitratePage() const { return bitrate_; }
    CChannelErrorsPage* ErrorsPage() const { return errors_; }

    static constexpr int kSubsTab = 2, kBitrateTab = 3, kErrorsTab = 4;

protected:
    void OnInitDialog() override;
    void OnApply() override;

private:
    CSbcFilterDlg* filter_ = nullptr;
    CChannelErrorsPage* errors_ = nullptr;
    CSbcBitrateDlg* bitrate_ = nullptr;
    CSbcSubsDlg* subs_ = nullptr;
    CSbcDecompDlg* decomp_ = nullptr;
    std::unique_ptr<SbcCodingControl> control_;
    SbcModuleSettings pending_{};
    SbcModuleSettings applied_{};
};
