#pragma once
// CSsDlg: the subsampling module's dialog, with its Factor, Filter and
// Spectrum pages. The Filter tab is enabled only while a factor is chosen.
#include <QWidget>

#include "modules/still/subsampling/SsSettings.h"
#include "ui/ModuleDialog.h"

class CSsFactorDlg;
class CSsFilterDlg;
class CSsSpectrumDlg;

class CSsDlg : public CModuleDialog {
    Q_OBJECT
public:
    explicit CSsDlg(QWidget* parent = nullptr);

    const SsSettings& Pending() const { return pending_; }
    const SsSettings& Applied() const { return applied_; }
    CSsFactorDlg* FactorPage() const { return factor_; }
    CSsFilterDlg* FilterPage() const { return filter_; }
    CSsSpectrumDlg* SpectrumPage() const { return spectrum_; }

    static constexpr int kFactorTab = 0;
    static constexpr int kFilterTab = 1;
    static constexpr int kSpectrumTab = 2;

protected:
    void OnInitDialog() override;
    void OnAppMessage(int message) override;
    void OnApply() override;  // OnSsApply
    // The document is known once the dialog is shown: factors larger than
    // its picture are greyed then.
    void showEvent(QShowEvent* event) override;

private:
    SsSettings applied_;
    SsSettings pending_;
    CSsFilterDlg* filter_ = nullptr;
    CSsSpectrumDlg* spectrum_ = nullptr;
    CSsFactorDlg* factor_ = nullptr;
};
