#pragma once
// What the subband and DCT dialogs do with the messages of their coding
// pages (Subs or Coefs, Bitrate, Errors) and with switching encoding on or
// off: one rule for both, so the pages, the tabs and the pending settings
// stay in step.
#include "modules/still/subband/SbcCodingSettings.h"

class CChannelErrorsPage;
class CSbcBitrateDlg;
class CSbcSubsDlg;
class CXTabCtrl;

class SbcCodingControl {
public:
    SbcCodingControl(CXTabCtrl* tabs, CSbcSubsDlg* subs, int subsTab, CSbcBitrateDlg* bitrate, int bitrateTab,
                     CChannelErrorsPage* errors, int errorsTab);

    // kMsgBitrate, kMsgErrors, kMsgCodingChoices, kMsgEntropy; false for
    // another message.
    bool Handle(int message, SbcCodingSettings* pending);
    // Off: the coding tabs are disabled. On: they are enabled and every
    // coding choice is reset, on the pages and in `pending`
    // (SbcCodingAfterEncodingOn: 0.75 bpp, fixed-length words, no errors).
    void SwitchEncoding(bool on, SbcCodingSettings* pending);

private:
    // "Entropy Coding" on: the Errors tab disabled and no channel errors;
    // off: the Errors tab enabled with its page cleared.
    void SwitchEntropy(int flag, SbcCodingSettings* pending);

    CXTabCtrl* tabs_;
    CSbcSubsDlg* subs_;
    int subsTab_;
    CSbcBitrateDlg* bitrate_;
    int bitrateTab_;
    CChannelErrorsPage* errors_;
    int errorsTab_;
};
