/*
 * Keeps one state record in step with five tab pages and hands it to the DCT embedding and
 * recovery functions. Each page reports an edit as a message, and the handler rereads just that
 * page's texts into the state, so the buttons work from the state and never read the pages
 * themselves. The loaded signature picture is owned by the dialog, while the state holds a plain
 * pointer to it; the two have to be set and cleared together.
 */
#include "modules/analysis/watermark/dialog/DctWatermarkDlg.h"

#include <QPushButton>

#include "doc/DibDoc.h"
#include "modules/analysis/matrix/NumberParsing.h"
#include "modules/analysis/watermark/WatermarkSignature.h"
#include "modules/analysis/watermark/WatermarkTexts.h"
#include "modules/analysis/watermark/dialog/WatermarkPages.h"
#include "modules/analysis/watermark/dialog/WatermarkSizeDlg.h"
#include "modules/common/dialog/ModuleRunDisplay.h"
#include "ui/PageMessages.h"

namespace {
// An unreadable difference text marks nothing apart.
constexpr double kDifferenceFallback = 0.0;

// A text such as "abc" that cannot be read as a number gives 0.0, while the page's opening text
// "0.1" gives 0.1.
double ReadDifference(const CWatermarkAlphaDlg& page) {
    return ParseDouble(page.valueText.toStdString(), kDifferenceFallback);
}
}  // namespace

CDctWatermarkDlg::CDctWatermarkDlg(QWidget* parent) : CModuleDialog(parent, "DCT Watermarking ") {}

CDctWatermarkDlg::~CDctWatermarkDlg() = default;

void CDctWatermarkDlg::OnInitDialog() {
    SetGroupTitle("Set DCT Parameters");
    ApplyButton()->setText("Embed");
    recover_ = AddButton("Recover");
    connect(recover_, &QPushButton::clicked, this, &CDctWatermarkDlg::OnRecover);

    // The state is reset before the pages are read, because a later reset would wipe the key and
    // difference taken from them. Coefficient positions and signature size keep the record's own
    // defaults until their pages are edited.
    state = DctDialogState{};
    keyPage = new CWatermarkKeyDlg;
    signaturePage = new CWatermarkSignatureDlg;
    sizePage = new CWatermarkSizeDlg;
    alphaPage = new CWatermarkAlphaDlg;
    coefficientsPage = new CWatermarkCoefficientsDlg;
    AddPage(keyPage, "Key");
    AddPage(signaturePage, "Browse");
    AddPage(sizePage, "Size");
    AddPage(alphaPage, "Difference");
    AddPage(coefficientsPage, "Coefficients");
    // The values the pages show.
    keyPage->ReadKeys(&state.k1, &state.k2, &state.k3);
    state.difference = ReadDifference(*alphaPage);
    state.report = DctDialogOpeningReport();
    ShowReport(QString::fromStdString(state.report));
}

void CDctWatermarkDlg::OnAppMessage(int message) {
    switch (message) {
        case kMsgWatermarkCoefficients:
            coefficientsPage->ReadPositions(&state.row1, &state.col1, &state.row2, &state.col2);
            break;
        case kMsgWatermarkAlpha: state.difference = ReadDifference(*alphaPage); break;
        case kMsgWatermarkSignature: LoadSignature(); break;
        case kMsgWatermarkKey: keyPage->ReadKeys(&state.k1, &state.k2, &state.k3); break;
        case kMsgWatermarkSize:
            // The fallback 4 equals the page's opening text, so an unreadable width counts as 4
            // while the height keeps what was typed. No range is checked here.
            state.signatureWidth = ParseInt(sizePage->widthText.toStdString(), 4);
            state.signatureHeight = ParseInt(sizePage->heightText.toStdString(), 4);
            break;
        default: break;
    }
}

// The old signature is dropped before the new file is read, so a failed load leaves the dialog
// with none rather than with the previous one. Loading works without a document; only the display
// of the signature in result 2 needs one.
void CDctWatermarkDlg::LoadSignature() {
    signature_.reset();
    state.signature = nullptr;
    signature_ = LoadWatermarkSignature(signaturePage->path.toStdString());
    if (!signature_) return;
    state.signature = signature_.get();  // its size is not the size Recover reads: that is the Size page's
    if (m_pDoc)
        ostrel::ShowModuleRun(this, m_pDoc, ShowLoadedSignature(*signature_, m_pDoc->ResultImage(2), state.report));
}

void CDctWatermarkDlg::OnApply() {  // Embed
    // Both the document and its start picture must exist, since the start picture is dereferenced
    // in the call below.
    if (!m_pDoc || !m_pDoc->StartImage()) return;
    const auto run = DctWatermarkEmbed(state, *m_pDoc->StartImage(), m_pDoc->ResultImage(1),
                                       m_pDoc->ResultImage(2), m_pDoc->ResultImage(3));
    ostrel::ShowModuleRun(this, m_pDoc, run);
}

void CDctWatermarkDlg::OnRecover() {
    if (!m_pDoc || !m_pDoc->StartImage()) return;
    const auto run = DctWatermarkRecover(state, {*m_pDoc->StartImage(), m_pDoc->ResultImage(1),
                                                 m_pDoc->ResultImage(2), m_pDoc->ResultImage(3)});
    ostrel::ShowModuleRun(this, m_pDoc, run);
}

// Closing frees the signature, so the state's pointer to it is cleared as well and cannot dangle
// if the dialog object is used again.
void CDctWatermarkDlg::reject() {
    signature_.reset();
    state.signature = nullptr;
    CModuleDialog::reject();
}
