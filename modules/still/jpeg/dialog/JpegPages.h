#pragma once
// The tab pages of the JPEG module dialog (its Errors page is the shared
// CChannelErrorsPage). Each keeps its value members and reports every
// change to the dialog with its page message.
#include <QWidget>
#include <vector>

#include "ui/ChoiceGroup.h"
#include "ui/PageMessages.h"

class CChoiceGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

// Page messages of the JPEG pages (the Bitrate and Errors pages share the
// still-image coders' numbers).
inline constexpr int kMsgJpegSmooth = WM_APP + 0x16;
inline constexpr int kMsgJpegQuant = WM_APP + 0x18;
inline constexpr int kMsgJpegHuffman = WM_APP + 0x19;
inline constexpr int kMsgJpegMarkers = WM_APP + 0x1A;

// Quality (1..100) or target bit rate: the spin control sets 0.1 .. 8.0
// bits per pixel in steps of 0.1; typed text counts only for the quality.
class CJpegBitrateDlg : public QWidget {
    Q_OBJECT
public:
    explicit CJpegBitrateDlg(QWidget* parent = nullptr);
    float m_fTargetBitrate = -1.0f;
    int m_iQuality = 75;
    int m_iMode = 1;  // 1 quality, 0 bit rate

    QRadioButton* qualityButton;
    QRadioButton* bitrateButton;
    QLineEdit* edit;
    QSpinBox* spin;  // the edit field's spin control
    QGroupBox* group;

private:
    void OnQuality();
    void OnBitrate();
    void OnSpin();
    void OnEditChange();
    // Moves the spin control as the program would: its buddy edit field
    // shows the position, and no spin click is recorded.
    void SetSpin(int low, int high, int position);

    bool spinClicked_ = false;
};

class CJpegQuantDlg : public QWidget {
    Q_OBJECT
public:
    explicit CJpegQuantDlg(QWidget* parent = nullptr);
    int m_iTable = 0;  // 0 Standard Y, 1 Standard UV, 2 Flat, 3 High-Emphasis
    CChoiceGroup* choices;
};

class CJpegHuffmanDlg : public QWidget {
    Q_OBJECT
public:
    explicit CJpegHuffmanDlg(QWidget* parent = nullptr);
    int m_iHuffman = 1;  // 0 FLC, 1 standard VLC, 2 optimal VLC
    CChoiceGroup* choices;
};

class CJpegSmoothDlg : public QWidget {
    Q_OBJECT
public:
    explicit CJpegSmoothDlg(QWidget* parent = nullptr);
    int m_iSmooth = 0;
    QCheckBox* check;
};

class CJpegMarkersDlg : public QWidget {
    Q_OBJECT
public:
    explicit CJpegMarkersDlg(QWidget* parent = nullptr);
    int m_iCount = 0;  // 0 none, 1 or 10
    int m_iUnit = 0;   // 1 rows, 0 blocks
    CChoiceGroup* group;  // Each Block, Each Row, 10 Rows
    QCheckBox* check;     // "Restart Markers"
};

// The Errors page is the still-image coders' shared CChannelErrorsPage with
// these probabilities; switching it on chooses the last.
inline const std::vector<LabelledValue<float>> kJpegErrorProbabilities = {
    {".001", 0.001f}, {".0005", 0.0005f}, {".0001", 0.0001f}, {".00005", 0.00005f}};
inline constexpr int kJpegErrorProbabilityWhenOn = 3;
