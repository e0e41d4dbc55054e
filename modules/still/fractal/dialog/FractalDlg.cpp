#include "modules/still/fractal/dialog/FractalDlg.h"

#include <QApplication>

#include "doc/DibDoc.h"
#include "doc/DocRegistry.h"
#include "imaging/Dib.h"
#include "modules/still/fractal/dialog/FractalPages.h"
#include "platform/Settings.h"

CFractalDlg::CFractalDlg(QWidget* parent) : CModuleDialog(parent, "Fractal Image Coding: ") {}

void CFractalDlg::OnInitDialog() {
    SetGroupTitle("Set Fractal Coding Parameters");
    state = FractalModuleState{};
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
    if (limited_ || !m_pDoc || !m_pDoc->StartImage()) return;
    LimitToPicture(m_pDoc->StartImage()->GetWidth(), m_pDoc->StartImage()->GetHeight());
}

void CFractalDlg::LimitToPicture(int width, int height) {
    limited_ = true;
    sizePage->LimitToPicture(width, height);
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
        default: return;
    }
    EnableApply();
}

void CFractalDlg::OnApply() {
    if (!m_pDoc || !m_pDoc->StartImage()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const FractalApplyResult r =
        ApplyFractal(pending, &state, *m_pDoc->StartImage(), ostrel::Settings().userDir, &m_pDoc->ResultImage(1));
    QApplication::restoreOverrideCursor();
    switch (r.status) {
        case FractalApplyStatus::NoUserFolder:
            // The folder is set in Preferences, opened as the program does.
            if (const auto& settings = ostrel::doc::DocumentHost().settings) settings();
            return;
        case FractalApplyStatus::Refused:
        case FractalApplyStatus::EncoderFailed:
            return;  // a message has said why; nothing is shown
        case FractalApplyStatus::Done:
            break;
    }
    SetReport(QString::fromStdString(r.report));
    m_pDoc->DisplayResults(true, false, false, QString::fromStdString(r.information), "", "");
}
