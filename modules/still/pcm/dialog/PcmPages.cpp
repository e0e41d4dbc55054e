/*
 * Builds the two tab pages whose buttons stand for entries of constant tables. A click looks up
 * the value by button index, stores it in a public field and then sends the page's message, so the
 * field must be set first for the dialog to read the new value. The dithering page funnels its
 * three signals through Send.
 */
#include "modules/still/pcm/dialog/PcmPages.h"

#include <QCheckBox>
#include <QVBoxLayout>
#include <vector>

#include "modules/still/pcm/dialog/PcmDlg.h"
#include "ui/ChoiceGroup.h"
#include "ui/ModuleDialog.h"
#include "ui/SwitchedChoices.h"

namespace {

// Supplies both the button labels and the values, so a button's index is also its index here.
const std::vector<LabelledValue<int>> kRates = {{"1", 1}, {"2", 2}, {"3", 3}, {"4", 4},
                                                {"5", 5}, {"6", 6}, {"7", 7}};
// Zero is missing because "no dither" is expressed by the switch, not by a button.
const std::vector<LabelledValue<float>> kDitherSteps = {{"0.75", 0.75f}, {"1.0", 1.0f}, {"1.5", 1.5f}, {"2.0", 2.0f}};
constexpr int kDitherStepWhenOn = 1;  // "1.0"
// Caps of the push-like buttons' widths, so that a row fits the dialog's column.
constexpr int kRateButtonWidth = 26;
constexpr int kStepButtonWidth = 46;

}  // namespace

CPcmBitrateDlg::CPcmBitrateDlg(QWidget* parent) : QWidget(parent) {
    rates = new CChoiceGroup("Set PCM Bitrate", LabelsOf(kRates), ChoiceStyle::PushRow, kRateButtonWidth, this);
    QVBoxLayout* layout = NewPageLayout(this);
    layout->addWidget(rates);
    layout->addStretch();
    // Matches the initial bits = 1; the handler is connected afterwards.
    rates->Check(0);
    connect(rates, &CChoiceGroup::clicked, this, [this](int index) {
        bits = kRates.at(static_cast<size_t>(index)).value;
        SendPageMessage(this, kMsgBitrate);
    });
    adjustSize();  // the dialog sizes its tab control from its pages
}

CPcmDitheringDlg::CPcmDitheringDlg(QWidget* parent) : QWidget(parent) {
    switched_ = new CSwitchedChoices({.title = "Set Dithering Stepsize",
                                      .labels = LabelsOf(kDitherSteps),
                                      .style = ChoiceStyle::PushRow,
                                      .buttonWidth = kStepButtonWidth,
                                      .checkText = "Apply Dither",
                                      .checkedWhenOn = kDitherStepWhenOn},
                                     this);
    steps = switched_->group;
    applyDither = switched_->check;
    subtractDither = new QCheckBox("Subtract Dither", this);
    // Dither starts switched off, and there is nothing to subtract then.
    subtractDither->setEnabled(false);
    QVBoxLayout* layout = NewPageLayout(this);
    layout->addWidget(switched_);
    layout->addWidget(subtractDither);
    layout->addStretch();

    // The subtract box keeps its check mark when dither goes off.
    connect(switched_, &CSwitchedChoices::switched, this, [this](bool on) {
        subtractDither->setEnabled(on);
        // Must name the same entry as checkedWhenOn, so that the value sent agrees with the button
        // shown: 1.0 on switching on, 0 on switching off.
        ditherStep = on ? kDitherSteps[kDitherStepWhenOn].value : 0.0f;
        Send();
    });
    connect(switched_, &CSwitchedChoices::chosen, this, [this](int index) {
        ditherStep = kDitherSteps.at(static_cast<size_t>(index)).value;
        Send();
    });
    connect(subtractDither, &QCheckBox::clicked, this, &CPcmDitheringDlg::Send);
    adjustSize();
}

void CPcmDitheringDlg::Send() {
    // Read again at each send, and it can be 1 while dither is off. PcmCode tests the dither step
    // as well, so the flag has no effect then.
    subtract = subtractDither->isChecked() ? 1 : 0;
    SendPageMessage(this, kMsgPcmDithering);
}
