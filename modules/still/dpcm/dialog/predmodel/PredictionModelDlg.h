#pragma once
// CPredictionModelDlg: the modal "Prediction Model Selection" dialog the
// subband and DCT dialogs open to choose the predictor of their DPCM-coded
// bands. It opens with model 3 checked, whatever the caller uses now; OK
// ends it with the chosen model (1..4) as its result, Cancel with 0.
#include <QDialog>

class CPredictionModelChoices;
class QPushButton;

class CPredictionModelDlg : public QDialog {
    Q_OBJECT
public:
    explicit CPredictionModelDlg(QWidget* parent = nullptr);

    int m_iModel = 3;  // the chosen model
    CPredictionModelChoices* choices;
    QPushButton* ok;
    QPushButton* cancel;
};

// Runs the dialog through ostrel::ui::RunModal: the chosen model, or 0 for Cancel.
int ChoosePredictionModel(QWidget* parent);
