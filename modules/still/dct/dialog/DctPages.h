#pragma once
// The DCT dialog's own tab pages: the block size with the encoding switch
// ("Size") and the display of the coefficients ("Display"). A button sends
// its message only when it changes the page's value.
#include <QWidget>

class CChoiceGroup;
class QCheckBox;

class CDctSizeDlg : public QWidget {
    Q_OBJECT
public:
    explicit CDctSizeDlg(QWidget* parent = nullptr);
    int blockSize = 3;  // 1 2x2 .. 4 16x16
    int encoding = 1;
    CChoiceGroup* sizes;     // "2x2" "4x4" "8x8" "16x16"
    QCheckBox* encodingBox;  // "Encoding of DCT Coeffs"

    // Keeps only the block sizes up to `largest` (DctLargestBlockSize):
    // larger ones are disabled for good; when the current one is among them,
    // `largest` is checked and becomes the page's value. True when the value
    // changed.
    bool LimitTo(int largest);
};

class CDctDisplayDlg : public QWidget {
    Q_OBJECT
public:
    explicit CDctDisplayDlg(QWidget* parent = nullptr);
    int mode = 1;          // 1 "Collections", 2 "DCT Blocks"
    CChoiceGroup* modes;
};
