/*
 * Carries the DCT settings from the tab pages to the run. Page messages update `pending_` and
 * enable Apply; OnApply copies it to `applied_` and runs DctApply on that copy, so later page
 * changes leave the applied settings as they were. Coding settings go through SbcCodingControl,
 * which is created last because it takes the tabs and three of the pages.
 */
#include "modules/still/dct/dialog/DctDlg.h"

#include "doc/DibDoc.h"
#include "modules/common/dialog/ModuleRunDisplay.h"
#include "modules/still/dct/DctApply.h"
#include "modules/still/dct/dialog/DctPages.h"
#include "modules/still/subband/dialog/SbcCodingPages.h"
#include "modules/still/subband/dialog/SbcPageMessages.h"
#include "platform/Settings.h"
#include "ui/ChannelErrorsPage.h"

CDctDlg::CDctDlg(QWidget* parent) : CModuleDialog(parent, "Discrete Cosine Transform: ") {}

void CDctDlg::OnInitDialog() {
    SetGroupTitle("Set DCT Parameters");
    pending_ = DctSettings{};
    display_ = new CDctDisplayDlg;
    bitrate_ = new CSbcBitrateDlg;
    size_ = new CDctSizeDlg;
    coefs_ = new CSbcSubsDlg("Set DCT Coefficients");
    errors_ = new CChannelErrorsPage({.title = "Set Subs' Channel Error Prob"});
    // The order of these calls must match kCoefsTab = 1, kBitrateTab = 2 and kErrorsTab = 3, which
    // count from 0 with Size first.
    AddPage(size_, "Size");
    AddPage(coefs_, "Coefs");
    AddPage(bitrate_, "Bitrate");
    AddPage(errors_, "Errors");
    AddPage(display_, "Display");
    Tabs().EnableTab(kErrorsTab, false);
    control_ = std::make_unique<SbcCodingControl>(&Tabs(), coefs_, kCoefsTab, bitrate_, kBitrateTab, errors_, kErrorsTab);
}

void CDctDlg::OnAppMessage(int message) {
    switch (message) {
        case kMsgBlockSize:
            pending_.blockSize = size_->blockSize;
            break;
        case kMsgEncoding:
            pending_.encoding = size_->encoding == 1;
            control_->SwitchEncoding(pending_.encoding, &pending_.coding);
            break;
        case kMsgDisplayMode:
            pending_.displayMode = display_->mode;
            break;
        // LimitTo returns true only when the current choice was too large, and only then does
        // `pending_` change. The return below skips EnableApply, so fitting the sizes to the
        // picture does not count as a user's edit.
        case kMsgAdaptToPicture:
            // Sent by the document only, before the dialog is used.
            if (m_pDoc && m_pDoc->StartImage() && size_ &&
                size_->LimitTo(DctLargestBlockSize(m_pDoc->StartImage()->GetWidth(), m_pDoc->StartImage()->GetHeight())))
                pending_.blockSize = size_->blockSize;
            return;
        default:
            // A message that the control does not handle must not enable Apply.
            if (!control_ || !control_->Handle(message, &pending_.coding)) return;
    }
    EnableApply(true);
}

void CDctDlg::OnApply() {
    // Copied before the picture check, so Applied() follows the click even when no run takes
    // place.
    applied_ = pending_;
    if (!m_pDoc || !m_pDoc->StartImage()) return;
    const std::string tablesDir = ostrel::Settings().tableDir;  // the run's own copy
    const SbcResults results{&m_pDoc->ResultImage(1), &m_pDoc->ResultImage(2), &m_pDoc->ResultImage(3)};
    const auto run =
        ostrel::RunWithWaitCursor([&] { return DctApply(applied_, *m_pDoc->StartImage(), tablesDir, results); });
    ostrel::ShowModuleRun(this, m_pDoc, run);
}
