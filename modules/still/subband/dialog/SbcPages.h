#pragma once
// The subband dialog's own tab pages: the decomposition with the encoding
// switch ("Decomp") and the QMF filter ("Filter"). A button sends its
// message only when it changes the page's value.
#include <QPixmap>
#include <QWidget>
#include <string>

class CChoiceGroup;
class QCheckBox;

// The layout of a decomposition choice (1..6): a square divided into its
// subbands, the low frequencies at the top left.
QPixmap DecompositionPicture(int choice);

class CSbcDecompDlg : public QWidget {
    Q_OBJECT
public:
    explicit CSbcDecompDlg(QWidget* parent = nullptr);
    int decomposition = 3;
    int encoding = 1;
    CChoiceGroup* choices;  // "1" .. "6" under the six pictures
    QCheckBox* encodingBox; // "Encoding of the Subbands"
};

class CSbcFilterDlg : public QWidget {
    Q_OBJECT
public:
    explicit CSbcFilterDlg(QWidget* parent = nullptr);
    std::string filter = "16b";
    CChoiceGroup* taps;  // "2" .. "32"
};
