/*
 * Turns clicks on three tab pages into a factor with a blow-up flag, a tap count and a window
 * number. Each page builds a switched group from a table of labels and values, and FollowChoices
 * ties the group's signals to the page's public value. The value is stored before the page's
 * message goes out, because the dialog reads it from the page when the message arrives. Limiting
 * the factors and resetting the taps change the controls without sending a message.
 */
#include "modules/still/subsampling/dialog/SsPages.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QVBoxLayout>
#include <climits>
#include <vector>

#include "modules/still/subsampling/SsSettings.h"
#include "ui/ChoiceGroup.h"
#include "ui/ModuleDialog.h"
#include "ui/PageMessages.h"
#include "ui/SwitchedChoices.h"

namespace {

// The three tables are in button order, smallest factor first, since a button's index picks its
// value and LimitFactors takes the first entry as the smallest factor.
const std::vector<LabelledValue<int>> kFactorChoices = {{"2", 2},   {"4", 4},   {"8", 8},
                                                        {"16", 16}, {"32", 32}, {"64", 64}};
const std::vector<LabelledValue<int>> kTapChoices = {{"5", 5}, {"9", 9}, {"13", 13}, {"17", 17}, {"21", 21}};
// Index and value differ here: the third button, index 2, stands for window 3.
const std::vector<LabelledValue<int>> kWindowChoices = {{"None", 0}, {"Triangular", 1}, {"Hamming", 3}};
constexpr int kFirstChoice = 0;  // the button checked when a group is switched on
// Caps of the push-like buttons' widths, so that a row fits the dialog's column.
constexpr int kFactorButtonWidth = 34;
constexpr int kTapButtonWidth = 40;
constexpr int kWindowButtonWidth = 68;

// The button checked on switching on is kFirstChoice, the same index FollowChoices takes the value
// from; the two must agree or the page would report a choice other than the one shown.
CSwitchedChoices* Switched(const char* title, const std::vector<LabelledValue<int>>& choices, int buttonWidth,
                           const char* checkText, QWidget* page) {
    return new CSwitchedChoices({.title = title,
                                 .labels = LabelsOf(choices),
                                 .style = ChoiceStyle::PushRow,
                                 .buttonWidth = buttonWidth,
                                 .checkText = checkText,
                                 .checkedWhenOn = kFirstChoice},
                                page);
}

// Connects a switched group to the page's value: switched on it takes the
// first choice's value, off the value `off`; a button sets its own value
// and reports only a change. `send` sends the page's message.
template <typename Send>
void FollowChoices(CSwitchedChoices* switched, const std::vector<LabelledValue<int>>& choices, int off, int* value,
                   QWidget* page, Send send) {
    // The handlers refer to the table and the page's value long after this function returns, so
    // `choices` must be one of the file's tables and `value` a member of the page.
    QObject::connect(switched, &CSwitchedChoices::switched, page, [=, &choices](bool on) {
        *value = on ? choices[kFirstChoice].value : off;
        // Switching sends in either direction, without the comparison the buttons make below.
        send();
    });
    QObject::connect(switched, &CSwitchedChoices::chosen, page, [=, &choices](int index) {
        const int chosen = choices.at(static_cast<size_t>(index)).value;
        if (chosen == *value) return;  // only a change is reported
        *value = chosen;
        send();
    });
}

}  // namespace

// INT_MAX as the limit leaves every factor open until LimitFactors is called.
CSsFactorDlg::CSsFactorDlg(QWidget* parent) : QWidget(parent), largest_(INT_MAX) {
    switched_ = Switched("Set Subsampling Factor", kFactorChoices, kFactorButtonWidth, "Apply Subsampling", this);
    factors = switched_->group;
    applySubsampling = switched_->check;
    blowUpBox = new QCheckBox("Blow-up Subsampled Image", this);
    blowUpBox->setChecked(true);
    blowUpBox->setEnabled(false);
    QVBoxLayout* layout = NewPageLayout(this);
    layout->addWidget(switched_);
    layout->addWidget(blowUpBox);
    layout->addStretch();

    // Connected before FollowChoices, so the oversize factors are greyed before the page's message
    // is sent: Qt runs slots in the order they were connected.
    connect(switched_, &CSwitchedChoices::switched, this, [this](bool on) {
        blowUpBox->setEnabled(on);  // it keeps its check mark
        if (on) GreyOversizeFactors();
    });
    FollowChoices(switched_, kFactorChoices, 0, &factor, this, [this] { Send(); });
    // The flag travels with the factor's message, so the dialog reads both values whichever of
    // them changed.
    connect(blowUpBox, &QCheckBox::clicked, this, [this](bool checked) {
        blowUp = checked ? 1 : 0;
        Send();
    });
    adjustSize();  // the dialog sizes its tab control from its pages
}

// A smaller side of 20 leaves 2, 4, 8 and 16 open and greys 32 and 64. A side of 1 disables the
// check box, unless it is already checked, so that subsampling can still be switched off. While it
// is off no button is touched; the switch-on handler greys them later.
void CSsFactorDlg::LimitFactors(int largest) {
    largest_ = largest;
    applySubsampling->setEnabled(largest >= kFactorChoices[kFirstChoice].value || applySubsampling->isChecked());
    if (applySubsampling->isChecked()) GreyOversizeFactors();
}

// Sets each button both ways, so a larger limit opens factors that a smaller one had greyed.
void CSsFactorDlg::GreyOversizeFactors() {
    for (int i = 0; i < factors->Count(); ++i)
        factors->Button(i)->setEnabled(kFactorChoices[static_cast<size_t>(i)].value <= largest_);
}

void CSsFactorDlg::Send() { SendPageMessage(this, kMsgSsFactor); }

CSsFilterDlg::CSsFilterDlg(QWidget* parent) : QWidget(parent) {
    switched_ = Switched("Set Number of Taps", kTapChoices, kTapButtonWidth, "Apply Prefiltering", this);
    tapCounts = switched_->group;
    applyPrefiltering = switched_->check;
    QVBoxLayout* layout = NewPageLayout(this);
    layout->addWidget(switched_);
    layout->addStretch();
    FollowChoices(switched_, kTapChoices, 0, &taps, this, [this] { SendPageMessage(this, kMsgSsFilter); });
    adjustSize();
}

// Check box, group and value are set one by one so that they agree; the dialog copies `taps` right
// after the call, as no message tells it to.
void CSsFilterDlg::ResetToFiveTaps() {
    applyPrefiltering->setChecked(true);
    tapCounts->SetEnabled(true);
    tapCounts->Check(kFirstChoice);
    taps = kTapChoices[kFirstChoice].value;
}

CSsSpectrumDlg::CSsSpectrumDlg(QWidget* parent) : QWidget(parent) {
    switched_ = Switched("Tapering Type", kWindowChoices, kWindowButtonWidth, "Show Spectrum", this);
    windows = switched_->group;
    showSpectrum = switched_->check;
    // Unlike the other pages this one opens switched on.
    showSpectrum->setChecked(true);
    windows->SetEnabled(true);
    windows->Check(kFirstChoice);
    QVBoxLayout* layout = NewPageLayout(this);
    layout->addWidget(switched_);
    layout->addStretch();
    // Connected only after the opening state is set, so building the page sends nothing; `window`
    // starts at 0, the value of the checked "None".
    FollowChoices(switched_, kWindowChoices, kSsNoSpectrum, &window, this,
                  [this] { SendPageMessage(this, kMsgSsSpectrum); });
    adjustSize();
}
