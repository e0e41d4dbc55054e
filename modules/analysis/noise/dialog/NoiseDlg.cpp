/*
 * Lets the user choose between two kinds of noise by editing one of two pages. Each page message
 * copies that page's values and its kind into settings, the state shared with Apply. Apply passes
 * the whole of settings to NoiseApply and shows the returned run.
 */
#include "modules/analysis/noise/dialog/NoiseDlg.h"

#include "doc/DibDoc.h"
#include "modules/analysis/noise/NoiseApply.h"
#include "modules/analysis/noise/dialog/NoisePages.h"
#include "modules/common/dialog/ModuleRunDisplay.h"
#include "ui/PageMessages.h"

CNoiseDlg::CNoiseDlg(QWidget* parent) : CModuleDialog(parent, "Noise Addition:") {}

void CNoiseDlg::OnInitDialog() {
    settings = NoiseSettings{};  // what the pages open with
    uniform_ = new CNoiseUniformDlg;
    gaussian_ = new CGaussNoiseParametersDlg;
    AddPage(uniform_, "Uniform Borders");
    AddPage(gaussian_, "Gaussian Parameters");
}

void CNoiseDlg::OnAppMessage(int message) {
    if (message == kMsgNoiseUniform) {
        // Only the sending page's pair is read again; the other pair stays stored for when its
        // page is edited.
        settings.kind = kNoiseUniform;
        // An unreadable High becomes 1.0 here, and an unreadable Low becomes -1.0 below; the order
        // of the two is not checked.
        settings.high = ReadNoiseField(kNoiseHigh, uniform_->High().toStdString().c_str());
        settings.low = ReadNoiseField(kNoiseLow, uniform_->Low().toStdString().c_str());
    } else if (message == kMsgNoiseGaussian) {
        settings.kind = kNoiseGaussian;
        settings.mean = ReadNoiseField(kNoiseMean, gaussian_->Mean().toStdString().c_str());
        settings.stdDev = ReadNoiseField(kNoiseStdDev, gaussian_->StDev().toStdString().c_str());
    }
}

void CNoiseDlg::OnApply() {
    if (!m_pDoc || !m_pDoc->StartImage()) return;
    const NoiseRun run =
        ostrel::RunWithWaitCursor([&] { return NoiseApply(settings, *m_pDoc->StartImage(), &m_pDoc->ResultImage(1)); });
    ostrel::ShowModuleRun(this, m_pDoc, run);
}
