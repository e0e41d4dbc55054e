#pragma once
// CDpcmDlg: the DPCM module's dialog with its Model, Bitrate, Levels and
// Errors pages. Page messages set the pending settings (the Levels page
// follows every change of the bit count); Apply copies them to the applied
// ones, runs the chain (DpcmApply) on the document's start image and shows
// the decoded and the prediction-error picture with the report.
#include "modules/still/dpcm/DpcmSettings.h"
#include "ui/ModuleDialog.h"

class CDpcmModelDlg;
class CDpcmBitrateDlg;
class CDpcmLevelsDlg;
class CChannelErrorsPage;

class CDpcmDlg : public CModuleDialog {
    Q_OBJECT
public:
    explicit CDpcmDlg(QWidget* parent = nullptr);

    void OnAppMessage(int message) override;

    const DpcmSettings& Pending() const { return pending_; }
    const DpcmSettings& Applied() const { return applied_; }
    CDpcmModelDlg* ModelPage() const { return model_; }
    CDpcmBitrateDlg* BitratePage() const { return bitrate_; }
    CDpcmLevelsDlg* LevelsPage() const { return levels_; }
    CChannelErrorsPage* ErrorsPage() const { return errors_; }

protected:
    void OnInitDialog() override;
    void OnApply() override;

private:
    CChannelErrorsPage* errors_ = nullptr;
    CDpcmLevelsDlg* levels_ = nullptr;
    CDpcmBitrateDlg* bitrate_ = nullptr;
    CDpcmModelDlg* model_ = nullptr;
    DpcmSettings pending_{};
    DpcmSettings applied_{0, 0, 0, 0.0f};
};
