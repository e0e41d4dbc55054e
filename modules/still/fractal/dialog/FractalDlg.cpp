/*
 * Connects the four parameter pages to the coding run. A page reports a change by message, the
 * dialog copies the value from that page into `pending`, and Apply hands `pending` to the run
 * together with the state kept from the last one. Block sizes are fitted to the picture at the
 * first showing that has one.
 */
#include "modules/still/fractal/dialog/FractalDlg.h"

#include "doc/DibDoc.h"
#include "imaging/Dib.h"
#include "modules/common/dialog/ModuleRunDisplay.h"
#include "modules/still/fractal/dialog/FractalPages.h"
#include "platform/Settings.h"

CFractalDlg::CFractalDlg(QWidget* parent) : CModuleDialog(parent, "Fractal Image Coding: ") {}

void CFractalDlg::OnInitDialog() {
    SetGroupTitle("Set Fractal Coding Parameters");
    state = FractalModuleState{};
    // The pages send nothing at creation, so these defaults must equal the values the pages start
    // with.
    pending = FractalSettings{};
    bitsPage = new CFractalBitsDlg;
    iterationsPage = new CFractalIterationsDlg;
    sizePage = new CFractalSizeDlg;
    thresholdPage = new CFractalThresholdDlg;
    AddPage(sizePage, "Size");
    AddPage(thresholdPage, "Threshold");
    AddPage(bitsPage, "Bits");
    AddPage(iterationsPage, "Iterations");
}

void CFractalDlg::showEvent(QShowEvent* event) {
    CModuleDialog::showEvent(event);
    // Without a picture the flag stays unset, and the next showing tries again.
    if (limited_ || !m_pDoc || !m_pDoc->StartImage()) return;
    LimitToPicture(m_pDoc->StartImage()->GetWidth(), m_pDoc->StartImage()->GetHeight());
}

void CFractalDlg::LimitToPicture(int width, int height) {
    limited_ = true;
    sizePage->LimitToPicture(width, height);
    // The page changes its sizes here without a message, so they are copied by hand.
    pending.maxBlock = sizePage->m_iMax;
    pending.minBlock = sizePage->m_iMin;
}

void CFractalDlg::OnAppMessage(int message) {
    switch (message) {
        case kMsgFractalOffsetBits: pending.offsetBits = bitsPage->m_iOffset; break;
        case kMsgFractalScaleBits: pending.scaleBits = bitsPage->m_iScaling; break;
        case kMsgFractalSize:
            pending.maxBlock = sizePage->m_iMax;
            pending.minBlock = sizePage->m_iMin;
            break;
        case kMsgFractalThreshold: pending.threshold = thresholdPage->m_iValue; break;
        case kMsgFractalIterations: pending.iterations = iterationsPage->m_iValue; break;
        // An unknown message must not enable Apply.
        default: return;
    }
    EnableApply();
}

void CFractalDlg::OnApply() {
    if (!m_pDoc || !m_pDoc->StartImage()) return;
    const FractalRun run = ostrel::RunWithWaitCursor([&] {
        return FractalApply(pending, &state, *m_pDoc->StartImage(), ostrel::Settings().userDir,
                            &m_pDoc->ResultImage(1));
    });
    ostrel::ShowModuleRun(this, m_pDoc, run);
}
