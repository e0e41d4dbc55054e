/*
 * Builds the option pages of the decoder dialog and carries their choices to it. The Operation,
 * Display and Video pages store a click in their public members first and then send a page
 * message, on which the dialog copies those members into its options. The channel and save pages
 * hold a reference to the dialog instead: one swaps the start picture's path and name and the
 * dialog's title, the other leaves a file name and a request that the next Apply picks up.
 */
#include "modules/video/mpegdec/dialog/MpgdecPages.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <vector>

#include "doc/DibDoc.h"
#include "doc/DocRegistry.h"
#include "modules/video/mpegdec/MpegDecoder.h"
#include "modules/video/mpegdec/dialog/MpgdecDlg.h"
#include "modules/video/wireless/dialog/WirelessChannelDlg.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "ui/ChoiceGroup.h"
#include "ui/Dialogs.h"
#include "ui/PageMessages.h"

namespace {

// A page holding one group box; returns the box's layout.
QVBoxLayout* GroupPage(QWidget* page, const char* title) {
    auto* outer = new QVBoxLayout(page);
    auto* group = new QGroupBox(title);
    outer->addWidget(group);
    outer->addStretch(1);
    // The outer layout makes the group box a child of the page, and its stretch keeps the box at
    // the top. Widgets added to the returned layout become children of the box.
    return new QVBoxLayout(group);
}

}  // namespace

namespace {

// What each choice of the Operation page sets.
const std::vector<LabelledValue<int>> kOutputChoices = {
    {"Decoded   frames", ostrel::mpegdec::kOutputDecoded},
    {"  Frame prediction", ostrel::mpegdec::kOutputPrediction},
    {" Coded differnce", ostrel::mpegdec::kOutputDifference},
};

// The Video page: frame by frame (one loop), or a number of loops.
struct VideoChoice {
    int frameByFrame;
    int loops;
};
// A button's index is its position here, so reordering the entries also changes what Check(1) and
// Button(index) select. Index 2 is "3" and gives frameByFrame 0 and loops 3.
const std::vector<LabelledValue<VideoChoice>> kVideoChoices = {
    {"Frame-by-Frame", {1, 1}}, {"1", {0, 1}}, {"3", {0, 3}}, {"5", {0, 5}}, {"10", {0, 10}},
};

// A page whose only content is one group of choices.
void SingleGroupPage(QWidget* page, CChoiceGroup* group) {
    auto* outer = new QVBoxLayout(page);
    outer->addWidget(group);
    outer->addStretch(1);
}

}  // namespace

CMpgdecOperationDlg::CMpgdecOperationDlg(QWidget* parent) : QWidget(parent) {
    choices_ = new CChoiceGroup("Set decoder output", LabelsOf(kOutputChoices), ChoiceStyle::RadioColumn);
    SingleGroupPage(this, choices_);
    connect(choices_, &CChoiceGroup::clicked, this, [this](int index) {
        const int mode = kOutputChoices.at(static_cast<size_t>(index)).value;
        // A click on the choice already set sends nothing. Otherwise value has to be stored before
        // the message goes out, because the dialog reads it when handling the message.
        if (value == mode) return;
        value = mode;
        SendPageMessage(this, kMsgMpgdecOperation);
    });
    choices_->Check(0);
}

QAbstractButton* CMpgdecOperationDlg::Button(int index) const { return choices_->Button(index); }

CMpgdecDisplayDlg::CMpgdecDisplayDlg(QWidget* parent) : QWidget(parent) {
    QVBoxLayout* box = GroupPage(this, "Display Options");
    colourBox_ = new QCheckBox("Color display");
    overlayBox_ = new QCheckBox("Motion vector overlay");
    noBBox_ = new QCheckBox("No B frames");
    // Matches the initial colour = 1. setChecked does not emit clicked, so a box changed from code
    // leaves the members as they were.
    colourBox_->setChecked(true);
    for (QCheckBox* b : {colourBox_, overlayBox_, noBBox_}) {
        box->addWidget(b);
        connect(b, &QCheckBox::clicked, this, [this] {
            // Whichever box was clicked, all three are read again, since the dialog copies all
            // three members on this one message.
            colour = colourBox_->isChecked() ? 1 : 0;
            overlay = overlayBox_->isChecked() ? 1 : 0;
            noBFrames = noBBox_->isChecked() ? 1 : 0;
            SendPageMessage(this, kMsgMpgdecDisplay);
        });
    }
}

CMpgdecVideoDlg::CMpgdecVideoDlg(QWidget* parent) : QWidget(parent) {
    choices_ = new CChoiceGroup("Select Video", LabelsOf(kVideoChoices), ChoiceStyle::RadioColumn);
    SingleGroupPage(this, choices_);
    // "Loops" heads the loop counts, below "Frame-by-Frame".
    auto* loopsLabel = new QLabel("Loops");
    // In a box layout, position 1 is right after the first item; with another kind of layout the
    // label goes to the end.
    if (auto* column = qobject_cast<QBoxLayout*>(choices_->layout()))
        column->insertWidget(1, loopsLabel);
    else
        choices_->layout()->addWidget(loopsLabel);
    connect(choices_, &CChoiceGroup::clicked, this, [this](int index) {
        const VideoChoice chosen = kVideoChoices.at(static_cast<size_t>(index)).value;
        if (frameByFrame == chosen.frameByFrame && loops == chosen.loops) return;
        frameByFrame = chosen.frameByFrame;
        loops = chosen.loops;
        SendPageMessage(this, kMsgMpgdecVideo);
    });
    // Index 1 is one loop without questions, the same as the members' initial values 0 and 1.
    choices_->Check(1);
}

