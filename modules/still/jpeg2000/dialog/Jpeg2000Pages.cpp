/*
 * Builds the parameter pages from a list of labelled values plus extra check boxes. Handlers here
 * first update the page's public fields and then send its message, because the dialog reads those
 * fields when it handles the message. Pages that add their own boxes to a CValuePage call Finish()
 * after the additions. The boosting page is a plain QWidget with two combo boxes and follows the
 * same store-then-send order.
 */
#include "modules/still/jpeg2000/dialog/Jpeg2000Pages.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "modules/still/jpeg2000/Jpeg2000Parameters.h"
#include "ui/ModuleDialog.h"
#include "ui/PageMessages.h"

namespace {

constexpr int kNarrowButtonWidth = 26;  // eight fit the dialog's column
constexpr int kWideButtonWidth = 40;    // five fit the dialog's column

// Check boxes in a group box of their own, placed above a page's choices.
QGroupBox* BoxAbove(QVBoxLayout* layout, const QString& title) {
    auto* group = new QGroupBox(title);
    group->setLayout(new QVBoxLayout);
    // Index 0 puts the group above everything already in the layout, so a second call on the same
    // page would land above the first.
    layout->insertWidget(0, group);
    return group;
}

QCheckBox* AddCheck(QGroupBox* group, const QString& text) {
    auto* box = new QCheckBox(text, group);
    group->layout()->addWidget(box);
    return box;
}

void EnableAll(CChoiceGroup* choices, bool enable) { choices->SetEnabled(enable); }

}  // namespace

CJpeg2000EncodeDlg::CJpeg2000EncodeDlg(QWidget* parent)
    : CCodingRatePage("Set Encoding Bitrate (bpp)", 0.5f, kMsgJpeg2000Encode, parent) {}

CJpeg2000DecodeDlg::CJpeg2000DecodeDlg(QWidget* parent)
    : CCodingRatePage("Set Decoding Bitrate (bpp)", 0.5f, kMsgJpeg2000Decode, parent) {
    // Must equal the Encode page's opening rate and the default encodingRate, both 0.5.
    FollowEncoder(0.5f);  // the rates above the opening encoding rate are greyed
}

CJpeg2000QuantDlg::CJpeg2000QuantDlg(QWidget* parent)
    : CValuePage<int>({"Codeblock:", {{"4", 4}, {"8", 8}, {"16", 16}, {"32", 32}, {"64", 64}}, 32, kMsgJpeg2000Quant,
                       kWideButtonWidth},
                      parent) {
    QGroupBox* group = BoxAbove(Layout(), "Set Quantization");
    losslessBox = AddCheck(group, "Lossless quant.");
    snrBox = AddCheck(group, "SNR layers");
    // QCheckBox::clicked fires on user action but not on setChecked, so code that sets the box
    // sends no message.
    QObject::connect(losslessBox, &QCheckBox::clicked, this, [this](bool on) {
        lossless = on ? 1 : 0;
        SendPageMessage(this, Message());
    });
    QObject::connect(snrBox, &QCheckBox::clicked, this, [this](bool on) {
        snrLayers = on ? 1 : 0;
        SendPageMessage(this, Message());
    });
    Finish();
}

// Each label is one more than its value: the label counts resolution levels, the value
// decompositions. The opening value 4 is therefore the button "5", and the dialog stores 4.
CJpeg2000LevelsDlg::CJpeg2000LevelsDlg(QWidget* parent)
    : CValuePage<int>({"Number of Resolution Levels",
                       {{"2", 1}, {"3", 2}, {"4", 3}, {"5", 4}, {"6", 5}, {"7", 6}, {"8", 7}, {"9", 8}},
                       4,
                       kMsgJpeg2000Levels,
                       kNarrowButtonWidth},
                      parent) {
    filterBankBox = new QCheckBox("Perfect reconstruction filterbank", this);
    Layout()->addWidget(filterBankBox);
    QObject::connect(filterBankBox, &QCheckBox::clicked, this, [this](bool on) {
        filterBank = on ? 1 : 0;
        SendPageMessage(this, Message());
    });
    Finish();
}

// The template's constructor is defined in this source file, so the int and float pages below can
// use it; a page in another source file would also need an explicit instantiation to link.
template <typename T>
CSwitchedValuePage<T>::CSwitchedValuePage(const QString& title, const QString& checkText,
                                          typename CValuePage<T>::Setup setup, T whenOn, QWidget* parent)
    : CValuePage<T>(std::move(setup), parent) {
    QGroupBox* group = BoxAbove(this->Layout(), title);
    box = AddCheck(group, checkText);
    // The page opens switched off, with its choices greyed until the box is ticked.
    EnableAll(this->Choices(), false);
    // whenOn is captured by value because the constructor's parameter is gone by the time the box
    // is clicked.
    QObject::connect(box, &QCheckBox::clicked, this, [this, whenOn](bool checked) {
        on = checked ? 1 : 0;
        EnableAll(this->Choices(), checked);
        if (checked) {
            // Ticking starts from whenOn again, whatever was chosen before: with tile size 128
            // picked, switching off and on gives 64. Unticking leaves value alone, so readers must
            // look at on first.
            this->value = whenOn;
            this->Choices()->Check(this->IndexOf(whenOn));
        }
        SendPageMessage(this, this->Message());
    });
    this->Finish();
}

// The opening value -1 matches none of the listed sizes. The value for switching on, 64, has to be
// in the list, since its button is looked up by value.
CJpeg2000TilingDlg::CJpeg2000TilingDlg(QWidget* parent)
    : CSwitchedValuePage<int>("Set Image tiling", "Image tiling",
                              {"Tile size", {{"16", 16}, {"32", 32}, {"64", 64}, {"128", 128}}, -1, kMsgJpeg2000Tiling,
                               kWideButtonWidth},
                              64, parent) {}

