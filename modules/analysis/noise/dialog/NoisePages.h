#pragma once
// The noise dialogs' pages: two labelled edit boxes each. On every change
// of either box a page takes both texts and sends its message; the dialog
// reads them with ParseFloat.
#include <QString>
#include <QWidget>

class QLineEdit;

// Base of both pages: two rows of a caption and an edit box.
class CNoiseFieldsPage : public QWidget {
    Q_OBJECT
public:
    CNoiseFieldsPage(const char* firstLabel, const char* firstText, const char* secondLabel, const char* secondText,
                     int message, QWidget* parent);
    QLineEdit* FirstEdit() const { return first_; }
    QLineEdit* SecondEdit() const { return second_; }

protected:
    QString firstText_, secondText_;

private:
    QLineEdit* first_;
    QLineEdit* second_;
};

// "Uniform Borders": Low ("-1.0") and High ("1.0"); kMsgNoiseUniform.
class CNoiseUniformDlg : public CNoiseFieldsPage {
    Q_OBJECT
public:
    explicit CNoiseUniformDlg(QWidget* parent = nullptr);
    const QString& Low() const { return firstText_; }
    const QString& High() const { return secondText_; }
};

// "Gaussian Parameters" / "Parameters": Mean ("0.0") and StDev ("1.0");
// kMsgNoiseGaussian.
class CGaussNoiseParametersDlg : public CNoiseFieldsPage {
    Q_OBJECT
public:
    explicit CGaussNoiseParametersDlg(QWidget* parent = nullptr);
    const QString& Mean() const { return firstText_; }
    const QString& StDev() const { return secondText_; }
};
