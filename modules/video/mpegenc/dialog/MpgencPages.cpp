/*
 * Builds the dialog's pages and turns clicks into page values. Each handler that has a value
 * stores it in a public field before calling SendPageMessage, because the message carries only its
 * number and CMpgencDlg reads the field on receiving it. The constructors set the visible choice
 * to match the field's default, and these defaults must also agree with the settings made in the
 * dialog's OnInitDialog.
 */
#include "modules/video/mpegenc/dialog/MpgencPages.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/ChoiceGroup.h"
#include "ui/ModuleDialog.h"
#include "ui/PageMessages.h"

CMpgencFileDlg::CMpgencFileDlg(QWidget* parent) : QWidget(parent) {
    auto* outer = NewPageLayout(this);
    auto* group = new QGroupBox("Set File Name and Mpeg Type");
    auto* box = new QVBoxLayout(group);
    save_ = new QPushButton("Save as ...");
    box->addWidget(save_);
    type_ = new CChoiceGroup(QString(), {"Mpeg 1", "Mpeg 2"}, ChoiceStyle::RadioColumn);
    box->addWidget(type_);
    outer->addWidget(group);
    outer->addStretch(1);
    // The initial choice is made before clicked is connected, so building the page sends no
    // message.
    type_->Check(0);
    // Stays disabled until the dialog's OnSaveAs has a file name and enables it through
    // TypeChoices.
    type_->SetEnabled(false);
    connect(save_, &QPushButton::clicked, this, [this] { SendPageMessage(this, kMsgMpgencSaveAs); });
    connect(type_, &CChoiceGroup::clicked, this, [this](int index) {
        // The button index is turned round to fit the mpeg1 flag: index 0, "Mpeg 1", gives 1 and
        // index 1 gives 0.
        value = index == 0 ? 1 : 0;
        SendPageMessage(this, kMsgMpgencMpegType);
    });
}

// Serves the Rate, Gop and Motion pages, which differ only in title, labels, message and initial
// button. The initial value counts from 1 and must lie within the labels.
CMpgencChoicePage::CMpgencChoicePage(const char* title, const QStringList& labels, int message, int initial,
                                     QWidget* parent)
    : QWidget(parent), value(initial) {
    auto* outer = NewPageLayout(this);
    choices_ = new CChoiceGroup(title, labels, ChoiceStyle::PushRow);
    outer->addWidget(choices_);
    outer->addStretch(1);
    choices_->Check(initial - 1);
    // The message number is captured by value because the constructor's parameter is gone when a
    // click arrives.
    connect(choices_, &CChoiceGroup::clicked, this, [this, message](int index) {
        value = index + 1;
        SendPageMessage(this, message);
    });
}

// Takes the same number that value holds, so Button(4) asks the group for index 3.
QAbstractButton* CMpgencChoicePage::Button(int v) const { return choices_->Button(v - 1); }

CMpgencFormatDlg::CMpgencFormatDlg(QWidget* parent) : QWidget(parent) {
    auto* outer = NewPageLayout(this);
    auto* group = new QGroupBox("Set Video Source");
    auto* box = new QVBoxLayout(group);
    source_ = new CChoiceGroup(QString(), {"Progressive", "Interlaced"}, ChoiceStyle::RadioColumn);
    topFirst_ = new QCheckBox("Top field first");
    box->addWidget(source_);
    box->addWidget(topFirst_);
    outer->addWidget(group);
    outer->addStretch(1);
    source_->Check(0);
    topFirst_->setChecked(true);
    // Matches the initial progressive source; the dialog enables the box when "Interlaced" is
    // chosen.
    topFirst_->setEnabled(false);
    connect(source_, &CChoiceGroup::clicked, this, [this](int index) {
        // Index 0, "Progressive", becomes 1, so the field can be copied straight into the setting.
        progressive = index == 0 ? 1 : 0;
        SendPageMessage(this, kMsgMpgencVideoSource);
    });
    connect(topFirst_, &QCheckBox::clicked, this, [this](bool checked) {
        topFieldFirst = checked ? 1 : 0;
        SendPageMessage(this, kMsgMpgencFieldOrder);
    });
}

QAbstractButton* CMpgencFormatDlg::Button(int index) const { return source_->Button(index); }

CMpgencFieldFrameDlg::CMpgencFieldFrameDlg(QWidget* parent) : QWidget(parent) {
    auto* outer = NewPageLayout(this);
    auto* group = new QGroupBox("Set Field/Frame Compression");
    auto* box = new QVBoxLayout(group);
    coding_ = new CChoiceGroup(QString(), {"Frame Coding", "Field Coding"}, ChoiceStyle::RadioColumn);
    box->addWidget(coding_);
    box->addWidget(new QLabel("Set frame-DCT/ME"));
    auto* row = new QHBoxLayout;
    // This order fixes the meaning of frameDct[k], which the dialog copies index by index into
    // framePredFrameDct.
    const char* names[3] = {"I", "P", "B"};
    for (int k = 0; k < 3; ++k) {
        types_[k] = new QCheckBox(names[k]);
        row->addWidget(types_[k]);
        // k is captured by value, so each box keeps its own index after the loop has ended.
        connect(types_[k], &QCheckBox::clicked, this, [this, k](bool checked) {
            frameDct[k] = checked ? 1 : 0;
            SendPageMessage(this, kMsgMpgencFieldFrame);
        });
    }
    row->addStretch(1);
    // The boxes were put into a row that had no parent widget; adding the row to the group's
    // layout makes them children of the group.
    box->addLayout(row);
    outer->addWidget(group);
    outer->addStretch(1);
    coding_->Check(0);
    connect(coding_, &CChoiceGroup::clicked, this, [this](int index) {
        // The index is the setting itself: 0 for frame coding, 1 for field coding.
        fieldCoding = index;
        // Field pictures have no frame DCT: the boxes rest, their values stay.
        for (QCheckBox* box : types_) box->setEnabled(index == 0);
        SendPageMessage(this, kMsgMpgencFieldFrame);
    });
}

QAbstractButton* CMpgencFieldFrameDlg::Button(int index) const { return coding_->Button(index); }
