/*
 * Builds the tab pages whose controls mirror their contents into public members and then notify
 * the owner by a page message. The order is the same throughout: store the new value first, send
 * the message second, because the owner reads the members while handling it. Signals are connected
 * after the opening values are set, so building a page sends nothing. Unreadable number texts stay
 * as typed and are replaced by fallbacks only when the key or coefficient reader is called.
 */
#include "modules/analysis/watermark/dialog/WatermarkPages.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "modules/analysis/matrix/NumberParsing.h"
#include "platform/Settings.h"
#include "ui/Dialogs.h"
#include "ui/ModuleDialog.h"
#include "ui/PageMessages.h"

namespace {

// A group box filling the page, its contents in `layout`.
QGroupBox* PageGroup(QWidget* page, const QString& title, QLayout* layout) {
    auto* group = new QGroupBox(title, page);
    group->setLayout(layout);
    QVBoxLayout* column = NewPageLayout(page);
    column->addWidget(group);
    // The stretch takes up the spare height, so the group box stays at the top of the page.
    column->addStretch();
    return group;
}

// Labelled edit boxes side by side; each edit stores its text in `*text`
// and sends `message`.
template <size_t N>
std::array<QLineEdit*, N> EditRow(QWidget* page, QHBoxLayout* row, const std::array<const char*, N>& labels,
                                  const std::array<QString*, N>& texts, int message) {
    std::array<QLineEdit*, N> edits{};
    row->setSpacing(3);
    for (size_t i = 0; i < N; ++i) {
        auto* edit = new QLineEdit(*texts[i]);
        edit->setFixedWidth(34);  // four labelled boxes fit the module column
        row->addWidget(new QLabel(labels[i]));
        row->addWidget(edit);
        // The pointer is copied out because the handler outlives both this loop and the caller's
        // temporary array. The string it points to must live as long as the page, which holds when
        // it is a member of that page.
        QString* text = texts[i];
        // With the page as context object, Qt drops the connection when the page is destroyed.
        QObject::connect(edit, &QLineEdit::textChanged, page, [page, text, message](const QString& typed) {
            *text = typed;
            SendPageMessage(page, message);
        });
        edits[i] = edit;
    }
    row->addStretch();
    return edits;
}

int ReadInt(const QString& text, int fallback) { return ParseInt(text.toStdString(), fallback); }

}  // namespace

CWatermarkTypeDlg::CWatermarkTypeDlg(QWidget* parent) : QWidget(parent), list(new QComboBox) {
    list->addItems({"LSB Watermarking", "DCT Watermarking", "WAVELET Watermarking"});
    list->setCurrentIndex(selection);
    auto* layout = new QVBoxLayout;
    layout->addWidget(list);
    PageGroup(this, "Select Watermark process", layout);
    // Qt emits this signal only when the index really changes, so picking the current entry again
    // sends no message.
    connect(list, &QComboBox::currentIndexChanged, this, [this](int index) {
        selection = index;
        SendPageMessage(this, kMsgWatermarkType);
    });
    adjustSize();
}

CWatermarkKeyDlg::CWatermarkKeyDlg(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout;
    edits = EditRow<3>(this, row, {"k1:", "k2:", "  k3:"}, {&texts[0], &texts[1], &texts[2]}, kMsgWatermarkKey);
    PageGroup(this, "Set Key", row);
    adjustSize();
}

void CWatermarkKeyDlg::ReadKeys(int* k1, int* k2, int* k3) const {
    int* keys[] = {k1, k2, k3};
    // Each key falls back on its own: the texts "7", "x" and "3" give 7, 2 and 3, the 2 coming
    // from the second start text.
    for (size_t i = 0; i < texts.size(); ++i) *keys[i] = ReadInt(texts[i], ParseInt(kStartTexts[i], 0));
}

CWatermarkSignatureDlg::CWatermarkSignatureDlg(QWidget* parent) : QWidget(parent), browse(new QPushButton("Browse")) {
    browse->setAutoDefault(false);
    auto* layout = new QVBoxLayout;
    layout->addWidget(browse);
    PageGroup(this, "Browse Signature", layout);
    connect(browse, &QPushButton::clicked, this, &CWatermarkSignatureDlg::OnBrowse);
    adjustSize();
}

void CWatermarkSignatureDlg::OnBrowse() {
    ostrel::ui::FileRequest request;
    request.kind = ostrel::ui::FileRequest::Open;
    request.title = "Select an Image";
    request.folder = QString::fromStdString(ostrel::Settings().userDir);
    request.fileName = "*.bmp";
    request.filter = "Bitmap Image (8 or 24 bit) (*.bmp);;Tiff Image (*.tif)";
    const QString chosen = ostrel::ui::AskForFile(this, request);
    // A cancelled choice keeps the earlier path and sends nothing, so a signature already loaded
    // stays in use.
    if (chosen.isEmpty()) return;
    path = chosen;
    // Sent even when the same file is picked again, which lets the owner reload a file that has
    // changed on disk.
    SendPageMessage(this, kMsgWatermarkSignature);
}

// The edit box takes its opening text from valueText, which works because valueText is declared
// before edit and so is initialised first. Swapping the two members would read an unconstructed
// string.
CWatermarkAlphaDlg::CWatermarkAlphaDlg(QWidget* parent) : QWidget(parent), edit(new QLineEdit(valueText)) {
    QVBoxLayout* layout = NewPageLayout(this);
    layout->addWidget(new QLabel("Set Difference/Alpha"));
    layout->addWidget(edit);
    layout->addStretch();
    connect(edit, &QLineEdit::textChanged, this, [this](const QString& typed) {
        valueText = typed;
        SendPageMessage(this, kMsgWatermarkAlpha);
    });
    adjustSize();
}

CWatermarkCoefficientsDlg::CWatermarkCoefficientsDlg(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout;
    edits = EditRow<4>(this, row, {"u1", "v1", "u2", "v2"},
                       {&firstRowText, &firstColumnText, &secondRowText, &secondColumnText}, kMsgWatermarkCoefficients);
    QVBoxLayout* layout = NewPageLayout(this);
    layout->addLayout(row);
    layout->addStretch();
    adjustSize();
}

// The fallbacks repeat the opening texts and apply one by one: with u1 unreadable and the rest
// untouched, the result is still (2, 3) and (3, 1). The numbers are not checked against any block
// size here, so the user of the positions has to cope with whatever was typed.
void CWatermarkCoefficientsDlg::ReadPositions(int* row1, int* col1, int* row2, int* col2) const {
    *row1 = ReadInt(firstRowText, 2);
    *col1 = ReadInt(firstColumnText, 3);
    *row2 = ReadInt(secondRowText, 3);
    *col2 = ReadInt(secondColumnText, 1);
}
