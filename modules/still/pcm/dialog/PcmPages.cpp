#include "modules/still/pcm/dialog/PcmPages.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "modules/still/pcm/dialog/PcmDlg.h"
#include "ui/ModuleDialog.h"

int CPcmChoiceButtons::Checked() const {
    for (int i = 0; i < Count(); ++i)
        if (buttons_[i]->isChecked()) return i;
    return -1;
}

void CPcmChoiceButtons::Check(int index) { buttons_.at(index)->setChecked(true); }

void CPcmChoiceButtons::UncheckAll() {
    // An exclusive button refuses to be unchecked on its own.
    for (QPushButton* b : buttons_) {
        b->setAutoExclusive(false);
        b->setChecked(false);
        b->setAutoExclusive(true);
    }
}

void CPcmChoiceButtons::SetEnabled(bool enable) {
    for (QPushButton* b : buttons_) b->setEnabled(enable);
}

namespace {

// A group box of push-like radio buttons in one row, each sending `message`.
// The buttons are capped in width so that the page fits the dialog's column.
QGroupBox* MakeChoices(QWidget* page, const QString& title, const QStringList& texts, CPcmChoiceButtons* choices,
                       int message, int buttonWidth) {
    auto* group = new QGroupBox(title, page);
    auto* row = new QGridLayout(group);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(2);
    for (const QString& text : texts) {
        auto* button = new QPushButton(text, group);
        button->setCheckable(true);
        button->setAutoExclusive(true);
        button->setAutoDefault(false);  // Enter on a page does nothing
        button->setMinimumWidth(10);
        button->setMaximumWidth(buttonWidth);
        row->addWidget(button, 0, choices->Count());
        choices->Add(button);
        QObject::connect(button, &QPushButton::clicked, page, [page, message] { SendPageMessage(page, message); });
    }
    return group;
}

}  // namespace

CPcmBitrateDlg::CPcmBitrateDlg(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(MakeChoices(this, "Set PCM Bitrate", {"1", "2", "3", "4", "5", "6", "7"}, &rates, kMsgBitrate, 26));
    layout->addStretch();
    rates.Check(0);
    adjustSize();  // the dialog sizes its tab control from its pages
}

CPcmDitheringDlg::CPcmDitheringDlg(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    group = MakeChoices(this, "Set Dithering Stepsize", {"0.75", "1.0", "1.5", "2.0"}, &steps, kMsgPcmDithering, 46);
    layout->addWidget(group);
    applyDither = new QCheckBox("Apply Dither", this);
    subtractDither = new QCheckBox("Subtract Dither", this);
    layout->addWidget(applyDither);
    layout->addWidget(subtractDither);
    layout->addStretch();
    group->setEnabled(false);
    steps.SetEnabled(false);
    subtractDither->setEnabled(false);
    connect(applyDither, &QCheckBox::clicked, this, &CPcmDitheringDlg::OnApplyDither);
    connect(subtractDither, &QCheckBox::clicked, this, [this] { SendPageMessage(this, kMsgPcmDithering); });
    adjustSize();
}

void CPcmDitheringDlg::OnApplyDither() {
    const bool on = applyDither->isChecked();
    group->setEnabled(on);
    steps.SetEnabled(on);
    subtractDither->setEnabled(on);
    // The subtract box keeps its check mark when dither goes off.
    if (on) steps.Check(1);
    else steps.UncheckAll();
    SendPageMessage(this, kMsgPcmDithering);
}

CPcmErrorsDlg::CPcmErrorsDlg(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    group = MakeChoices(this, "Set Channel Errors Probability", {".005", ".001", ".0005", ".0001"}, &probabilities,
                        kMsgErrors, 46);
    layout->addWidget(group);
    simulateErrors = new QCheckBox("Simulate Channel Errors", this);
    layout->addWidget(simulateErrors);
    layout->addStretch();
    group->setEnabled(false);
    probabilities.SetEnabled(false);
    connect(simulateErrors, &QCheckBox::clicked, this, &CPcmErrorsDlg::OnSimulateErrors);
    adjustSize();
}

void CPcmErrorsDlg::OnSimulateErrors() {
    const bool on = simulateErrors->isChecked();
    group->setEnabled(on);
    probabilities.SetEnabled(on);
    if (on) probabilities.Check(0);
    else probabilities.UncheckAll();
    SendPageMessage(this, kMsgErrors);
}
