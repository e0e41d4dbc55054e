/*
 * Turns page changes into subband coding runs. A page message makes the dialog copy the new value
 * into pending_, here for filter, decomposition and encoding, while other messages are offered to
 * control_. Apply copies pending_ to applied_ and hands that copy to SbcApply with the start image
 * and three result pictures.
 */
#include "modules/still/subband/dialog/SbcDlg.h"

#include "doc/DibDoc.h"
#include "modules/common/dialog/ModuleRunDisplay.h"
#include "modules/still/subband/SbcApply.h"
#include "modules/still/subband/dialog/SbcCodingPages.h"
#include "modules/still/subband/dialog/SbcPageMessages.h"
#include "modules/still/subband/dialog/SbcPages.h"
#include "platform/Settings.h"
#include "ui/ChannelErrorsPage.h"

CSbcDlg::CSbcDlg(QWidget* parent) : CModuleDialog(parent, "Subband Coding: ") {}

void CSbcDlg::OnInitDialog() {
    SetGroupTitle("Set Subband Coding Parameters");
    pending_ = SbcModuleSettings{};
    filter_ = new CSbcFilterDlg;
    errors_ = new CChannelErrorsPage({.title = "Set Subs' Channel Error Prob"});
    bitrate_ = new CSbcBitrateDlg;
    subs_ = new CSbcSubsDlg("Set Subbands Parameters");
    decomp_ = new CSbcDecompDlg;
    AddPage(decomp_, "Decomp");
    AddPage(filter_, "Filter");
    AddPage(subs_, "Subs");
    AddPage(bitrate_, "Bitrate");
    AddPage(errors_, "Errors");
    Tabs().EnableTab(kErrorsTab, false);
    // The control takes finished pages, so it is built last. Its tab numbers must match the order
    // of the AddPage calls, counted from 0.
    control_ = std::make_unique<SbcCodingControl>(&Tabs(), subs_, kSubsTab, bitrate_, kBitrateTab, errors_, kErrorsTab);
}

void CSbcDlg::OnAppMessage(int message) {
    switch (message) {
        case kMsgFilter:
            pending_.filter = filter_->filter;
            break;
        case kMsgDecomposition:
            pending_.decomposition = decomp_->decomposition;
            break;
        case kMsgEncoding:
            pending_.encoding = decomp_->encoding == 1;
            control_->SwitchEncoding(pending_.encoding, &pending_.coding);
            break;
        default:
            // A message the control declines returns here, so it does not enable Apply.
            if (!control_ || !control_->Handle(message, &pending_.coding)) return;
    }
    EnableApply(true);
}

void CSbcDlg::OnApply() {
    // Copied before the document check, so Applied() changes even when there is no start image to
    // run on.
    applied_ = pending_;
    if (!m_pDoc || !m_pDoc->StartImage()) return;
    const std::string tablesDir = ostrel::Settings().tableDir;  // the run's own copy
    const SbcResults results{&m_pDoc->ResultImage(1), &m_pDoc->ResultImage(2), &m_pDoc->ResultImage(3)};
    const auto run =
        ostrel::RunWithWaitCursor([&] { return SbcApply(applied_, *m_pDoc->StartImage(), tablesDir, results); });
    ostrel::ShowModuleRun(this, m_pDoc, run);
}
