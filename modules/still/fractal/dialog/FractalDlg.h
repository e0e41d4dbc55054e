#pragma once
// CFractalDlg: the fractal module's dialog with its Size, Threshold, Bits
// and Iterations pages. Page messages set the pending settings; Apply runs
// the module's core (FractalApply.h) on the document's start picture and
// shows the reconstruction and the figures.
#include "modules/still/fractal/FractalApply.h"
#include "ui/ModuleDialog.h"

class CFractalSizeDlg;
class CFractalThresholdDlg;
class CFractalBitsDlg;
class CFractalIterationsDlg;

class CFractalDlg : public CModuleDialog {
    Q_OBJECT
public:
    explicit CFractalDlg(QWidget* parent = nullptr);

    FractalSettings pending;
    FractalModuleState state;  // the last run's settings and what it wrote

    CFractalSizeDlg* sizePage = nullptr;
    CFractalThresholdDlg* thresholdPage = nullptr;
    CFractalBitsDlg* bitsPage = nullptr;
    CFractalIterationsDlg* iterationsPage = nullptr;

    void OnAppMessage(int message) override;
    // Fits the Size page to the start picture; done once when the dialog
    // is first shown with its document.
    void LimitToPicture(int width, int height);

protected:
    void OnInitDialog() override;
    void OnApply() override;  // OnFractalApply
    void showEvent(QShowEvent* event) override;

private:
    bool limited_ = false;
};
