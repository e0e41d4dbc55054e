#pragma once
// The PCM dialog's own tab pages (its Errors page is the shared
// CChannelErrorsPage). Each page keeps the typed value its buttons stand
// for and sends its message on every click; the dialog copies the value.
#include <QWidget>

class CChoiceGroup;
class CSwitchedChoices;
class QCheckBox;

class CPcmBitrateDlg : public QWidget {
    Q_OBJECT
public:
    explicit CPcmBitrateDlg(QWidget* parent = nullptr);
    int bits = 1;           // b: 2^b levels
    CChoiceGroup* rates;    // "1" .. "7"
};

class CPcmDitheringDlg : public QWidget {
    Q_OBJECT
public:
    explicit CPcmDitheringDlg(QWidget* parent = nullptr);
    float ditherStep = 0.0f;  // in quantizer steps, 0: no dither
    int subtract = 0;         // 1: the dither is subtracted after decoding
    CChoiceGroup* steps;      // "0.75" "1.0" "1.5" "2.0"
    QCheckBox* applyDither;
    QCheckBox* subtractDither;

private:
    void Send();
    CSwitchedChoices* switched_;
};
