#pragma once
// The four tab pages of the fractal dialog. Each keeps its values and sends
// its message to the dialog only when a value changes.
#include <QWidget>

#include "ui/PageMessages.h"

class CChoiceGroup;
class QLineEdit;
class QSpinBox;

inline constexpr int kMsgFractalOffsetBits = WM_APP + 0xF;
inline constexpr int kMsgFractalScaleBits = WM_APP + 0x10;
inline constexpr int kMsgFractalSize = WM_APP + 0x11;
inline constexpr int kMsgFractalThreshold = WM_APP + 0x12;
inline constexpr int kMsgFractalIterations = WM_APP + 0x13;

// "Max" and "Min" rows of block sizes "2" .. "128". A maximum enables the
// minimums up to it, a minimum the maximums from it up, so the maximum is
// never below the minimum; maximums above the picture's limit stay off.
class CFractalSizeDlg : public QWidget {
    Q_OBJECT
public:
    explicit CFractalSizeDlg(QWidget* parent = nullptr);
    int m_iMax = 16;
    int m_iMin = 4;
    CChoiceGroup* maxRow;
    CChoiceGroup* minRow;

    // Offers only maximums up to half the picture's shorter side; when 16
    // is not among them, the largest and min(4, it) become the choice.
    void LimitToPicture(int width, int height);

private:
    void ChooseMax(int size);
    void ChooseMin(int size);
    void UpdateEnabled();
    int largestMax_ = 128;
};

// An edit field with a spin control bound to it. Typed text counts as an
// unsigned number (0 when it is none), also beyond the spin range.
class CFractalNumberPage : public QWidget {
    Q_OBJECT
public:
    CFractalNumberPage(const QString& title, int low, int high, int position, int message, QWidget* parent);
    int m_iValue;
    QLineEdit* edit;
    QSpinBox* spin;

private:
    void OnEditChange();
    int message_;
};

class CFractalThresholdDlg : public CFractalNumberPage {
    Q_OBJECT
public:
    explicit CFractalThresholdDlg(QWidget* parent = nullptr);
};

class CFractalIterationsDlg : public CFractalNumberPage {
    Q_OBJECT
public:
    explicit CFractalIterationsDlg(QWidget* parent = nullptr);
};

// "Scaling" and "Offset" rows of bit counts "1" .. "8".
class CFractalBitsDlg : public QWidget {
    Q_OBJECT
public:
    explicit CFractalBitsDlg(QWidget* parent = nullptr);
    int m_iScaling = 4;
    int m_iOffset = 6;
    CChoiceGroup* scalingRow;
    CChoiceGroup* offsetRow;
};
