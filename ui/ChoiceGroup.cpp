/*
 * Makes one checkable button per label; a label's position in the list is the index used by every
 * lookup and by the clicked signal. Each button belongs both to the exclusive Qt group, which
 * unchecks the others, and to buttons_, which answers lookups. Checking or clearing from code
 * emits no clicked signal, so a page can be set up without reacting to itself.
 */
#include "ui/ChoiceGroup.h"

#include <QButtonGroup>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/ButtonRowsLayout.h"

namespace {
constexpr int kTextPadding = 8;  // room a push button's frame needs around its text
}  // namespace

CChoiceGroup::CChoiceGroup(const QString& title, const QStringList& labels, ChoiceStyle style, int buttonWidth,
                           QWidget* parent, int perRow)
    : QGroupBox(title, parent), exclusive_(new QButtonGroup(this)) {
    // Push-like buttons wrap into rows that fit the page; radios stack.
    QLayout* layout = nullptr;
    if (style == ChoiceStyle::PushRow) layout = new CButtonRowsLayout(this, perRow);
    else layout = new QVBoxLayout(this);
    if (style == ChoiceStyle::PushRow) {
        layout->setContentsMargins(4, 4, 4, 4);
        layout->setSpacing(2);
    }
    for (const QString& label : labels) {
        QAbstractButton* button = nullptr;
        if (style == ChoiceStyle::PushRow) {
            auto* push = new QPushButton(label, this);
            push->setCheckable(true);
            push->setAutoDefault(false);  // Enter on a page does nothing
            push->setMinimumWidth(10);
            // The cap never cuts the button's text.
            if (buttonWidth > 0)
                push->setMaximumWidth(std::max(buttonWidth, push->fontMetrics().horizontalAdvance(label) + kTextPadding));
            button = push;
        } else {
            button = new QRadioButton(label, this);
        }
        // Read before the push_back, so the first button gets 0 and the index matches its place in
        // buttons_.
        const int index = Count();
        exclusive_->addButton(button, index);
        buttons_.push_back(button);
        layout->addWidget(button);
        connect(button, &QAbstractButton::clicked, this, [this, index] { emit clicked(index); });
    }
}

int CChoiceGroup::Checked() const {
    for (int i = 0; i < Count(); ++i)
        if (buttons_[static_cast<size_t>(i)]->isChecked()) return i;
    return -1;
}

void CChoiceGroup::Check(int index) { Button(index)->setChecked(true); }

void CChoiceGroup::UncheckAll() {
    // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted for the
    // loop and then restored.
    exclusive_->setExclusive(false);
    for (QAbstractButton* b : buttons_) b->setChecked(false);
    exclusive_->setExclusive(true);
}

void CChoiceGroup::SetEnabled(bool enable) {
    setEnabled(enable);
    // A button disabled on its own would stay so when the box is enabled; this loop overrides such
    // single settings.
    for (QAbstractButton* b : buttons_) b->setEnabled(enable);
}
