#include "ui/ChoiceGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CChoiceGroup::CChoiceGroup(const QString& title, const QStringList& labels, ChoiceStyle style, int buttonWidth,
                           QWidget* parent, int perRow)
    : QGroupBox(title, parent), exclusive_(new QButtonGroup(this)) {
    QLayout* layout = nullptr;
    QGridLayout* grid = nullptr;
    if (style == ChoiceStyle::PushRow && perRow > 0) {
        grid = new QGridLayout(this);
        layout = grid;
    } else if (style == ChoiceStyle::PushRow) {
        layout = new QHBoxLayout(this);
    } else {
        layout = new QVBoxLayout(this);
    }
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
            if (buttonWidth > 0) push->setMaximumWidth(buttonWidth);
            button = push;
        } else {
            button = new QRadioButton(label, this);
        }
        const int index = Count();
        exclusive_->addButton(button, index);
        buttons_.push_back(button);
        if (grid) grid->addWidget(button, index / perRow, index % perRow);
        else layout->addWidget(button);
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
    exclusive_->setExclusive(false);
    for (QAbstractButton* b : buttons_) b->setChecked(false);
    exclusive_->setExclusive(true);
}

void CChoiceGroup::SetEnabled(bool enable) {
    setEnabled(enable);
    for (QAbstractButton* b : buttons_) b->setEnabled(enable);
}