// As with tiling, -1 lies outside the list until the box is ticked, which selects 0.5.
CJpeg2000VismaskDlg::CJpeg2000VismaskDlg(QWidget* parent)
    : CSwitchedValuePage<float>("Set Visual Weighing", "Exponential visual weighing",
                                {"Exp.",
                                 {{"0.3", 0.3f}, {"0.4", 0.4f}, {"0.5", 0.5f}, {"0.6", 0.6f}, {"0.7", 0.7f}},
                                 -1.0f,
                                 kMsgJpeg2000Vismask,
                                 kWideButtonWidth},
                                0.5f, parent) {}

namespace {
// The combo boxes are filled from these lists in order, so a row number is also an index here.
// Reordering a list means adjusting its opening index below.
const std::vector<LabelledValue<float>> kBoostRadii = {{"0.05", 0.05f}, {"0.10", 0.1f},  {"0.15", 0.15f},
                                                       {"0.20", 0.2f},  {"0.25", 0.25f}, {"0.30", 0.3f}};
const std::vector<LabelledValue<int>> kBoostFactors = {{"2", 2},   {"3", 3},   {"4", 4}, {"5", 5},
                                                       {"10", 10}, {"20", 20}, {"30", 30}};
constexpr int kBoostRadiusOnOpening = 3;  // "0.20"
constexpr int kBoostFactorOnOpening = 3;  // "5"
}  // namespace

CJpeg2000BoostDlg::CJpeg2000BoostDlg(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox("Set Spatial Boosting", this);
    auto* grid = new QGridLayout(group);
    box = new QCheckBox("Boost circular region", group);
    radiusLabel = new QLabel("Radius", group);
    radiusList = new QComboBox(group);
    radiusList->addItems(LabelsOf(kBoostRadii));
    factorLabel = new QLabel("Factor", group);
    factorList = new QComboBox(group);
    factorList->addItems(LabelsOf(kBoostFactors));
    grid->addWidget(box, 0, 0, 1, 2);
    grid->addWidget(radiusLabel, 1, 0);
    grid->addWidget(radiusList, 1, 1);
    grid->addWidget(factorLabel, 2, 0);
    grid->addWidget(factorList, 2, 1);
    layout->addWidget(group);
    layout->addStretch();
    radiusList->setCurrentIndex(kBoostRadiusOnOpening);
    factorList->setCurrentIndex(kBoostFactorOnOpening);
    EnableLists(false);
    connect(box, &QCheckBox::clicked, this, [this](bool checked) {
        on = checked ? 1 : 0;
        if (checked) {
            // Ticking resets both the fields and the lists to 0.20 and 5, so what is shown matches
            // what the dialog reads. Unticking keeps the last values and only clears on.
            radius = kBoostRadii[kBoostRadiusOnOpening].value;
            factor = kBoostFactors[kBoostFactorOnOpening].value;
            radiusList->setCurrentIndex(kBoostRadiusOnOpening);
            factorList->setCurrentIndex(kBoostFactorOnOpening);
        }
        EnableLists(checked);
        SendPageMessage(this, kMsgJpeg2000Boost);
    });
    // QComboBox::activated reports user choices only, so the setCurrentIndex calls above do not
    // trigger these handlers and a tick sends one message.
    connect(radiusList, &QComboBox::activated, this, [this](int index) {
        radius = kBoostRadii.at(static_cast<size_t>(index)).value;
        SendPageMessage(this, kMsgJpeg2000Boost);
    });
    connect(factorList, &QComboBox::activated, this, [this](int index) {
        factor = kBoostFactors.at(static_cast<size_t>(index)).value;
        SendPageMessage(this, kMsgJpeg2000Boost);
    });
    adjustSize();
}

void CJpeg2000BoostDlg::EnableLists(bool enable) {
    // The casts give the braced list a single element type, which the range loop needs to deduce
    // it.
    for (QWidget* w : {static_cast<QWidget*>(radiusLabel), static_cast<QWidget*>(radiusList),
                       static_cast<QWidget*>(factorLabel), static_cast<QWidget*>(factorList)})
        w->setEnabled(enable);
}

namespace {
constexpr int kFactorTwo = 0;  // the button checked while scaling is off
}  // namespace

// The value is a code, not the factor: 1, 2 and 3 stand for 2, 4 and 8, and 0 means off. No button
// has the value 0, so "2" is checked by hand to show what ticking the box will select.
CJpeg2000ScalableDlg::CJpeg2000ScalableDlg(QWidget* parent)
    : CValuePage<int>({"", {{"2", 1}, {"4", 2}, {"8", 3}}, 0, kMsgJpeg2000Scalable,
                       kWideButtonWidth},
                      parent),
      option(kDecodeByRate) {
    QGroupBox* group = BoxAbove(Layout(), "Scalable Decoding Options");
    box = AddCheck(group, "Spatial scaling");
    Choices()->Check(kFactorTwo);
    EnableAll(Choices(), false);
    QObject::connect(box, &QCheckBox::clicked, this, [this](bool checked) {
        EnableAll(Choices(), checked);
        if (checked) {
            value = Table()[kFactorTwo].value;
        } else {
            // After "8" was chosen, unticking turns value from 3 to 0 and moves the check back to
            // "2", ready for the next tick.
            value = 0;
            Choices()->UncheckAll();
            Choices()->Check(kFactorTwo);
        }
        SendPageMessage(this, Message());
    });
    Finish();
}
