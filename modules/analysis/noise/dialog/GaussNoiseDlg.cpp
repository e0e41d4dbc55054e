/*
 * Adds Gaussian noise from a single page of settings. A page message refreshes mean and stdDev,
 * and Apply hands both with the start picture to AddGaussianNoise, then shows the returned run.
 */
#include "modules/analysis/noise/dialog/GaussNoiseDlg.h"

#include "doc/DibDoc.h"
#include "modules/analysis/noise/NoiseApply.h"
#include "modules/analysis/noise/dialog/NoisePages.h"
#include "modules/common/dialog/ModuleRunDisplay.h"
#include "ui/PageMessages.h"

CGaussNoiseDlg::CGaussNoiseDlg(QWidget* parent) : CModuleDialog(parent, "Gaussian noise ") {}

void CGaussNoiseDlg::OnInitDialog() {
    // Parses the page's own opening texts, so Apply before any edit uses the 0.0 and 1.0 on show.
    const NoiseSettings opening;
    mean = opening.mean;
    stdDev = opening.stdDev;
    page_ = new CGaussNoiseParametersDlg;
    AddPage(page_, "Parameters");
}

void CGaussNoiseDlg::OnAppMessage(int message) {
    if (message != kMsgNoiseGaussian) return;
    mean = ReadNoiseField(kNoiseMean, page_->Mean().toStdString().c_str());
    stdDev = ReadNoiseField(kNoiseStdDev, page_->StDev().toStdString().c_str());
}

void CGaussNoiseDlg::OnApply() {
    // The lambda dereferences the document and its start picture, so both must exist first.
    if (!m_pDoc || !m_pDoc->StartImage()) return;
    const NoiseRun run = ostrel::RunWithWaitCursor(
        [&] { return AddGaussianNoise(*m_pDoc->StartImage(), mean, stdDev, &m_pDoc->ResultImage(1)); });
    ostrel::ShowModuleRun(this, m_pDoc, run);
}
