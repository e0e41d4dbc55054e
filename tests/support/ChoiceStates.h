#pragma once
// The state of a group of choices in one string, for tables of dialog
// states: "E" for an enabled button, "-" for a greyed one, "*" for the
// checked one.
#include <QAbstractButton>
#include <string>

#include "ui/ChoiceGroup.h"

namespace ostrel::test {

inline std::string States(CChoiceGroup* group) {
    std::string s;
    for (int i = 0; i < group->Count(); ++i) {
        QAbstractButton* b = group->Button(i);
        s += b->isChecked() ? '*' : b->isEnabled() ? 'E' : '-';
    }
    return s;
}

}  // namespace ostrel::test
