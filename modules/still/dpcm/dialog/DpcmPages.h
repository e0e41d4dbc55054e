#pragma once
// The DPCM dialog's own tab pages (its Errors page is the shared
// CChannelErrorsPage). Each page keeps the typed value its buttons stand
// for and sends its message on every click; the dialog copies the value.
#include <QWidget>

class CChoiceGroup;
class CPredictionModelChoices;

class CDpcmModelDlg : public QWidget {
    Q_OBJECT
public:
    explicit CDpcmModelDlg(QWidget* parent = nullptr);
    int model = 3;  // 1..4
    CPredictionModelChoices* choices;
};

class CDpcmBitrateDlg : public QWidget {
    Q_OBJECT
public:
    explicit CDpcmBitrateDlg(QWidget* parent = nullptr);
    int bits = 2;         // b: code words of b bits
    CChoiceGroup* rates;  // "1" .. "6"
};

// Two buttons for the level counts of the current bit count: 2^b - 1 and
// 2^b, or "1" and "2" (both disabled, "2" checked) for b = 1.
class CDpcmLevelsDlg : public QWidget {
    Q_OBJECT
public:
    explicit CDpcmLevelsDlg(QWidget* parent = nullptr);
    int choice = 1;        // the checked button: 0 for 2^b - 1, 1 for 2^b
    CChoiceGroup* levels;  // "3" "4" until the bit count changes

    // Captions and enabling for a new bit count; the check marks stay,
    // except that b = 1 checks "2".
    void FollowBits(int bits);
};
