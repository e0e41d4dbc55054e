#include "modules/still/vq/dialog/VqPages.h"

#include <QButtonGroup>
#include <QGridLayout>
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

// The document of the module dialog a page belongs to.
CDibDoc* DocumentOf(QWidget* page) {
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
    CImageHolder training, designed;
    training.DibToLumImage(doc->StartImage());
    if (!training.image || !training.image->plane[0]) return;  // AllocImg has said why
    CVqDesignDlg design(this);
    if (design.RunDesign(&training, &designed, doc->StartImage()->name) != QDialog::Accepted || !designed.image)
        return;
    std::swap(codebook.image, designed.image);
    CDib none;
    picture.TakePicture(none);  // a designed codebook has no picture yet
    SendPageMessage(this, kMsgVqCodebook);
}

CVqBitsDlg::CVqBitsDlg(QWidget* parent) : QWidget(parent), exclusive_(new QButtonGroup(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    group = new QGroupBox("Set Bits per 4x4 Vector", this);
    // Two rows of six, so that twelve buttons fit the dialog's column.
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(2);
    for (int rate = 1; rate <= 12; ++rate) {
        auto* button = new QPushButton(QString::number(rate), group);
        button->setCheckable(true);
        button->setAutoDefault(false);
        button->setMinimumWidth(10);
        button->setMaximumWidth(36);
        exclusive_->addButton(button, rate);
        rates_.push_back(button);
        grid->addWidget(button, (rate - 1) / 6, (rate - 1) % 6);
        connect(button, &QPushButton::clicked, this, [this, rate] {
            if (rate == bits) return;
            bits = rate;
            SendPageMessage(this, kMsgBitrate);
        });
    }
    layout->addWidget(group);
    layout->addStretch();
    adjustSize();
}

void CVqBitsDlg::CheckOnly(int rate) {
    exclusive_->setExclusive(false);
    for (size_t i = 0; i < rates_.size(); ++i) rates_[i]->setChecked(static_cast<int>(i) + 1 == rate);
    exclusive_->setExclusive(true);
}