QAbstractButton* CMpgdecVideoDlg::Button(int index) const { return choices_->Button(index); }

CMpgdecChannelDlg::CMpgdecChannelDlg(CMpgdecDlg& owner, QWidget* parent) : QWidget(parent), owner_(owner) {
    QVBoxLayout* box = GroupPage(this, "Mpeg Over Error-Prone Channels ");
    simulate_ = new QPushButton("Simulate Wireless Channel");
    reload_ = new QPushButton("Reload Original");
    box->addWidget(simulate_);
    box->addWidget(reload_);
    connect(simulate_, &QPushButton::clicked, this, &CMpgdecChannelDlg::OnMpgdecchannelOk);
    connect(reload_, &QPushButton::clicked, this, &CMpgdecChannelDlg::OnReloadOriginal);
}

void CMpgdecChannelDlg::OnMpgdecchannelOk() {
    CDibDoc* doc = owner_.m_pDoc;
    if (!doc || !doc->StartImage()) return;
    CDib& image = *doc->StartImage();
    ostrel::UserSettings& settings = ostrel::Settings();
    // The user folder may still be empty here: the host's settings callback, if there is one, gets
    // the chance to fill it before the simulation is given up.
    if (settings.userDir.empty() && ostrel::doc::DocumentHost().settings) ostrel::doc::DocumentHost().settings();
    if (settings.userDir.empty()) return;  // no folder for the received stream
    // Only the first simulation records the original, even if it is then cancelled. Later ones may
    // start from a picture that already carries the path of a received stream.
    if (savedPath == "__not__filled__yet__") {
        savedPath = image.path;
        savedTitle = image.name;
        savedCaption = owner_.windowTitle();
    }
    CWirelessChannelDlg channel(&owner_);
    channel.m_bitRate = image.GetMpegBitrate();
    channel.m_inputPath = image.path;
    // The output name grows with the picture's name: "clip" gives clip_WRLS.mpg, and a second
    // simulation without a reload reads that file and writes clip_WRLS_WRLS.mpg, so it does not
    // write over its own input.
    channel.m_outputPath = ostrel::platform::JoinPath(settings.userDir, image.name + "_WRLS.mpg");
    const int result = ostrel::ui::RunModal(channel);
    if (result == QDialog::Accepted) {
        image.path = channel.m_outputPath;
        image.name += "_WRLS";
        // Built from the saved caption, so repeated simulations do not pile up the suffix.
        owner_.setWindowTitle(savedCaption + " (Corrupted)");
    } else if (result != QDialog::Rejected) {
        ostrel::platform::ShowMessage(
            "(CMpgdecChannelDlg::OnMpgdecchannelOk) This should not have happened. Report this error");
    }
}

void CMpgdecChannelDlg::OnReloadOriginal() {
    CDibDoc* doc = owner_.m_pDoc;
    if (savedPath == "__not__filled__yet__" || !doc || !doc->StartImage()) return;
    // The saved values stay in place, so the original can be brought back again after further
    // simulations.
    doc->StartImage()->path = savedPath;
    doc->StartImage()->name = savedTitle;
    owner_.setWindowTitle(savedCaption);
}

CMpgdecSaveDlg::CMpgdecSaveDlg(CMpgdecDlg& owner, QWidget* parent) : QWidget(parent), owner_(owner) {
    QVBoxLayout* box = GroupPage(this, "Click to select file name");
    save_ = new QPushButton("Save decoded Mpeg as ...");
    box->addWidget(save_);
    connect(save_, &QPushButton::clicked, this, &CMpgdecSaveDlg::OnSave);
}

void CMpgdecSaveDlg::OnSave() {
    CDibDoc* doc = owner_.m_pDoc;
    const std::string title = doc && doc->StartImage() ? doc->StartImage()->name : std::string();
    ostrel::ui::FileRequest ask;
    ask.kind = ostrel::ui::FileRequest::Save;
    ask.title = "Save the Decoded MPEG Sequence as ...";
    ask.folder = QString::fromStdString(ostrel::Settings().userDir);
    ask.fileName = QString::fromStdString(title + "(MpegDecoded)");
    ask.filter = "Raw YUV Image Sequence (*.yuv)";
    ask.defaultSuffix = "yuv";
    const QString chosen = ostrel::ui::AskForFile(this, ask);
    // An empty answer means the user cancelled: no save is requested for the next Apply.
    if (chosen.isEmpty()) {
        request = 0;
        return;
    }
    // The path is kept as the user wrote it.
    fileName = chosen.toStdString();
    request = 1;
    // One choice serves one run. The dialog enables the button again after a run that was to save
    // but saved nothing.
    save_->setEnabled(false);
}
