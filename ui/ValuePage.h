#pragma once
// CValuePage<T>: a tab page whose one group of exclusive buttons stands for
// typed values (a rate, a level count, a block size). The page keeps the
// value of its checked button and sends its message to the module dialog
// only when a click changes the value; a click on the button already
// checked sends nothing. Pages with more controls add them to Layout().
#include <QVBoxLayout>
#include <QWidget>
#include <utility>
#include <vector>

#include "ui/ChoiceGroup.h"
#include "ui/ModuleDialog.h"

template <typename T>
class CValuePage : public QWidget {
public:
    struct Setup {
        QString title;                       // the group box
        std::vector<LabelledValue<T>> choices;
        T start{};                           // checked when the page opens
        int message = 0;
        int buttonWidth = 0;                 // cap of a button's width, 0: none
        int perRow = 0;                      // buttons per row, 0: one row
    };

    explicit CValuePage(Setup setup, QWidget* parent = nullptr)
        : QWidget(parent), value(setup.start), choices_(std::move(setup.choices)), message_(setup.message) {
        group_ = new CChoiceGroup(setup.title, LabelsOf(choices_), ChoiceStyle::PushRow, setup.buttonWidth, this,
                                  setup.perRow);
        layout_ = NewPageLayout(this);
        layout_->addWidget(group_);
        if (const int index = IndexOf(value); index >= 0) group_->Check(index);
        QObject::connect(group_, &CChoiceGroup::clicked, this, [this](int index) {
            const T chosen = choices_.at(static_cast<size_t>(index)).value;
            if (chosen == value) return;  // only a change is reported
            value = chosen;
            SendPageMessage(this, message_);
        });
    }

    T value;

    CChoiceGroup* Choices() const { return group_; }
    const std::vector<LabelledValue<T>>& Table() const { return choices_; }
    // The button that stands for `v`, -1 for a value not offered.
    int IndexOf(T v) const {
        for (size_t i = 0; i < choices_.size(); ++i)
            if (choices_[i].value == v) return static_cast<int>(i);
        return -1;
    }
    // Ends the layout; a page calls it once its controls are all added.
    void Finish() {
        layout_->addStretch();
        adjustSize();  // the dialog sizes its tab control from its pages
    }

protected:
    QVBoxLayout* Layout() const { return layout_; }
    int Message() const { return message_; }

private:
    std::vector<LabelledValue<T>> choices_;
    int message_;
    CChoiceGroup* group_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
};
