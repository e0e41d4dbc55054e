#pragma once
// The coding pages the subband and DCT dialogs share: the per-subband
// choices (tab "Subs" or "Coefs") and the target rate with entropy coding
// (tab "Bitrate"); their Errors page is the shared CChannelErrorsPage.
// Each page keeps the values its controls stand for and sends its message;
// the dialog copies the values (SbcCodingControl).
#include <QWidget>

#include "modules/still/subband/SbcCodingSettings.h"

class CChoiceGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

// Rows "First" and "Others", each with a "Coding" list ("DPCM", "PCM") and
// a "C-Value" list ("0.50" ... "2.00"), and the predictor picture button
// under its "DPCM" and "pred" labels, which opens the "Prediction Model
// Selection" dialog. Sends kMsgCodingChoices on every change.
class CSbcSubsDlg : public QWidget {
    Q_OBJECT
public:
    // groupTitle: "Set Subbands Parameters" or "Set DCT Coefficients".
    explicit CSbcSubsDlg(const QString& groupTitle, QWidget* parent = nullptr);

    int model = 3;  // 1..4, 0 while both rows are PCM
    int otherMethod = 0;
    std::string otherPdf = "gg050";
    int firstMethod = 1;
    std::string firstPdf = "gg075";

    // Back to the opening choices (DPCM 0.75, PCM 0.50, model 3) without a message.
    void Reset();
    // Copies the five values into the coding settings.
    void CopyTo(SbcCodingSettings* coding) const;
    // What the picture button does: the model chosen in the modal dialog,
    // 0 (Cancel) and the current model changing nothing.
    void OnPredictorButton();

    QComboBox* firstCoding;
    QComboBox* firstShape;
    QComboBox* otherCoding;
    QComboBox* otherShape;
    QLabel* dpcmLabel;
    QLabel* predLabel;
    QPushButton* predictor;

private:
    void OnCodingChanged(int row, int index);
    void OnShapeChanged(int row, int index);
    void ShowModel();  // picture and enabling for `model`
    void Select(QComboBox* list, int index);  // without a message
};

// Ten rate buttons in two rows, one group, and "Entropy Coding". A rate
// button sends kMsgBitrate when it changes the rate; the box sends
// kMsgEntropy on every click.
class CSbcBitrateDlg : public QWidget {
    Q_OBJECT
public:
    explicit CSbcBitrateDlg(QWidget* parent = nullptr);

    float rate = 1.0f;
    int entropy = 1;

    // Sets the page without a message.
    void SetRate(float rate);
    void SetEntropy(int entropy);

    CChoiceGroup* firstRow;   // "0.25" ... "1.5"
    CChoiceGroup* secondRow;  // "2.0" ... "4.0"
    QCheckBox* entropyBox;

private:
    void OnRate(int index);  // index into SbcRateChoices()
};
