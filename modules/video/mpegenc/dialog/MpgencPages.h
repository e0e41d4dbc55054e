#pragma once
// The MPEG encoder dialog's six pages: File (Save as ..., MPEG-1 or 2),
// Rate, Gop, Motion, Format (progressive or interlaced, top field first)
// and Field/Frame (field or frame pictures, frame-DCT/ME per picture type).
// Every click stores the page's value and sends the page's message, also
// when the value did not change.
#include <QWidget>
#include <string>

class CChoiceGroup;
class CMpgencDlg;
class QAbstractButton;
class QCheckBox;
class QPushButton;

class CMpgencFileDlg : public QWidget {
    Q_OBJECT
public:
    explicit CMpgencFileDlg(QWidget* parent = nullptr);
    int value = 1;  // 1 MPEG-1, 0 MPEG-2
    QPushButton* SaveButton() const { return save_; }
    CChoiceGroup* TypeChoices() const { return type_; }

private:
    QPushButton* save_;
    CChoiceGroup* type_;
};

// A page of one row of choices whose value is the button's number (1 ...).
class CMpgencChoicePage : public QWidget {
    Q_OBJECT
public:
    CMpgencChoicePage(const char* title, const QStringList& labels, int message, int initial,
                      QWidget* parent = nullptr);
    int value;
    QAbstractButton* Button(int value) const;

private:
    CChoiceGroup* choices_;
};

class CMpgencFormatDlg : public QWidget {
    Q_OBJECT
public:
    explicit CMpgencFormatDlg(QWidget* parent = nullptr);
    int progressive = 1;
    int topFieldFirst = 1;
    QAbstractButton* Button(int index) const;  // 0 "Progressive", 1 "Interlaced"
    QCheckBox* TopFirstBox() const { return topFirst_; }

private:
    CChoiceGroup* source_;
    QCheckBox* topFirst_;
};

class CMpgencFieldFrameDlg : public QWidget {
    Q_OBJECT
public:
    explicit CMpgencFieldFrameDlg(QWidget* parent = nullptr);
    int fieldCoding = 0;
    int frameDct[3] = {0, 0, 0};              // I, P, B
    QAbstractButton* Button(int index) const;  // 0 "Frame Coding", 1 "Field Coding"
    QCheckBox* TypeBox(int k) const { return types_[k]; }

private:
    CChoiceGroup* coding_;
    QCheckBox* types_[3];
};
