#pragma once
// The H.264 encoder dialog's own pages: Save (the stream's file), the three
// pages of one spin box edited through radio choices (IntraFrame,
// InterFrame, Bframes with its direct-mode choice), IntraFrameCont and
// InterSearchModes (check boxes). InterSearch and EntropyCoding are
// CValuePage<int>.
#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class CChoiceGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

class CH264EncSaveDlg : public QWidget {
    Q_OBJECT
public:
    explicit CH264EncSaveDlg(QWidget* parent = nullptr);
    std::string startName;  // for the default file name
    std::string path;       // as the user chose it
    std::string fileName;
    void OnSave();
    QPushButton* SaveButton() const { return save_; }

private:
    QPushButton* save_;
    QLabel* label_;
};

class CH264EncSpinPage : public QWidget {
    Q_OBJECT
public:
    struct Choice {
        const char* label;
        const char* groupTitle;
        int initial;
    };
    // range(choice): the spin range from the dialog's current values, set on
    // a click on the choice and before every step; openingRange holds until
    // then. directMode: the third choice shows "Spatial"/"Temporal" instead.
    CH264EncSpinPage(std::vector<Choice> choices, std::pair<int, int> openingRange,
                     std::function<std::pair<int, int>(int)> range, int message, bool directMode = false,
                     QWidget* parent = nullptr);

    std::array<int, 3> values{};
    int directModeType = 1;  // 1 spatial, 0 temporal
    int choice = 0;

    void Choose(int index);
    // A value the dialog changed (the spin follows when it shows it).
    void SetValue(int index, int value);
    QSpinBox* Spin() const { return spin_; }
    CChoiceGroup* Choices() const { return choices_; }
    QRadioButton* Spatial() const { return spatial_; }
    QRadioButton* Temporal() const { return temporal_; }

private:
    void Edited(int value);

    std::vector<Choice> table_;
    std::function<std::pair<int, int>(int)> range_;
    int message_;
    bool directMode_;
    bool updating_ = false;
    CChoiceGroup* choices_;
    QGroupBox* group_;
    QSpinBox* spin_;
    QRadioButton* spatial_ = nullptr;
    QRadioButton* temporal_ = nullptr;
};

// Check boxes, each a 0/1 flag.
class CH264EncChecksPage : public QWidget {
    Q_OBJECT
public:
    CH264EncChecksPage(const char* title, std::vector<const char*> labels, int message, QWidget* parent = nullptr);
    std::vector<QCheckBox*> boxes;
    bool Checked(int i) const;
};
