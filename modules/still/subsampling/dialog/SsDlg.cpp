#include "modules/still/subsampling/dialog/SsDlg.h"

#include <algorithm>

#include "doc/DibDoc.h"
#include "modules/common/dialog/ModuleRunDisplay.h"
#include "modules/still/subsampling/SsApply.h"
#include "modules/still/subsampling/dialog/SsPages.h"
#include "ui/PageMessages.h"

CSsDlg::CSsDlg(QWidget* parent) : CModuleDialog(parent, "Subsampling: ") {}

void CSsDlg::OnInitDialog() {
    // The first Apply, before any page is touched, shows the centred
    // spectrum of the start picture without tapering.
    applied_ = SsSettings{-1, -1, -1, 1};
    pending_ = SsSettings{0, 0, 0, 1};
    filter_ = new CSsFilterDlg;
    spectrum_ = new CSsSpectrumDlg;
    factor_ = new CSsFactorDlg;
    AddPage(factor_, "Factor");
    AddPage(filter_, "Filter");
    AddPage(spectrum_, "Spectrum");
    Tabs().EnableTab(kFilterTab, false);
}

void CSsDlg::showEvent(QShowEvent* event) {
    if (m_pDoc && m_pDoc->StartImage() && factor_)
        factor_->LimitFactors(std::min(m_pDoc->StartImage()->GetWidth(), m_pDoc->StartImage()->GetHeight()));
    CModuleDialog::showEvent(event);
}

void CSsDlg::OnAppMessage(int message) {
    switch (message) {
        case kMsgSsFactor:
            pending_.factor = factor_->factor;
            pending_.blowUp = factor_->blowUp;
            // Every message with a factor, also one of the blow-up box,
            // sets the prefilter back to 5 taps.
            Tabs().EnableTab(kFilterTab, pending_.factor != 0);
            if (pending_.factor != 0) filter_->ResetToFiveTaps();
            else filter_->taps = 0;  // the page's controls keep their state
            pending_.taps = filter_->taps;
            break;
        case kMsgSsFilter: pending_.taps = filter_->taps; break;
        case kMsgSsSpectrum: pending_.window = spectrum_->window; break;
        default: return;
    }
    EnableApply(true);
}

void CSsDlg::OnApply() {
    applied_ = pending_;
    if (!m_pDoc || !m_pDoc->StartImage()) return;
    const auto run = ostrel::RunWithWaitCursor([&] {
        return SsApply(applied_, *m_pDoc->StartImage(), &m_pDoc->ResultImage(1), &m_pDoc->ResultImage(2));
    });
    ostrel::ShowModuleRun(this, m_pDoc, run);
}
