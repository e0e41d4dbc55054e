#pragma once
// CChannelErrorsPage: the "Errors" tab page the still-image coders share
// (PCM, DPCM, subband, DCT, VQ, JPEG): a group of bit-error probabilities
// switched on by "Simulate Channel Errors". The page keeps the chosen
// probability (0 while the box is unchecked) and sends kMsgErrors to its
// dialog, which copies `probability`.
//
// The defaults are those of PCM, DPCM and VQ; the others change a field:
//   new CChannelErrorsPage({});                                        // PCM
//   new CChannelErrorsPage({.title = "Set Subs' Channel Error Prob"});  // subband, DCT
//   new CChannelErrorsPage({.title = "Set Channel Error Probability",   // JPEG
//                           .probabilities = kJpegErrorProbabilities, .style = ChoiceStyle::RadioColumn,
//                           .checkedWhenOn = 3, .sendOnlyChanges = true});
#include <vector>

#include <QWidget>

#include "ui/ChoiceGroup.h"
#include "ui/PageMessages.h"

class QCheckBox;
class CSwitchedChoices;

inline const std::vector<LabelledValue<float>> kStillCoderErrorProbabilities = {
    {".005", 0.005f}, {".001", 0.001f}, {".0005", 0.0005f}, {".0001", 0.0001f}};

class CChannelErrorsPage : public QWidget {
    Q_OBJECT
public:
    struct Setup {
        QString title = "Set Channel Errors Probability";
        std::vector<LabelledValue<float>> probabilities = kStillCoderErrorProbabilities;
        ChoiceStyle style = ChoiceStyle::PushRow;
        int buttonWidth = 46;    // push-like buttons: four fit the dialog's column
        int checkedWhenOn = 0;   // the probability chosen by checking the box
        // false: every click sends the message; true: a probability button
        // sends only when it changes the value (the check box always sends).
        bool sendOnlyChanges = false;
        int message = kMsgErrors;
    };
    explicit CChannelErrorsPage(const Setup& setup, QWidget* parent = nullptr);

    float probability = 0.0f;  // 0: no channel errors

    CChoiceGroup* group;  // the probability buttons
    QCheckBox* check;     // "Simulate Channel Errors"

    // Back to the opening state (box unchecked, group disabled and cleared,
    // probability 0) without a message, for dialogs that reset their pages.
    void Reset();

private:
    CSwitchedChoices* switched_;
};
