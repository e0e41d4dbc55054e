/*
 * Ties a check box to a group of buttons: a click on the box updates the group first and emits
 * switched last, while clicks on the buttons go straight out as chosen.
 */
#include "ui/SwitchedChoices.h"

#include <QCheckBox>
#include <QVBoxLayout>

CSwitchedChoices::CSwitchedChoices(const Setup& setup, QWidget* parent)
    : QWidget(parent),
      group(new CChoiceGroup(setup.title, setup.labels, setup.style, setup.buttonWidth, this)),
      check(new QCheckBox(setup.checkText, this)),
      checkedWhenOn_(setup.checkedWhenOn) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(group);
    layout->addWidget(check);
    group->SetEnabled(false);
    connect(group, &CChoiceGroup::clicked, this, &CSwitchedChoices::chosen);
    // setChecked() does not emit clicked, so code calling it changes IsOn() but not the group.
    connect(check, &QCheckBox::clicked, this, [this](bool on) {
        group->SetEnabled(on);
        if (on) group->Check(checkedWhenOn_);
        else group->UncheckAll();
        emit switched(on);
    });
}

bool CSwitchedChoices::IsOn() const { return check->isChecked(); }
