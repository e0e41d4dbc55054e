/*
 * Builds the Model, Bitrate and Levels pages, each a small column with one button group. A click
 * first updates the page's public value and then sends the page message, so the dialog finds the
 * new value when it handles it. The Levels page also depends on the bit count, which the dialog
 * passes on through FollowBits.
 */
#include "modules/still/dpcm/dialog/DpcmPages.h"

#include <QAbstractButton>
#include <QVBoxLayout>
#include <vector>

#include "modules/still/dpcm/dialog/predmodel/PredictionModelChoices.h"
#include "ui/ChoiceGroup.h"
#include "ui/ModuleDialog.h"
#include "ui/PageMessages.h"

namespace {

const std::vector<LabelledValue<int>> kRates = {{"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"5", 5}, {"6", 6}};
constexpr int kRateButtonWidth = 30;
constexpr int kLevelButtonWidth = 46;

// Constructing the layout with the page as parent installs it on the page, so callers just add
// widgets.
QVBoxLayout* PageLayout(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    return layout;
}

}  // namespace

CDpcmModelDlg::CDpcmModelDlg(QWidget* parent) : QWidget(parent) {
    // The default member value is already set here, so the group opens on model 3.
    choices = new CPredictionModelChoices("Set the Prediction Model", model, this);
    QVBoxLayout* layout = PageLayout(this);
    layout->addWidget(choices);
    layout->addStretch();
    connect(choices, &CPredictionModelChoices::chosen, this, [this](int chosen) {
        model = chosen;
        SendPageMessage(this, kMsgPredictionModel);
    });
    adjustSize();  // the dialog sizes its tab control from its pages
}

CDpcmBitrateDlg::CDpcmBitrateDlg(QWidget* parent) : QWidget(parent) {
    rates = new CChoiceGroup("Set DPCM Bitrate", LabelsOf(kRates), ChoiceStyle::PushRow, kRateButtonWidth, this);
    QVBoxLayout* layout = PageLayout(this);
    layout->addWidget(rates);
    layout->addStretch();
    // The check index counts from 0, so 1 is the button "2" and agrees with the initial value of
    // bits.
    rates->Check(1);  // "2"
    connect(rates, &CChoiceGroup::clicked, this, [this](int index) {
        // The button index is looked up in the same table that supplied the captions; index 3
        // gives 4 bits.
        bits = kRates.at(static_cast<size_t>(index)).value;
        SendPageMessage(this, kMsgBitrate);
    });
    adjustSize();
}

CDpcmLevelsDlg::CDpcmLevelsDlg(QWidget* parent) : QWidget(parent) {
    // The opening captions are 2^2 - 1 and 2^2, matching the Bitrate page's initial 2 bits.
    levels = new CChoiceGroup("Set Number of Levels", {"3", "4"}, ChoiceStyle::PushRow, kLevelButtonWidth, this);
    QVBoxLayout* layout = PageLayout(this);
    layout->addWidget(levels);
    layout->addStretch();
    levels->Check(choice);
    connect(levels, &CChoiceGroup::clicked, this, [this](int index) {
        choice = index;
        SendPageMessage(this, kMsgLevels);
    });
    adjustSize();
}

void CDpcmLevelsDlg::FollowBits(int bits) {
    // With one bit, 2^b - 1 would leave a single level, so the choice is locked to 2. The value is
    // set along with the check mark to keep them in step. It stays 1 when the bit count rises
    // again, so an earlier pick of the first button does not return.
    if (bits <= 1) {
        levels->Button(0)->setText("1");
        levels->Button(1)->setText("2");
        levels->Check(1);
        choice = 1;
        levels->SetEnabled(false);
        return;
    }
    // For b = 3 the captions become "7" and "8"; choice is left alone and no message is sent from
    // here.
    levels->Button(0)->setText(QString::number((1 << bits) - 1));
    levels->Button(1)->setText(QString::number(1 << bits));
    levels->SetEnabled(true);
}
