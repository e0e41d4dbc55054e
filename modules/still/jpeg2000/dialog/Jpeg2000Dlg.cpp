/*
 * Collects the choices of eight pages into one parameter record and keeps dependent settings in
 * step. A page stores its choice in its own fields and sends a message; OnAppMessage picks the
 * handler, which copies the fields into the parameters. Changes to encoding rate, quantization or
 * scaling can run on through OnEncodingRate into OnJpeg2000Decopt, so the decoding rates are
 * derived last.
 */
#include "modules/still/jpeg2000/dialog/Jpeg2000Dlg.h"

#include <QAbstractButton>

#include "modules/still/jpeg2000/dialog/Jpeg2000Pages.h"
#include "platform/MessageBox.h"
#include "ui/PageMessages.h"

using ostrel::platform::ShowMessage;

CJpeg2000Dlg::CJpeg2000Dlg(QWidget* parent) : CModuleDialog(parent, "JPEG2000 (DISABLED): ") {}

void CJpeg2000Dlg::OnInitDialog() {
    // The pages carry opening values of their own, such as code block 32 and level value 4, which
    // repeat these defaults; change both together.
    parameters = Jpeg2000Parameters{};
    SetGroupTitle("Set JPEG2000 Parameters");
    encode_ = new CJpeg2000EncodeDlg;
    quant_ = new CJpeg2000QuantDlg;
    levels_ = new CJpeg2000LevelsDlg;
    decode_ = new CJpeg2000DecodeDlg;
    tiling_ = new CJpeg2000TilingDlg;
    vismask_ = new CJpeg2000VismaskDlg;
    // Made and owned like the others, but given no tab: never shown.
    boost_ = new CJpeg2000BoostDlg(this);
    scalable_ = new CJpeg2000ScalableDlg(this);
    // Qt shows child widgets along with their parent unless they were hidden explicitly.
    boost_->hide();
    scalable_->hide();
    // The order of these calls must match Jpeg2000Tab, whose values serve as tab indices in
    // EnableTab.
    AddPage(encode_, "Encode");
    AddPage(quant_, "Quant");
    AddPage(levels_, "Levls");
    AddPage(decode_, "Decode");
    AddPage(vismask_, "Vismask");
    AddPage(tiling_, "Tiling");
    EnableApply(false);
}

void CJpeg2000Dlg::OnAppMessage(int message) {
    Jpeg2000Parameters& p = parameters;
    switch (message) {
        case kMsgJpeg2000Decode: OnJpeg2000Decopt(); break;
        case kMsgJpeg2000Scalable: OnScaling(); break;
        case kMsgJpeg2000Encode: OnEncodingRate(); break;
        case kMsgJpeg2000Levels:
            p.levels = levels_->value;
            p.filterBank = levels_->filterBank != 0;
            break;
        case kMsgJpeg2000Quant: OnQuantization(); break;
        case kMsgJpeg2000Tiling:
            p.tiling = tiling_->on != 0;
            p.tileSize = tiling_->value;
            break;
        case kMsgJpeg2000Boost:
            p.boosting = boost_->on != 0;
            p.boostRadius = boost_->radius;
            p.boostFactor = boost_->factor;
            break;
        case kMsgJpeg2000Vismask:
            p.visualWeighting = vismask_->on != 0;
            p.exponent = vismask_->value;
            break;
        default: return;  // the picture-adapting message is not handled
    }
    EnableApply(false);
}

void CJpeg2000Dlg::OnApply() { EnableApply(false); }

// The Decode page offers the listed rates up to the encoding rate and takes
// the largest of them; spatial scaling keeps the page's own rate.
void CJpeg2000Dlg::OnEncodingRate() {
    Jpeg2000Parameters& p = parameters;
    p.encodingRate = encode_->value;
    const bool scaling = p.spatialScaling != 0;
    CChoiceGroup* rates = decode_->Choices();
    const auto& table = decode_->Table();
    int top = rates->Count() - 1;
    rates->SetEnabled(true);
    rates->UncheckAll();
    rates->Check(top);
    if (!scaling) decode_->value = table[top].value;
    // Greys rates from the top down until one fits. If the table held 0.25, 0.5 and 1 and the
    // encoding rate were 0.5, 1 would be greyed and 0.5 checked. The loop stops at index 0, so the
    // lowest rate stays available even when it exceeds the encoding rate.
    while (top > 0 && p.encodingRate < table[top].value) {
        rates->Button(top)->setEnabled(false);
        rates->UncheckAll();
        --top;
        rates->Check(top);
        if (!scaling) decode_->value = table[top].value;
    }
    OnJpeg2000Decopt();
}

void CJpeg2000Dlg::OnJpeg2000Decopt() {
    Jpeg2000Parameters& p = parameters;
    p.decodingRate = decode_->value;
    switch (scalable_->option) {
        case kDecodeByRate:
            p.rateByParsing = kJpeg2000NoRate;
            // While scaling is on, rateByRate keeps the "not in use" mark that OnScaling gave it.
            if (p.spatialScaling == 0) p.rateByRate = p.decodingRate;
            break;
        case kDecodeByParsing:
            ShowMessage("OnJpeg2000Decopt - Parse option eliminated from software");
            p.rateByRate = kJpeg2000NoRate;
            p.rateByParsing = p.decodingRate;
            break;
        default: ShowMessage("OnJpeg2000Decopt - Implementation error"); break;
    }
}

void CJpeg2000Dlg::OnScaling() {
    Jpeg2000Parameters& p = parameters;
    // Stored before OnEncodingRate runs below, because that method reads it to decide whether the
    // Decode page's rate may be replaced.
    p.spatialScaling = scalable_->value;
    const bool on = p.spatialScaling != 0;
    if (on) {
        p.encodingRate = kJpeg2000LosslessRate;
        p.rateByRate = kJpeg2000NoRate;
        p.rateByParsing = kJpeg2000NoRate;
    } else {
        p.rateByRate = p.decodingRate;
        p.rateByParsing = kJpeg2000NoRate;
    }
    Tabs().EnableTab(kTabDecode, !on);
    EnableLowLevels(!on);
    if (!on) OnEncodingRate();
}

void CJpeg2000Dlg::OnQuantization() {
    Jpeg2000Parameters& p = parameters;
    p.codeBlock = quant_->value;
    p.snrLayers = quant_->snrLayers != 0;
    p.lossless = quant_->lossless != 0;
    Tabs().EnableTab(kTabEncode, !p.lossless);
    Tabs().EnableTab(kTabDecode, !p.lossless);
    if (p.lossless) {
        p.encodingRate = kJpeg2000LosslessRate;
        p.rateByRate = kJpeg2000NoRate;
    } else {
        // Rereads the Encode page, which replaces the lossless rate of 100 with the rate chosen
        // there and derives the decoding rates again.
        OnEncodingRate();
    }
}

void CJpeg2000Dlg::EnableLowLevels(bool enable) {
    // Buttons are addressed by position, so inserting a level at the front of the Levels page's
    // list would shift which ones are greyed.
    levels_->Choices()->Button(0)->setEnabled(enable);  // "2"
    levels_->Choices()->Button(1)->setEnabled(enable);  // "3"
}
