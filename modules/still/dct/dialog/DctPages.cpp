/*
 * Builds the Size and Display tab pages of the DCT dialog from push-button groups and a check box.
 * A click stores the new value in the page's public field first and sends the page message second,
 * so the receiver can read the field. Group indices count from 0 but the stored choices from 1,
 * which explains the shifts by one.
 */
#include "modules/still/dct/dialog/DctPages.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QVBoxLayout>

#include "modules/still/subband/dialog/SbcPageMessages.h"
#include "ui/ChoiceGroup.h"
#include "ui/ModuleDialog.h"

namespace {

constexpr int kSizeButtonWidth = 46;     // four fit the dialog's column
constexpr int kDisplayButtonWidth = 90;

QVBoxLayout* PageLayout(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    return layout;
}

}  // namespace

CDctSizeDlg::CDctSizeDlg(QWidget* parent) : QWidget(parent) {
    sizes = new CChoiceGroup("Set Transform Size", {"2x2", "4x4", "8x8", "16x16"}, ChoiceStyle::PushRow,
                             kSizeButtonWidth, this);
    encodingBox = new QCheckBox("Encoding of DCT Coeffs", this);
    QVBoxLayout* layout = PageLayout(this);
    layout->addWidget(sizes);
    layout->addWidget(encodingBox);
    layout->addStretch();
    sizes->Check(blockSize - 1);
    encodingBox->setChecked(true);
    connect(sizes, &CChoiceGroup::clicked, this, [this](int index) {
        if (index + 1 == blockSize) return;
        blockSize = index + 1;
        SendPageMessage(this, kMsgBlockSize);
    });
    // Qt emits clicked for a user's click but not for setChecked, so setting the box from code
    // sends no message.
    connect(encodingBox, &QCheckBox::clicked, this, [this](bool on) {
        encoding = on ? 1 : 0;
        SendPageMessage(this, kMsgEncoding);
    });
    adjustSize();  // the dialog sizes its tab control from its pages
}

bool CDctSizeDlg::LimitTo(int largest) {
    // With `largest` 2 the loop disables choices 3 and 4, the buttons at indices 2 and 3.
    for (int choice = largest + 1; choice <= sizes->Count(); ++choice) sizes->Button(choice - 1)->setEnabled(false);
    if (blockSize <= largest) return false;
    // Set before Check, so that a click signal for this button would find no change. No message is
    // sent here; the caller has to copy the new value when it gets true.
    blockSize = largest;
    sizes->Check(largest - 1);
    return true;
}

CDctDisplayDlg::CDctDisplayDlg(QWidget* parent) : QWidget(parent) {
    modes = new CChoiceGroup("Display DCT Coefficients as", {"Collections", "DCT Blocks"}, ChoiceStyle::PushRow,
                             kDisplayButtonWidth, this);
    QVBoxLayout* layout = PageLayout(this);
    layout->addWidget(modes);
    layout->addStretch();
    modes->Check(mode - 1);
    connect(modes, &CChoiceGroup::clicked, this, [this](int index) {
        if (index + 1 == mode) return;
        mode = index + 1;
        SendPageMessage(this, kMsgDisplayMode);
    });
    adjustSize();
}
