/*
 * Three value pages feed one parameter record. The dialog creates each page from the record's
 * defaults, and when a page sends its message the dialog copies that page's value back. The
 * encoder rate also drives the decoder page, so one encoder message can update two parameters.
 * Each handled message ends with Apply disabled.
 */
#include "modules/still/spiht/dialog/SpihtDlg.h"

#include "ui/PageMessages.h"

namespace {
constexpr int kSmoothingButtonWidth = 26;  // eight fit the dialog's column
}  // namespace

CSpihtBitrateDlg::CSpihtBitrateDlg(float start, QWidget* parent)
    : CCodingRatePage("Set Encoder Target Bitrate (bpp)", start, kMsgSpihtBitrate, parent) {}

// Each button's value equals its label, so the page's value can be stored as the smoothing
// parameter without conversion.
CSpihtSmoothingDlg::CSpihtSmoothingDlg(int start, QWidget* parent)
    : CValuePage<int>({"Smoothing parameters",
                       {{"0", 0}, {"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"5", 5}, {"6", 6}, {"7", 7}},
                       start,
                       kMsgSpihtSmoothing,
                       kSmoothingButtonWidth},
                      parent) {
    Finish();
}

CSpihtDecoderDlg::CSpihtDecoderDlg(float start, QWidget* parent)
    : CCodingRatePage("Set Decoding Bitrate (bpp)", start, kMsgSpihtDecoder, parent) {
    FollowEncoder(start);  // the rates above the opening encoder rate are greyed
}

CSpihtDlg::CSpihtDlg(QWidget* parent) : CModuleDialog(parent, "SPIHT (DISABLED): ") {}

void CSpihtDlg::OnInitDialog() {
    // The reset comes first because the pages below take their opening values from the record:
    // rates of 0.5 and smoothing 0.
    parameters = SpihtParameters{};
    SetGroupTitle("Set SPIHT Coding Parameters");
    bitrate_ = new CSpihtBitrateDlg(parameters.encoderRate);
    smoothing_ = new CSpihtSmoothingDlg(parameters.smoothing);
    decoder_ = new CSpihtDecoderDlg(parameters.decoderRate);
    AddPage(bitrate_, "Bitrate");
    AddPage(smoothing_, "Smoothing");
    AddPage(decoder_, "Decoder");
    EnableApply(false);
}

void CSpihtDlg::OnAppMessage(int message) {
    switch (message) {
        case kMsgSpihtBitrate:
            parameters.encoderRate = bitrate_->value;
            // The decoder page must follow the new encoder rate before its value is read; the
            // other order would store the decoder rate from before the change.
            decoder_->FollowEncoder(parameters.encoderRate);
            parameters.decoderRate = decoder_->value;
            break;
        case kMsgSpihtSmoothing: parameters.smoothing = smoothing_->value; break;
        case kMsgSpihtDecoder: parameters.decoderRate = decoder_->value; break;
        default: return;  // the picture-adapting message is not handled
    }
    EnableApply(false);
}

// Applying starts no coding and leaves the parameters alone; it only disables the button again.
void CSpihtDlg::OnApply() { EnableApply(false); }
