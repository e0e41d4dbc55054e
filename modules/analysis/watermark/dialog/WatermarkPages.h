#pragma once
// The watermark tab pages that the workspace and the DCT and wavelet
// watermarking dialogs share (the Size page is in WatermarkSizeDlg.h).
// Each keeps the texts or the choice its controls show and sends its
// message (PageMessages.h) on every change; the owner reads the texts with
// the forgiving number readers and its own fallbacks.
#include <QString>
#include <QWidget>
#include <array>

class QComboBox;
class QLineEdit;
class QPushButton;

// "Select Watermark process": LSB, DCT or WAVELET (kMsgWatermarkType).
class CWatermarkTypeDlg : public QWidget {
    Q_OBJECT
public:
    explicit CWatermarkTypeDlg(QWidget* parent = nullptr);
    int selection = 0;  // 0 LSB, 1 DCT, 2 wavelet
    QComboBox* list;
};

// "Set Key": the three key numbers "k1:", "k2:", "  k3:" (kMsgWatermarkKey).
class CWatermarkKeyDlg : public QWidget {
    Q_OBJECT
public:
    // The page's one-digit start texts: every dialog's start key values
    // and the fallbacks of texts that are no whole number.
    static constexpr std::array<const char*, 3> kStartTexts = {"1", "2", "3"};

    explicit CWatermarkKeyDlg(QWidget* parent = nullptr);
    std::array<QString, 3> texts = {kStartTexts[0], kStartTexts[1], kStartTexts[2]};
    std::array<QLineEdit*, 3> edits;

    // The three texts read as whole numbers, each with its start value as fallback.
    void ReadKeys(int* k1, int* k2, int* k3) const;
};

// "Browse Signature": a file picker in the user output folder
// (kMsgWatermarkSignature once a file was chosen).
class CWatermarkSignatureDlg : public QWidget {
    Q_OBJECT
public:
    explicit CWatermarkSignatureDlg(QWidget* parent = nullptr);
    QString path;  // the chosen file
    QPushButton* browse;

private:
    void OnBrowse();
};

// "Set Difference/Alpha": one number, "0.1" at first (kMsgWatermarkAlpha).
class CWatermarkAlphaDlg : public QWidget {
    Q_OBJECT
public:
    explicit CWatermarkAlphaDlg(QWidget* parent = nullptr);
    QString valueText = "0.1";
    QLineEdit* edit;
};

// The DCT coefficient pair, left to right "u1", "v1", "u2", "v2": row and
// column of the first and of the second coefficient (kMsgWatermarkCoefficients).
class CWatermarkCoefficientsDlg : public QWidget {
    Q_OBJECT
public:
    explicit CWatermarkCoefficientsDlg(QWidget* parent = nullptr);
    QString firstRowText = "2", firstColumnText = "3", secondRowText = "3", secondColumnText = "1";
    std::array<QLineEdit*, 4> edits;  // u1, v1, u2, v2

    // The four texts as whole numbers, with the start values 2, 3, 3, 1 as fallbacks.
    void ReadPositions(int* row1, int* col1, int* row2, int* col2) const;
};
