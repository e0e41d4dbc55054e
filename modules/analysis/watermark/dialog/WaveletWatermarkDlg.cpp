/*
 * Collects a key and a strength from two tab pages and runs wavelet watermark embedding or
 * detection on the document's start picture. Page messages copy changed values into `state`, which
 * both buttons hand to the core, so embedding and recovery work from the same key. Embedding
 * returns a run record that ShowModuleRun displays, while detection calls its core directly.
 */
#include "modules/analysis/watermark/dialog/WaveletWatermarkDlg.h"

#include <QPushButton>

#include "doc/DibDoc.h"
#include "modules/analysis/matrix/NumberParsing.h"
#include "modules/analysis/watermark/dialog/WatermarkPages.h"
#include "modules/common/dialog/ModuleRunDisplay.h"
#include "ui/PageMessages.h"

namespace {
double ReadStrength(const CWatermarkAlphaDlg& page) { return ParseDouble(page.valueText.toStdString(), 0.1); }
}  // namespace

CWaveletWatermarkDlg::CWaveletWatermarkDlg(QWidget* parent) : CModuleDialog(parent, "Wavelets watermarking ") {}

void CWaveletWatermarkDlg::OnInitDialog() {
    SetGroupTitle("Set Wavelets parameters");
    ApplyButton()->setText("Embed");
    recover_ = AddButton("Recover");
    connect(recover_, &QPushButton::clicked, this, &CWaveletWatermarkDlg::OnWaveletDetect);

    // Starts from a fresh record, whose keys and alpha are then read from the new pages, so a run
    // before any page message still uses the values on display.
    state = WaveletDialogState{};
    keyPage = new CWatermarkKeyDlg;
    alphaPage = new CWatermarkAlphaDlg;
    AddPage(keyPage, "Key");
    AddPage(alphaPage, "Alpha");
    // The values the pages show.
    keyPage->ReadKeys(&state.k1, &state.k2, &state.k3);
    state.alpha = ReadStrength(*alphaPage);
}

void CWaveletWatermarkDlg::OnAppMessage(int message) {
    if (message == kMsgWatermarkKey) keyPage->ReadKeys(&state.k1, &state.k2, &state.k3);
    if (message == kMsgWatermarkAlpha) state.alpha = ReadStrength(*alphaPage);
}

void CWaveletWatermarkDlg::OnApply() {  // OnWaveletEmbed
    // Without a document or a start picture a click ends here, with no message.
    if (!m_pDoc || !m_pDoc->StartImage()) return;
    const auto run =
        WaveletWatermarkEmbed(state, *m_pDoc->StartImage(), m_pDoc->ResultImage(1), m_pDoc->ResultImage(2));
    ostrel::ShowModuleRun(this, m_pDoc, run);
}

void CWaveletWatermarkDlg::OnWaveletDetect() {
    if (!m_pDoc || !m_pDoc->StartImage()) return;
    WaveletWatermarkDetect(state, *m_pDoc->StartImage(), m_pDoc->ResultImage(1));
}
