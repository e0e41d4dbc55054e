/*
 * Runs one of three watermarking techniques on the document's pictures, using a workspace record
 * that the tab pages fill. Page messages update the record piece by piece, and a change of
 * technique also switches tabs on or off and replaces the report text. Embed and Recover take the
 * technique from the Type page, pass the workspace and the four pictures to the matching function,
 * and show the run it returns. The signature is owned by the dialog and only pointed to by the
 * workspace, so both change together.
 */
#include "modules/analysis/watermark/dialog/WatermarkDlg.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "doc/DibDoc.h"
#include "modules/analysis/matrix/NumberParsing.h"
#include "modules/analysis/watermark/WatermarkSignature.h"
#include "modules/analysis/watermark/dialog/WatermarkPages.h"
#include "modules/common/dialog/ModuleRunDisplay.h"
#include "platform/MessageBox.h"
#include "ui/PageMessages.h"

namespace {
// Tabs in the order of their pages.
enum Tab { kTypeTab, kKeyTab, kSignatureTab, kAlphaTab, kCoefficientsTab };
}  // namespace

CWatermarkDlg::CWatermarkDlg(QWidget* parent) : CModuleDialog(parent, "Watermarking ") {}

CWatermarkDlg::~CWatermarkDlg() = default;

void CWatermarkDlg::OnInitDialog() {
    SetGroupTitle("Set Watermark Parameters");
    ApplyButton()->setText("Embed");
    recover_ = AddButton("Recover");
    connect(recover_, &QPushButton::clicked, this, &CWatermarkDlg::OnWatermarkRecover);
    QHBoxLayout* row = AddControlRow();
    magnify_ = new QPushButton("Magnify switch");
    // In a Qt dialog a push button can otherwise become the default one, and Enter in an edit box
    // would then press it.
    magnify_->setAutoDefault(false);
    multiplierBox_ = new QLineEdit;
    multiplierBox_->setReadOnly(true);
    row->addWidget(magnify_);
    row->addWidget(multiplierBox_);
    connect(magnify_, &QPushButton::clicked, this, &CWatermarkDlg::OnMagnify);

    typePage = new CWatermarkTypeDlg;
    keyPage = new CWatermarkKeyDlg;
    signaturePage = new CWatermarkSignatureDlg;
    alphaPage = new CWatermarkAlphaDlg;
    coefficientsPage = new CWatermarkCoefficientsDlg;
    AddPage(typePage, "Type");
    AddPage(keyPage, "Key");
    AddPage(signaturePage, "Signature");
    AddPage(alphaPage, "Difference/Alpha");
    AddPage(coefficientsPage, "Coefficients");
    keyPage->ReadKeys(&workspace.k1, &workspace.k2, &workspace.k3);
    // The Type page sends its message only on a change, so the handler is called directly once to
    // bring tabs and report in line with the opening choice. With selection 0 (LSB) this leaves
    // the Signature tab on and turns the Alpha and Coefficients tabs off. The pages must have been
    // added by then.
    OnAppMessage(kMsgWatermarkType);
    ShowMultiplier(kOpeningMultiplierText);
}

void CWatermarkDlg::OnAppMessage(int message) {
    switch (message) {
        case kMsgWatermarkCoefficients:
            coefficientsPage->ReadPositions(&workspace.row1, &workspace.col1, &workspace.row2, &workspace.col2);
            break;
        case kMsgWatermarkAlpha:
            // The fallback is the page's opening value, so an unreadable text counts as 0.1.
            workspace.difference = ParseDouble(alphaPage->valueText.toStdString(), 0.1);
            break;
        case kMsgWatermarkSignature: LoadSignature(); break;
        case kMsgWatermarkKey: keyPage->ReadKeys(&workspace.k1, &workspace.k2, &workspace.k3); break;
        case kMsgWatermarkType: ChooseTechnique(); break;
        default: break;
    }
}

