#include "modules/video/mpegdec/dialog/MpgdecDlg.h"

#include <QPushButton>

#include "doc/DibDoc.h"
#include "modules/common/dialog/ModuleRunDisplay.h"
#include "modules/video/mpegdec/dialog/MpgdecPages.h"
#include "ui/KeyPoll.h"
#include "ui/PageMessages.h"

CMpgdecDlg::CMpgdecDlg(QWidget* parent) : CModuleDialog(parent, "Mpeg 1/2 Decoder: ") {}

void CMpgdecDlg::OnInitDialog() {
    options_ = ostrel::mpegdec::MpgdecOptions{};
    SetGroupTitle("Set Mpeg Decoding Parameters");
    operation_ = new CMpgdecOperationDlg;
    display_ = new CMpgdecDisplayDlg;
    video_ = new CMpgdecVideoDlg;
    channel_ = new CMpgdecChannelDlg(*this);
    save_ = new CMpgdecSaveDlg(*this);
    AddPage(operation_, "Operation");
    AddPage(display_, "Display");
    AddPage(video_, "Video");
    AddPage(channel_, "Wireless Channel");
    AddPage(save_, "Save...");
}

void CMpgdecDlg::OnAppMessage(int message) {
    switch (message) {
        case kMsgMpgdecOperation: options_.outputMode = operation_->value; break;
        case kMsgMpgdecVideo:
            options_.frameByFrame = video_->frameByFrame;
            options_.loops = video_->loops;
            break;
        case kMsgMpgdecDisplay:
            options_.colourDisplay = display_->colour;
            options_.vectorOverlay = display_->overlay;
            options_.noBFrames = display_->noBFrames;
            break;
        default: break;
    }
}

void CMpgdecDlg::OnMpgdecApply() {
    if (!m_pDoc || !m_pDoc->StartImage()) return;
    CDibDoc& doc = *m_pDoc;
    // The save request is consumed by this run.
    const bool saving = save_->request != 0;
    options_.saveRequest = save_->request;
    if (save_->request) {
        save_->request = 0;
        options_.saveFile = save_->fileName;
    }
    ostrel::ui::CKeyPoll keys;
    ostrel::mpegdec::MpgdecHooks hooks;
    hooks.showReport = [this](const std::string& report) { ShowReport(QString::fromStdString(report)); };
    hooks.showFrame = [&doc](const std::string& info, const std::string& label) {
        doc.DisplayDecodedFrame(1, QString::fromStdString(info), QString::fromStdString(label));
    };
    hooks.keyPressed = [&keys] { return keys.TakeKeyPress(); };
    lastRun_ = ostrel::RunWithWaitCursor(
        [&] { return ostrel::mpegdec::MpgdecApply(*doc.StartImage(), options_, hooks); });
    options_.saveRequest = 0;
    // A run that saved nothing (its file refused or not creatable, its
    // stream missing or not read to its end, the save not completed) leaves
    // the choice of another file open; a saved sequence stays chosen.
    if (saving && !lastRun_.figures.saved) save_->SaveButton()->setEnabled(true);
    // The frames are in the start window already: the record adds the
    // report only (no result windows).
    ostrel::ShowModuleRun(this, nullptr, lastRun_);
}
