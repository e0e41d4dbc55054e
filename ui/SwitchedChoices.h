#pragma once
// CSwitchedChoices: a group of choices with the check box that switches it
// on and off below it, as pages for dither, restart markers or channel
// errors have them. The group starts disabled with nothing checked;
// checking the box enables it and checks the page's chosen button,
// unchecking disables it and clears every button. The group box holds the
// buttons only, so a disabled group never disables its own check box.
#include <QStringList>
#include <QWidget>

#include "ui/ChoiceGroup.h"

class QCheckBox;

class CSwitchedChoices : public QWidget {
    Q_OBJECT
public:
    struct Setup {
        QString title;                 // the group box
        QStringList labels;            // the buttons, in order
        ChoiceStyle style = ChoiceStyle::PushRow;
        int buttonWidth = 0;           // cap of a push-like button's width, 0: none
        QString checkText;             // the check box below the group
        int checkedWhenOn = 0;         // the button checked when switched on
    };
    explicit CSwitchedChoices(const Setup& setup, QWidget* parent = nullptr);

    CChoiceGroup* group;
    QCheckBox* check;
    bool IsOn() const;

signals:
    // The box was clicked; the group is already enabled and set, or
    // disabled and cleared.
    void switched(bool on);
    // A button of the group was clicked.
    void chosen(int index);

private:
    int checkedWhenOn_;
};
