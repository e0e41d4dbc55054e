#pragma once
// CGaussNoiseDlg ("Gaussian noise "): the Gaussian page alone, opened by a
// document command that no menu offers. Its page sets mean and deviation;
// Apply adds Gaussian noise as the noise-addition dialog does.
#include "ui/ModuleDialog.h"

class CGaussNoiseParametersDlg;

class CGaussNoiseDlg : public CModuleDialog {
    Q_OBJECT
public:
    explicit CGaussNoiseDlg(QWidget* parent = nullptr);

    float mean = 0.0f;
    float stdDev = 1.0f;
    CGaussNoiseParametersDlg* ParametersPage() const { return page_; }

protected:
    void OnInitDialog() override;
    void OnAppMessage(int message) override;
    void OnApply() override;

private:
    CGaussNoiseParametersDlg* page_ = nullptr;
};
