/*
 * Holds the Codebook and Bits pages, which keep the user's choice and tell the module dialog about
 * it by message. Loading reads a file straight into the page's picture and codebook, while
 * creating runs the design dialog on the document's start picture and takes over its codebook
 * after OK. The values are in place before the message goes out, because the receiver reads them
 * back from the page.
 */
#include "modules/still/vq/dialog/VqPages.h"

#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "doc/DibDoc.h"
#include "modules/still/vq/VqCodebookFile.h"
#include "modules/still/vq/VqTexts.h"
#include "modules/still/vq/dialog/VqDesignDlg.h"
#include "platform/Settings.h"
#include "ui/Dialogs.h"
#include "ui/ModuleDialog.h"

namespace {

constexpr int kRateButtonWidth = 36;  // the rows wrap to fit the column

// The document of the module dialog a page belongs to.
CDibDoc* DocumentOf(QWidget* page) {
    // The page may sit several widgets below its dialog, so the search climbs the parents until
    // the cast succeeds. A page outside a module dialog gives null.
    for (QWidget* w = page; w; w = w->parentWidget())
        if (auto* dialog = qobject_cast<CModuleDialog*>(w)) return dialog->m_pDoc;
    return nullptr;
}

}  // namespace

CVqCodebookDlg::CVqCodebookDlg(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* group = new QGroupBox("Set a Codebook", this);
    auto* buttons = new QVBoxLayout(group);  // one above the other: both fit the column
    loadButton = new QPushButton("Load Codebook", group);
    createButton = new QPushButton("Create Codebook", group);
    for (QPushButton* b : {loadButton, createButton}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addWidget(group);
    layout->addStretch();
    connect(loadButton, &QPushButton::clicked, this, &CVqCodebookDlg::OnLoadCodebook);
    connect(createButton, &QPushButton::clicked, this, &CVqCodebookDlg::OnCreateCodebook);
    adjustSize();
}

void CVqCodebookDlg::OnLoadCodebook() {
    ostrel::ui::FileRequest request;
    request.kind = ostrel::ui::FileRequest::Open;
    request.title = kVqLoadTitle;
    request.folder = QString::fromStdString(ostrel::Settings().codebookDir);
    request.fileName = "*.cbk";
    request.filter = "Codebook Files (*.cbk)";
    const QString path = ostrel::ui::AskForFile(this, request);
    if (path.isEmpty()) return;
    // Read and checked aside; the codebook in force is replaced only on success.
    if (VqLoadCodebook(path.toStdString(), &picture, &codebook)) SendPageMessage(this, kMsgVqCodebook);
}

void CVqCodebookDlg::OnCreateCodebook() {
    CDibDoc* doc = DocumentOf(this);
    if (!doc || !doc->StartImage()) return;
    // Both holders live on this stack frame while the design dialog keeps pointers to them; that
    // works because RunDesign is modal and returns before they go.
    CImageHolder training, designed;
    training.DibToLumImage(doc->StartImage());
    if (!training.image || !training.image->plane[0]) return;  // AllocImg has said why
    CVqDesignDlg design(this);
    if (design.RunDesign(&training, &designed, doc->StartImage()->name) != QDialog::Accepted || !designed.image)
        return;
    // The swap gives the page the new image and leaves the old one in the local holder, so no
    // image ends up in two holders.
    std::swap(codebook.image, designed.image);
    CDib none;
    // This has to happen before the message: OnCodebookSet makes a picture only when it finds this
    // one without storage, and would otherwise go on showing the previous codebook.
    picture.TakePicture(none);  // a designed codebook has no picture yet
    SendPageMessage(this, kMsgVqCodebook);
}

CVqBitsDlg::CVqBitsDlg(QWidget* parent) : QWidget(parent) {
    std::vector<LabelledValue<int>> rates;
    // The list's size before each push is 0 to 11, so the values become 1 to 12 and match their
    // labels.
    for (const char* label : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"})
        rates.push_back({label, static_cast<int>(rates.size()) + 1});
    group = new CChoiceGroup("Set Bits per 4x4 Vector", LabelsOf(rates), ChoiceStyle::PushRow, kRateButtonWidth, this);
    // The rates are captured by copy, as the local list ends with the constructor.
    connect(group, &CChoiceGroup::clicked, this, [this, rates](int index) {
        const int rate = rates.at(static_cast<size_t>(index)).value;
        if (rate == bits) return;  // only a change is reported
        bits = rate;
        SendPageMessage(this, kMsgBitrate);
    });
    QVBoxLayout* layout = NewPageLayout(this);
    layout->addWidget(group);
    layout->addStretch();
    adjustSize();
}

// Rate 5 is button 4. Any rate outside the row, such as 0, clears all buttons; OnCodebookSet sets
// bits itself after the call.
void CVqBitsDlg::CheckOnly(int rate) {
    if (rate >= 1 && rate <= group->Count()) group->Check(rate - 1);
    else group->UncheckAll();
}
