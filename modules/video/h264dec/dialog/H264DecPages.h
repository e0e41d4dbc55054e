#pragma once
// The H.264 decoder dialog's pages. Six are one pair of radio buttons
// ("Shown" / "Not Shown" and the like), some with a check box or a second
// group (CH264DecChoicePage); the I/O page picks the decoded sequence's file
// and the reference sequence.
#include <QWidget>
#include <string>

class CChoiceGroup;
class QCheckBox;
class QLabel;
class QPushButton;

class CH264DecChoicePage : public QWidget {
    Q_OBJECT
public:
    struct Setup {
        const char* title;
        const char* first;   // the choice that turns the thing on
        const char* second;  // checked when the page opens
        const char* check = nullptr;
        bool checkStarts = false;
        bool overlays = false;  // the MB Bits page's None / MB Division / MV
        int message = 0;
    };
    explicit CH264DecChoicePage(const Setup& setup, QWidget* parent = nullptr);

    bool on = false;       // the first choice is checked
    bool checked = false;  // the check box
    int overlay = 0;       // 0 None, 1 MB Division, 2 MV

    CChoiceGroup* Choices() const { return choices_; }
    QCheckBox* CheckBox() const { return check_; }
    CChoiceGroup* Overlays() const { return overlays_; }

private:
    void Changed();

    int message_;
    CChoiceGroup* choices_ = nullptr;
    QCheckBox* check_ = nullptr;
    CChoiceGroup* overlays_ = nullptr;
};

class CH264DecIoDlg : public QWidget {
    Q_OBJECT
public:
    explicit CH264DecIoDlg(QWidget* parent = nullptr);
    // The document's start picture name, for the default file name.
    std::string startName;

    std::string outputPath;  // as the user chose it
    std::string outputName;  // its file name alone
    std::string referencePath;

    void OnOutYuv();
    void OnInRefYuv();
    QPushButton* OutButton() const { return out_; }
    QPushButton* RefButton() const { return ref_; }

private:
    QPushButton* out_;
    QPushButton* ref_;
    QLabel* label_;
};
