#pragma once
// CNoiseDlg ("Noise Addition:"): uniform or Gaussian noise on the start
// picture. The kind applied is that of the page edited last, not the tab
// showing; every Apply starts again from the start picture.
#include "modules/analysis/noise/NoiseSettings.h"
#include "ui/ModuleDialog.h"

class CNoiseUniformDlg;
class CGaussNoiseParametersDlg;

class CNoiseDlg : public CModuleDialog {
    Q_OBJECT
public:
    explicit CNoiseDlg(QWidget* parent = nullptr);

    NoiseSettings settings;  // kind, low, high, mean, stdDev
    CNoiseUniformDlg* UniformPage() const { return uniform_; }
    CGaussNoiseParametersDlg* GaussianPage() const { return gaussian_; }

protected:
    void OnInitDialog() override;
    void OnAppMessage(int message) override;
    void OnApply() override;  // OnNoiseApply

private:
    CNoiseUniformDlg* uniform_ = nullptr;
    CGaussNoiseParametersDlg* gaussian_ = nullptr;
};
