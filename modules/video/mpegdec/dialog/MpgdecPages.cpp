#include "modules/video/mpegdec/dialog/MpgdecPages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "doc/DibDoc.h"
#include "doc/DocRegistry.h"
#include "modules/video/mpegdec/dialog/MpgdecDlg.h"
#include "modules/video/wireless/dialog/WirelessChannelDlg.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "ui/Dialogs.h"
#include "ui/PageMessages.h"

namespace {

// A page holding one group box; returns the box's layout.
QVBoxLayout* GroupPage(QWidget* page, const char* title) {
    auto* outer = new QVBoxLayout(page);
    auto* group = new QGroupBox(title);
    outer->addWidget(group);
    outer->addStretch(1);
    return new QVBoxLayout(group);
}

}  // namespace

CMpgdecOperationDlg::CMpgdecOperationDlg(QWidget* parent) : QWidget(parent) {
    QVBoxLayout* box = GroupPage(this, "Set decoder output");
    auto* group = new QButtonGroup(this);
    const char* labels[3] = {"Decoded   frames", "  Frame prediction", " Coded differnce"};
    for (int mode = 0; mode < 3; ++mode) {
        buttons_[mode] = new QRadioButton(labels[mode]);
        group->addButton(buttons_[mode]);
        box->addWidget(buttons_[mode]);
        connect(buttons_[mode], &QRadioButton::clicked, this, [this, mode] {
            if (value == mode) return;
            value = mode;
            SendPageMessage(this, kMsgMpgdecOperation);
        });
    }
    buttons_[0]->setChecked(true);
}

CMpgdecDisplayDlg::CMpgdecDisplayDlg(QWidget* parent) : QWidget(parent) {
    QVBoxLayout* box = GroupPage(this, "Display Options");
    colourBox_ = new QCheckBox("Color display");
    overlayBox_ = new QCheckBox("Motion vector overlay");
    noBBox_ = new QCheckBox("No B frames");
    colourBox_->setChecked(true);
    for (QCheckBox* b : {colourBox_, overlayBox_, noBBox_}) {
        box->addWidget(b);
        connect(b, &QCheckBox::clicked, this, [this] {
            colour = colourBox_->isChecked() ? 1 : 0;
            overlay = overlayBox_->isChecked() ? 1 : 0;
            noBFrames = noBBox_->isChecked() ? 1 : 0;
            SendPageMessage(this, kMsgMpgdecDisplay);
        });
    }
}

CMpgdecVideoDlg::CMpgdecVideoDlg(QWidget* parent) : QWidget(parent) {
    QVBoxLayout* box = GroupPage(this, "Select Video");
    auto* group = new QButtonGroup(this);
    buttons_[0] = new QRadioButton("Frame-by-Frame");
    group->addButton(buttons_[0]);
    box->addWidget(buttons_[0]);
    connect(buttons_[0], &QRadioButton::clicked, this, [this] { Choose(1, 1); });
    box->addWidget(new QLabel("Loops"));
    const int loopChoices[4] = {1, 3, 5, 10};
    for (int i = 0; i < 4; ++i) {
        buttons_[i + 1] = new QRadioButton(QString::number(loopChoices[i]));
        group->addButton(buttons_[i + 1]);
        box->addWidget(buttons_[i + 1]);
        const int loopCount = loopChoices[i];
        connect(buttons_[i + 1], &QRadioButton::clicked, this, [this, loopCount] { Choose(0, loopCount); });
    }
    buttons_[1]->setChecked(true);
}

void CMpgdecVideoDlg::Choose(int byFrame, int loopCount) {
    if (frameByFrame == byFrame && loops == loopCount) return;
    frameByFrame = byFrame;
    loops = loopCount;
    SendPageMessage(this, kMsgMpgdecVideo);
}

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
    if (settings.userDir.empty() && ostrel::doc::DocumentHost().settings) ostrel::doc::DocumentHost().settings();
    if (settings.userDir.empty()) return;  // no folder for the received stream
    if (savedPath == "__not__filled__yet__") {
        savedPath = image.path;
        savedTitle = image.name;
        savedCaption = owner_.windowTitle();
    }
    CWirelessChannelDlg channel(&owner_);
    channel.m_bitRate = image.GetMpegBitrate();
    channel.m_inputPath = image.path;
    channel.m_outputPath = ostrel::platform::JoinPath(settings.userDir, image.name + "_WRLS.mpg");
    const int result = ostrel::ui::RunModal(channel);
    if (result == QDialog::Accepted) {
        image.path = channel.m_outputPath;
        image.name += "_WRLS";
        owner_.setWindowTitle(savedCaption + " (Corrupted)");
    } else if (result != QDialog::Rejected) {
        ostrel::platform::ShowMessage(
            "(CMpgdecChannelDlg::OnMpgdecchannelOk) This should not have happened. Report this error");
    }
}

void CMpgdecChannelDlg::OnReloadOriginal() {
    CDibDoc* doc = owner_.m_pDoc;
    if (savedPath == "__not__filled__yet__" || !doc || !doc->StartImage()) return;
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
    if (chosen.isEmpty()) {
        request = 0;
        return;
    }
    // The path is kept as the user wrote it.
    fileName = chosen.toStdString();
    request = 1;
    save_->setEnabled(false);
}