void CWatermarkDlg::ChooseTechnique() {
    // The cast relies on the technique enum being numbered in the order of the page's list: 0 LSB,
    // 1 DCT, 2 wavelet. A new or moved entry has to change in both places.
    technique = static_cast<WatermarkTechniqueKind>(typePage->selection);
    const bool lsb = technique == WatermarkTechniqueKind::Lsb;
    const bool wavelet = technique == WatermarkTechniqueKind::Wavelet;
    // DCT leaves all three of these tabs on, LSB keeps only the signature and wavelet only the
    // strength. The Type and Key tabs are not touched, as the choice of technique does not affect
    // them.
    Tabs().EnableTab(kSignatureTab, !wavelet);
    Tabs().EnableTab(kAlphaTab, !lsb);
    Tabs().EnableTab(kCoefficientsTab, !lsb && !wavelet);
    workspace.report = TechniqueReport(technique);
    ShowReport(QString::fromStdString(workspace.report));
}

void CWatermarkDlg::LoadSignature() {
    signature_.reset();
    // Cleared before loading, so that a failed load leaves no pointer to the freed picture. The
    // width and height keep their old values in that case; the null pointer is what tells Recover
    // that no signature is loaded.
    workspace.signature = nullptr;
    signature_ = LoadWatermarkSignature(signaturePage->path.toStdString());
    if (!signature_) return;
    workspace.signature = signature_.get();
    workspace.signatureWidth = signature_->GetWidth();
    workspace.signatureHeight = signature_->GetHeight();
    if (m_pDoc)
        ostrel::ShowModuleRun(this, m_pDoc,
                              ShowLoadedSignature(*signature_, m_pDoc->ResultImage(2), workspace.report));
}

// Dereferences the document and its start picture without a test, so callers must have checked
// both first, as Embed and Recover do.
WatermarkPictures CWatermarkDlg::Pictures() {
    return {*m_pDoc->StartImage(), m_pDoc->ResultImage(1), m_pDoc->ResultImage(2), m_pDoc->ResultImage(3)};
}

void CWatermarkDlg::OnApply() {  // OnWatermarkEmbed
    if (!m_pDoc || !m_pDoc->StartImage()) return;
    technique = static_cast<WatermarkTechniqueKind>(typePage->selection);
    WatermarkRun run;
    switch (technique) {
        case WatermarkTechniqueKind::Lsb: run = LsbEmbed(workspace, Pictures()); break;
        case WatermarkTechniqueKind::Dct: run = DctEmbed(workspace, Pictures()); break;
        case WatermarkTechniqueKind::Wavelet: run = WaveletEmbed(workspace, Pictures()); break;
    }
    ostrel::ShowModuleRun(this, m_pDoc, run);
}

void CWatermarkDlg::OnWatermarkRecover() {
    if (!m_pDoc || !m_pDoc->StartImage()) return;
    technique = static_cast<WatermarkTechniqueKind>(typePage->selection);
    // This step comes before the signature test, so it has already run when Recover stops with the
    // message below.
    CopyImageToRecover(workspace, Pictures());
    // LSB and DCT read a signature back and need a loaded one, which also sets the width and
    // height in the workspace. Wavelet only answers whether the mark is there, so it goes on
    // without one.
    if (!workspace.signature && technique != WatermarkTechniqueKind::Wavelet) {
        ostrel::platform::ShowMessage("Load signature file first !", ostrel::platform::Buttons::Ok,
                                      ostrel::platform::Icon::Error, kWatermarkErrorCaption);
        return;
    }
    WatermarkRun run;
    switch (technique) {
        case WatermarkTechniqueKind::Lsb: run = LsbRecover(workspace, Pictures()); break;
        case WatermarkTechniqueKind::Dct: run = DctRecover(workspace, Pictures()); break;
        case WatermarkTechniqueKind::Wavelet: run = WaveletDetect(workspace, Pictures()); break;
    }
    ostrel::ShowModuleRun(this, m_pDoc, run);
}

// Steps the stored multiplier and shows it, but starts no run, so pictures already on display are
// not recomputed.
void CWatermarkDlg::OnMagnify() {
    workspace.multiplier = NextMultiplier(workspace.multiplier);
    ShowMultiplier(QString::fromStdString(MultiplierText(workspace.multiplier)));
}

void CWatermarkDlg::ShowMultiplier(const QString& text) {
    multiplierBox_->setText(text);
    multiplierBox_->end(false);  // the last characters in view
}

// The workspace's pointer is cleared along with the picture it refers to, so nothing can reach the
// freed signature after closing.
void CWatermarkDlg::reject() {
    signature_.reset();
    workspace.signature = nullptr;
    CModuleDialog::reject();
}
