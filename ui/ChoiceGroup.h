#pragma once
// CChoiceGroup: a group box of exclusive buttons, push-like in rows that
// wrap to fit the page (CButtonRowsLayout) or radio buttons in a column, which may also be left with none checked (an
// exclusive Qt group refuses that on its own). Pages build their choices
// from a table of labels and the typed values they stand for, side by side.
#include <QGroupBox>
#include <QStringList>
#include <vector>

class QAbstractButton;
class QButtonGroup;

// One choice of a page: the button's text and the value it sets.
template <typename T>
struct LabelledValue {
    const char* label;
    T value;
};

template <typename T>
QStringList LabelsOf(const std::vector<LabelledValue<T>>& table) {
    QStringList labels;
    for (const auto& entry : table) labels << entry.label;
    return labels;
}

enum class ChoiceStyle {
    PushRow,      // push-like buttons side by side, wrapping into rows
    RadioColumn,  // radio buttons one below the other
};

class CChoiceGroup : public QGroupBox {
    Q_OBJECT
public:
    // `buttonWidth` caps each push-like button's width (0: no cap). Push-like
    // buttons that do not fit the page's width wrap into more rows; `perRow`
    // > 0 puts at most that many in a row (ten rates in two rows of five).
    CChoiceGroup(const QString& title, const QStringList& labels, ChoiceStyle style, int buttonWidth = 0,
                 QWidget* parent = nullptr, int perRow = 0);

    int Checked() const;  // index of the checked button, -1 for none
    void Check(int index);
    void UncheckAll();
    // Enables or disables the box and its buttons together.
    void SetEnabled(bool enable);
    QAbstractButton* Button(int index) const { return buttons_.at(static_cast<size_t>(index)); }
    int Count() const { return static_cast<int>(buttons_.size()); }

signals:
    // A button was clicked (whether or not it was checked before).
    void clicked(int index);

private:
    QButtonGroup* exclusive_;
    std::vector<QAbstractButton*> buttons_;
};
