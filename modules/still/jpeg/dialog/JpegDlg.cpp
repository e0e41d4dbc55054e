/*
 * Collects the settings from the tab pages and runs the JPEG module with them. A page stores its
 * new value and then sends a message; the handler copies that value into the pending settings and
 * enables Apply. Apply freezes the pending settings as the applied ones, runs the core on the
 * document's start picture and hands the outcome to the shared run display.
 */
#include "modules/still/jpeg/dialog/JpegDlg.h"

#include "doc/DibDoc.h"
#include "modules/common/dialog/ModuleRunDisplay.h"
#include "modules/still/jpeg/dialog/JpegPages.h"
#include "platform/Settings.h"
#include "ui/ChannelErrorsPage.h"

CJpegDlg::CJpegDlg(QWidget* parent) : CModuleDialog(parent, "JPEG: ") {}

void CJpegDlg::OnInitDialog() {
    SetGroupTitle("Set JPEG Parameters");
    // Both sets start from the same defaults, so they agree until a page sends a change.
    pending = JpegModuleSettings{};
    applied = pending;
    bitratePage = new CJpegBitrateDlg;
    quantPage = new CJpegQuantDlg;
    huffmanPage = new CJpegHuffmanDlg;
    smoothPage = new CJpegSmoothDlg;
    markersPage = new CJpegMarkersDlg;
    errorsPage = new CChannelErrorsPage({.title = "Set Channel Error Probability",
                                         .probabilities = kJpegErrorProbabilities,
                                         .style = ChoiceStyle::RadioColumn,
                                         .checkedWhenOn = kJpegErrorProbabilityWhenOn,
                                         .sendOnlyChanges = true});
    AddPage(bitratePage, "Bitrate");
    AddPage(quantPage, "Quant");
    AddPage(huffmanPage, "Huffman");
    AddPage(smoothPage, "Smooth");
    AddPage(markersPage, "Markers");
    AddPage(errorsPage, "Errors");
    // Shows table 0, the one the Quant page starts with.
    ShowReport(QString::fromStdString(JpegTableText(0)));
}

void CJpegDlg::OnAppMessage(int message) {
    switch (message) {
        case kMsgBitrate:
            pending.targetBitrate = bitratePage->m_fTargetBitrate;
            pending.quality = bitratePage->m_iQuality;
            pending.mode = bitratePage->m_iMode;
            break;
        case kMsgErrors:
            pending.errorProbability = errorsPage->probability;
            break;
        case kMsgJpegSmooth:
            pending.smoothing = smoothPage->m_iSmooth;
            break;
        case kMsgJpegQuant:
            pending.table = quantPage->m_iTable;
            // The report follows the chosen table at once, without waiting for Apply.
            ShowReport(QString::fromStdString(JpegTableText(pending.table)));
            break;
        case kMsgJpegHuffman:
            pending.huffman = huffmanPage->m_iHuffman;
            break;
        case kMsgJpegMarkers:
            pending.restartCount = markersPage->m_iCount;
            pending.restartUnit = markersPage->m_iUnit;
            break;
        default:
            // An unknown message changes no setting, so it must not enable Apply.
            return;
    }
    EnableApply();
}

void CJpegDlg::OnApply() {
    // Without a document or a start picture nothing runs, and the applied settings stay those of
    // the last run.
    if (!m_pDoc || !m_pDoc->StartImage()) return;
    applied = pending;
    const JpegRun run = ostrel::RunWithWaitCursor([&] {
        return JpegApply(applied, *m_pDoc->StartImage(), ostrel::Settings().userDir, &m_pDoc->ResultImage(1));
    });
    ostrel::ShowModuleRun(this, m_pDoc, run);
}
