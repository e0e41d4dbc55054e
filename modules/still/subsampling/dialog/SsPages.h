#pragma once
// The subsampling dialog's tab pages. Each keeps the value its controls
// stand for and sends its message; the dialog copies the value.
#include <QWidget>

class CChoiceGroup;
class CSwitchedChoices;
class QCheckBox;

// "Factor": "Apply Subsampling" switches the factors "2".."64" on (with
// "2") and off (factor 0); "Blow-up Subsampled Image" sets the blow-up flag.
class CSsFactorDlg : public QWidget {
    Q_OBJECT
public:
    explicit CSsFactorDlg(QWidget* parent = nullptr);
    int blowUp = 1;
    int factor = 0;
    // Greys the factors above `largest` (the picture's smaller side), which
    // would leave nothing of the picture; with none left, subsampling
    // cannot be switched on.
    void LimitFactors(int largest);

    CChoiceGroup* factors;
    QCheckBox* applySubsampling;
    QCheckBox* blowUpBox;

private:
    void GreyOversizeFactors();
    void Send();
    CSwitchedChoices* switched_;
    int largest_;
};

// "Filter": "Apply Prefiltering" switches the tap counts "5".."21" on
// (with "5") and off (taps 0).
class CSsFilterDlg : public QWidget {
    Q_OBJECT
public:
    explicit CSsFilterDlg(QWidget* parent = nullptr);
    int taps = 0;
    // Prefiltering on with 5 taps, without a message (a new factor asks it).
    void ResetToFiveTaps();

    CChoiceGroup* tapCounts;
    QCheckBox* applyPrefiltering;

private:
    CSwitchedChoices* switched_;
};

// "Spectrum": "Show Spectrum" switches the windows "None", "Triangular",
// "Hamming" on (with "None") and off (window kSsNoSpectrum). It opens on,
// with "None".
class CSsSpectrumDlg : public QWidget {
    Q_OBJECT
public:
    explicit CSsSpectrumDlg(QWidget* parent = nullptr);
    int window = 0;

    CChoiceGroup* windows;
    QCheckBox* showSpectrum;

private:
    CSwitchedChoices* switched_;
};
