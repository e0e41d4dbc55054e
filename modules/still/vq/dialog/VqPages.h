#pragma once
// The VQ dialog's own tab pages (its Errors page is the shared
// CChannelErrorsPage). The Codebook page owns the codebook in force (its
// image and its picture) and sends kMsgVqCodebook when it set a new one;
// the Bits page keeps the chosen bits per vector and sends kMsgBitrate.
#include <QWidget>

#include "imaging/Dib.h"
#include "imaging/ImageHolder.h"
#include "ui/ChoiceGroup.h"
#include "ui/PageMessages.h"

class QAbstractButton;
class QPushButton;

// The Codebook page's message: a codebook was loaded or designed.
inline constexpr int kMsgVqCodebook = WM_APP + 14;

class CVqCodebookDlg : public QWidget {
    Q_OBJECT
public:
    explicit CVqCodebookDlg(QWidget* parent = nullptr);

    // The codebook in force: its picture (empty for a designed codebook
    // until the module dialog converts it) and its image.
    CDib picture;
    CImageHolder codebook;

    QPushButton* loadButton;
    QPushButton* createButton;

    // "Load Codebook": a .cbk file from the codebook folder; a file that
    // cannot be read or is refused leaves the codebook in force.
    void OnLoadCodebook();
    // "Create Codebook": the design dialog on the document's start picture.
    void OnCreateCodebook();
};

class CVqBitsDlg : public QWidget {
    Q_OBJECT
public:
    explicit CVqBitsDlg(QWidget* parent = nullptr);

    int bits = -1;         // bits per vector, -1 until a codebook sets it
    CChoiceGroup* group;   // "Set Bits per 4x4 Vector", relabelled per codebook
    QAbstractButton* Rate(int rate) const { return group->Button(rate - 1); }  // "1" .. "12"
    // Checks the button of `rate` (0: none) and unchecks the others.
    void CheckOnly(int rate);
};
