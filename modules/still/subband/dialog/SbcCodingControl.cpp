/*
 * Keeps the coding pages, their tabs and the pending settings in step for a dialog that passes its
 * page messages here. A message says only that something changed; the new value is then read from
 * the page that holds it. Entropy coding and channel errors exclude each other, so a change to one
 * also adjusts the other on page, tab and settings.
 */
#include "modules/still/subband/dialog/SbcCodingControl.h"

#include "modules/still/subband/dialog/SbcCodingPages.h"
#include "modules/still/subband/dialog/SbcPageMessages.h"
#include "ui/ChannelErrorsPage.h"
#include "ui/XTabCtrl.h"

SbcCodingControl::SbcCodingControl(CXTabCtrl* tabs, CSbcSubsDlg* subs, int subsTab, CSbcBitrateDlg* bitrate,
                                   int bitrateTab, CChannelErrorsPage* errors, int errorsTab)
    : tabs_(tabs),
      subs_(subs),
      subsTab_(subsTab),
      bitrate_(bitrate),
      bitrateTab_(bitrateTab),
      errors_(errors),
      errorsTab_(errorsTab) {}

bool SbcCodingControl::Handle(int message, SbcCodingSettings* pending) {
    switch (message) {
        case kMsgBitrate:
            pending->targetRate = bitrate_->rate;
            return true;
        case kMsgCodingChoices:
            subs_->CopyTo(pending);
            return true;
        case kMsgEntropy:
            SwitchEntropy(bitrate_->entropy, pending);
            return true;
        case kMsgErrors:
            pending->errorProbability = errors_->probability;
            if (pending->errorProbability != 0.0f) {
                // Channel errors are simulated with fixed-length words only.
                pending->entropy = 0;
                // Ticks the box without a kMsgEntropy coming back, since the page listens to user
                // clicks only. That is why the branch below calls SwitchEntropy itself.
                bitrate_->SetEntropy(0);
            } else {
                // Errors off brings entropy coding back, as a click on
                // "Entropy Coding" does, so the box and the flag agree.
                bitrate_->SetEntropy(1);
                SwitchEntropy(1, pending);
            }
            return true;
        default:
            return false;
    }
}

void SbcCodingControl::SwitchEntropy(int flag, SbcCodingSettings* pending) {
    pending->entropy = flag;
    // With flag 0 the tab opens, but the probability stays 0 until the user picks one.
    tabs_->EnableTab(errorsTab_, flag != 1);
    errors_->Reset();
    pending->errorProbability = 0.0f;
}

void SbcCodingControl::SwitchEncoding(bool on, SbcCodingSettings* pending) {
    for (int tab : {subsTab_, bitrateTab_, errorsTab_}) tabs_->EnableTab(tab, on);
    // Switching off leaves the pending choices as they were.
    if (!on) return;
    *pending = SbcCodingAfterEncodingOn();
    // The page resets to values of its own, which must match those just put into pending.
    subs_->Reset();
    bitrate_->SetRate(pending->targetRate);
    bitrate_->SetEntropy(pending->entropy);
    errors_->Reset();
}
