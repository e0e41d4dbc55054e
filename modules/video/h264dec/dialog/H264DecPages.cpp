/*
 * Builds the option pages and passes user input on to the dialog. Each handler first updates the
 * page's public fields and then sends the page's message, since the receiver reads the fields when
 * the message arrives. Building a page sends nothing.
 */
#include "modules/video/h264dec/dialog/H264DecPages.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Settings.h"
#include "ui/ChoiceGroup.h"
#include "ui/Dialogs.h"
#include "ui/ModuleDialog.h"
#include "ui/PageMessages.h"

CH264DecChoicePage::CH264DecChoicePage(const Setup& setup, QWidget* parent) : QWidget(parent), message_(setup.message) {
    QVBoxLayout* layout = NewPageLayout(this);
    choices_ = new CChoiceGroup(setup.title, {setup.first, setup.second}, ChoiceStyle::RadioColumn);
    layout->addWidget(choices_);
    // Index 1 is the second choice, so a page opens switched off, matching the initial value of
    // on. Checking it before connecting keeps this from being reported as a user's change.
    choices_->Check(1);
    connect(choices_, &CChoiceGroup::clicked, this, &CH264DecChoicePage::Changed);
    if (setup.check) {
        check_ = new QCheckBox(setup.check);
        check_->setChecked(setup.checkStarts);
        // Copied by hand because Changed has not run yet; the Intra Prediction page thus starts
        // with checked true.
        checked = setup.checkStarts;
        // Placed inside the choice group's own layout, whereas the overlay choices below form a
        // separate group.
        choices_->layout()->addWidget(check_);
        connect(check_, &QCheckBox::clicked, this, &CH264DecChoicePage::Changed);
    }
    if (setup.overlays) {
        overlays_ = new CChoiceGroup("", {"None", "MB Division", "MV"}, ChoiceStyle::RadioColumn);
        overlays_->Check(0);
        layout->addWidget(overlays_);
        connect(overlays_, &CChoiceGroup::clicked, this, &CH264DecChoicePage::Changed);
    }
    layout->addStretch(1);
}

// One handler serves all the controls, so every click rereads the whole page: ticking the check
// box also refreshes on and overlay.
void CH264DecChoicePage::Changed() {
    on = choices_->Checked() == 0;
    if (check_) checked = check_->isChecked();
    // A negative index from the group becomes 0, "None", so overlay stays usable as a choice
    // number.
    if (overlays_) overlay = std::max(0, overlays_->Checked());
    SendPageMessage(this, message_);
}

CH264DecIoDlg::CH264DecIoDlg(QWidget* parent) : QWidget(parent) {
    QVBoxLayout* layout = NewPageLayout(this);
    auto* group = new QGroupBox;
    auto* box = new QVBoxLayout(group);
    out_ = new QPushButton("Out YUV...");
    ref_ = new QPushButton("In Ref YUV...");
    label_ = new QLabel("Click to set file name");
    label_->setWordWrap(true);
    box->addWidget(out_);
    box->addWidget(ref_);
    box->addWidget(label_);
    layout->addWidget(group);
    layout->addStretch(1);
    connect(out_, &QPushButton::clicked, this, &CH264DecIoDlg::OnOutYuv);
    connect(ref_, &QPushButton::clicked, this, &CH264DecIoDlg::OnInRefYuv);
}

void CH264DecIoDlg::OnOutYuv() {
    ostrel::ui::FileRequest ask;
    ask.kind = ostrel::ui::FileRequest::Save;
    ask.title = "Save the Decoded H.264 Sequence as ...";
    ask.folder = QString::fromStdString(ostrel::Settings().userDir);
    // A start picture named "clip" proposes "clip(H264Decoded).yuv".
    ask.fileName = QString::fromStdString(startName + "(H264Decoded).yuv");
    ask.filter = "Raw YUV Image Sequence (*.yuv)";
    ask.defaultSuffix = "yuv";
    const QString chosen = ostrel::ui::AskForFile(this, ask);
    // Cancelling keeps any earlier choice and sends no message.
    if (chosen.isEmpty()) return;
    // Kept as the user chose it: a lower-cased path may name another file.
    outputPath = chosen.toStdString();
    outputName = QFileInfo(chosen).fileName().toStdString();
    label_->setText(QString::fromStdString(outputName));
    // Sent last, because the dialog copies both outputPath and outputName on receipt.
    SendPageMessage(this, kMsgH264Save);
}

void CH264DecIoDlg::OnInRefYuv() {
    ostrel::ui::FileRequest ask;
    ask.kind = ostrel::ui::FileRequest::Open;
    ask.title = "Read reference YUV for SNR from ...";
    ask.folder = QString::fromStdString(ostrel::Settings().imageDir);
    ask.filter = "Raw YUV Image Sequence (*.yuv)";
    ask.defaultSuffix = "yuv";
    const QString chosen = ostrel::ui::AskForFile(this, ask);
    if (chosen.isEmpty()) return;
    referencePath = chosen.toStdString();
    // Shares the output button's message; the dialog takes over referencePath whether or not an
    // output file is set.
    SendPageMessage(this, kMsgH264Save);
}
