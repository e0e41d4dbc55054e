/*
 * Builds a page on which a check box switches a set of error probabilities on and off. Signals
 * from the switched choices update probability first and then send the page's message, so a
 * receiver reads the new value.
 */
#include "ui/ChannelErrorsPage.h"

#include <QCheckBox>
#include <QVBoxLayout>

#include "ui/ModuleDialog.h"
#include "ui/SwitchedChoices.h"

CChannelErrorsPage::CChannelErrorsPage(const Setup& setup, QWidget* parent) : QWidget(parent) {
    switched_ = new CSwitchedChoices({.title = setup.title,
                                      .labels = LabelsOf(setup.probabilities),
                                      .style = setup.style,
                                      .buttonWidth = setup.style == ChoiceStyle::PushRow ? setup.buttonWidth : 0,
                                      .checkText = "Simulate Channel Errors",
                                      .checkedWhenOn = setup.checkedWhenOn},
                                     this);
    group = switched_->group;
    check = switched_->check;
    QVBoxLayout* layout = NewPageLayout(this);
    layout->addWidget(switched_);
    layout->addStretch();

    // Copied, because the handlers below run long after the caller's setup may be gone.
    const auto values = setup.probabilities;
    const int message = setup.message;
    connect(switched_, &CSwitchedChoices::switched, this,
            [this, values, message, whenOn = static_cast<size_t>(setup.checkedWhenOn)](bool on) {
        // Switching on takes the entry at index checkedWhenOn; switching off means 0.
        probability = on ? values.at(whenOn).value : 0.0f;
        SendPageMessage(this, message);
    });
    connect(switched_, &CSwitchedChoices::chosen, this,
            [this, values, message, onlyChanges = setup.sendOnlyChanges](int index) {
                const float chosen = values.at(static_cast<size_t>(index)).value;
                // Exact comparison works here because probability is either 0 or a value taken
                // from this same table.
                if (onlyChanges && chosen == probability) return;
                probability = chosen;
                SendPageMessage(this, message);
            });
    adjustSize();  // the dialog sizes its tab control from its pages
}

// Clears probability last, so it ends at 0 even if unchecking the box runs the handler above.
void CChannelErrorsPage::Reset() {
    check->setChecked(false);
    group->SetEnabled(false);
    group->UncheckAll();
    probability = 0.0f;
}
