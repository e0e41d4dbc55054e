/*
 * Runs the video player from its dialog, playing the document's sequence to its end within one
 * button press. OnInitDialog builds a single page with a label and renames the apply button.
 * OnApply then ties the document, the key poll and the report field to the player through
 * VplayHooks, and VplayApply calls these hooks back frame by frame, so OnApply returns only when
 * playing has stopped.
 */
#include "modules/video/vplay/dialog/VplayDlg.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include "doc/DibDoc.h"
#include "modules/common/dialog/ModuleRunDisplay.h"
#include "modules/video/vplay/VplayApply.h"
#include "platform/MessageBox.h"
#include "ui/KeyPoll.h"

CVplayDlg::CVplayDlg(QWidget* parent) : CModuleDialog(parent, "Video Player: ") {}

void CVplayDlg::OnInitDialog() {
    // No pages: the group shows the one label, without a tab.
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    label_ = new QLabel("Video player does not require parameters");
    label_->setWordWrap(true);
    layout->addWidget(label_);
    layout->addStretch(1);
    AddPage(page, QString());
    Tabs().TabBar()->hide();
    ApplyButton()->setText("Play");
}

void CVplayDlg::OnApply() {
    using ostrel::vplay::VplayApply;
    using ostrel::vplay::VplaySource;
    // Without a document or a start picture the press does nothing; the code below dereferences
    // both unchecked.
    if (!m_pDoc || !m_pDoc->StartImage()) return;
    CDibDoc& doc = *m_pDoc;
    // The hooks capture keys and doc by reference, which holds because VplayApply calls them only
    // before it returns, while both are still in scope.
    ostrel::ui::CKeyPoll keys;
    ostrel::vplay::VplayHooks hooks;
    hooks.loadNextFrame = [&doc] { return doc.LoadNextSeqFrame() != 0; };
    hooks.display = [&doc](bool yuv, const std::string& info, const std::string& suffix) {
        if (yuv)
            doc.DisplayDecodedFrame(1, QString::fromStdString(info), QString::fromStdString(suffix));
        else
            doc.DisplaySeqResults(false, false, false, QString(), QString(), QString());
    };
    hooks.showReport = [this](const std::string& report) { ShowReport(QString::fromStdString(report)); };
    hooks.keyPressed = [&keys] { return keys.TakeKeyPress(); };
    if (doc.DocType() == kDocYuv) {
        ostrel::ShowModuleRun(this, m_pDoc, VplayApply(*doc.StartImage(), VplaySource::Yuv, hooks));
    } else if (doc.DocType() == kDocBmpSequence) {
        // After a reset the stepping starts at frame 1.
        if (doc.frameCounter == 0) doc.LoadNextSeqFrame();
        ostrel::ShowModuleRun(this, m_pDoc, VplayApply(*doc.StartImage(), VplaySource::Bmp, hooks));
    } else {
        ostrel::platform::ShowMessage("OnVplayApply - Illegal sequence format. This error should never happen");
    }
    SetReport(Report());
}
