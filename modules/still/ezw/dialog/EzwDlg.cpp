/*
 * Gathers the EZW encoder rate, level count and decoder rate into one parameter set without
 * starting any coding. Page messages drive the updates, and a new encoder rate is passed on to the
 * decoder page so that the two rates stay consistent. Apply is disabled at opening and again after
 * each handled message.
 */
#include "modules/still/ezw/dialog/EzwDlg.h"

#include <QAbstractButton>

#include "doc/DibDoc.h"
#include "imaging/Dib.h"
#include "ui/PageMessages.h"

namespace {
constexpr int kLevelButtonWidth = 26;  // eight fit the dialog's column
}  // namespace

CEzwEncoderDlg::CEzwEncoderDlg(float start, QWidget* parent)
    : CCodingRatePage("Set Encoder Bitrate (bpp)", start, kMsgEzwEncoder, parent) {}

// Captions run one above the stored values: button "3" stands for 2 decomposition levels.
CEzwLevelsDlg::CEzwLevelsDlg(int start, int width, int height, QWidget* parent)
    : CValuePage<int>({"Number of Resolution Levels",
                       {{"2", 1}, {"3", 2}, {"4", 3}, {"5", 4}, {"6", 5}, {"7", 6}, {"8", 7}, {"9", 8}},
                       start,
                       kMsgEzwLevels,
                       kLevelButtonWidth},
                      parent) {
    // Adding 1 turns the stored value back into the caption number EzwLevelOffered expects. A 256
    // by 300 picture has a smaller side of 256, so "7" is offered while "8" and "9" are greyed.
    for (int i = 0; i < Choices()->Count(); ++i)
        Choices()->Button(i)->setEnabled(EzwLevelOffered(Table()[i].value + 1, width, height));
    Finish();
}

CEzwDecoderDlg::CEzwDecoderDlg(float start, QWidget* parent)
    : CCodingRatePage("Set Decoder Bitrate (bpp)", start, kMsgEzwDecoder, parent) {
    FollowEncoder(start);  // the rates above the opening encoder rate are greyed
}

CEzwDlg::CEzwDlg(QWidget* parent) : CModuleDialog(parent, "EZW (DISABLED): ") {}

void CEzwDlg::OnInitDialog() {
    parameters = EzwParameters{};
    SetGroupTitle("Set EZW Coding Parameters");
    // Without a start picture the size stays 0 by 0, which greys "7", "8" and "9" and leaves the
    // lower buttons enabled.
    int width = 0, height = 0;
    if (m_pDoc && m_pDoc->StartImage()) {
        width = m_pDoc->StartImage()->GetWidth();
        height = m_pDoc->StartImage()->GetHeight();
    }
    encoder_ = new CEzwEncoderDlg(parameters.encoderRate);
    levels_ = new CEzwLevelsDlg(parameters.levels, width, height);
    decoder_ = new CEzwDecoderDlg(parameters.decoderRate);
    AddPage(encoder_, "Encoder");
    AddPage(levels_, "Levels");
    AddPage(decoder_, "Decoder");
    EnableApply(false);
}

void CEzwDlg::OnAppMessage(int message) {
    switch (message) {
        case kMsgEzwEncoder:
            parameters.encoderRate = encoder_->value;
            // The decoder page must follow first, because this can change its value; the value is
            // then read back so that parameters and page agree.
            decoder_->FollowEncoder(parameters.encoderRate);
            parameters.decoderRate = decoder_->value;
            break;
        case kMsgEzwLevels: parameters.levels = levels_->value; break;
        case kMsgEzwDecoder: parameters.decoderRate = decoder_->value; break;
        default: return;  // the picture-adapting message is not handled
    }
    EnableApply(false);
}

// Nothing is run here; the button is just disabled again.
void CEzwDlg::OnApply() { EnableApply(false); }
