#pragma once
// The PCM dialog's tab pages. They keep no settings of their own: each
// click sends the page's message to the module dialog, which reads the
// controls. Group boxes hold the radio buttons only, so a disabled group
// never disables the check box that enables it.
#include <QWidget>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QGroupBox;
class QPushButton;

// Push-like radio buttons in one exclusive group, which may also be left
// with none checked.
class CPcmChoiceButtons {
public:
    void Add(QPushButton* button) { buttons_.push_back(button); }
    int Checked() const;  // index of the first checked button, -1 for none
    void Check(int index);
    void UncheckAll();
    void SetEnabled(bool enable);
    QPushButton* Button(int index) const { return buttons_.at(index); }
    int Count() const { return static_cast<int>(buttons_.size()); }

private:
    std::vector<QPushButton*> buttons_;
};

class CPcmBitrateDlg : public QWidget {
    Q_OBJECT
public:
    explicit CPcmBitrateDlg(QWidget* parent = nullptr);
    CPcmChoiceButtons rates;  // "1" .. "7"
};

class CPcmDitheringDlg : public QWidget {
    Q_OBJECT
public:
    explicit CPcmDitheringDlg(QWidget* parent = nullptr);
    CPcmChoiceButtons steps;  // "0.75" "1.0" "1.5" "2.0"
    QGroupBox* group;
    QCheckBox* applyDither;
    QCheckBox* subtractDither;

private:
    void OnApplyDither();
};

class CPcmErrorsDlg : public QWidget {
    Q_OBJECT
public:
    explicit CPcmErrorsDlg(QWidget* parent = nullptr);
    CPcmChoiceButtons probabilities;  // ".005" ".001" ".0005" ".0001"
    QGroupBox* group;
    QCheckBox* simulateErrors;

private:
    void OnSimulateErrors();
};
