/*
 * Collects the encoder parameters from six pages and starts the run with them. A click stores a
 * value in its page and sends a message; OnAppMessage then reads that page, translates the value
 * and puts it into settings_, the state that Apply uses. Because pages report only clicks,
 * OnInitDialog must give settings_ the same defaults that the pages show. OnSaveAs has to succeed
 * before Apply is enabled, and which tabs are open afterwards depends on the settings.
 */
#include "modules/video/mpegenc/dialog/MpgencDlg.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QPushButton>
#include <cstdio>

#include "doc/DibDoc.h"
#include "imaging/Dib.h"
#include "modules/common/dialog/ModuleRunDisplay.h"
#include "modules/video/mpegenc/dialog/MpgencPages.h"
#include "platform/MessageBox.h"
#include "platform/Settings.h"
#include "ui/ChoiceGroup.h"
#include "ui/Dialogs.h"
#include "ui/KeyPoll.h"
#include "ui/PageMessages.h"

namespace {

// Page value (from 1) -> setting.
constexpr float kRates[] = {128000, 384000, 768000, 1150000, 2000000, 3000000 /* the "3.5" button */, 5000000, 8000000};
// N and M are read as a pair at the same index: button 5, "IBBPBB", gives N = 6 and M = 3.
constexpr int kGopN[] = {1, 3, 12, 3, 6, 12};
constexpr int kGopM[] = {1, 3, 1, 1, 3, 3};
constexpr int kMotion[] = {1, 5, 10, 15, 20, 31};

}  // namespace

CMpgencDlg::CMpgencDlg(QWidget* parent) : CModuleDialog(parent, "Mpeg 1/2 Encoder: ") {}

void CMpgencDlg::OnInitDialog() {
    // Starts from fresh settings, so outFile is reset too. The rate, GOP and motion values below
    // equal buttons 4, 6 and 4, the initial choices passed to those pages.
    settings_ = ostrel::mpegenc::MpegEncoderSettings{};
    settings_.mpeg1 = 1;
    settings_.M = 3;
    settings_.N = 12;
    settings_.motionRange = 15;
    settings_.bitRate = 1150000.0f;
    settings_.progressive = 1;
    settings_.topFieldFirst = 1;
    settings_.fieldPictures = 0;
    settings_.framePredFrameDct[0] = settings_.framePredFrameDct[1] = settings_.framePredFrameDct[2] = 0;
    SetGroupTitle("Set Mpeg Encoding Parameters");
    file_ = new CMpgencFileDlg;
    rate_ = new CMpgencChoicePage("Set Bit Rate (Mbit/sec)",
                                  {"0.128", "0.384", "0.768", "1.15", "2.0", "3.5", "5.0", "8.0"}, kMsgMpgencRate, 4);
    gop_ = new CMpgencChoicePage("Set GOP Structure", {"I only", "IBB", "I 11(P)", "IPP", "IBBPBB", "IBB3(PBB)"},
                                 kMsgMpgencGop, 6);
    motion_ = new CMpgencChoicePage("Set Maximum Motion", {"1", "5", "10", "15", "20", "31"}, kMsgMpgencMotion, 4);
    format_ = new CMpgencFormatDlg;
    fieldFrame_ = new CMpgencFieldFrameDlg;
    // The pages must be added in the order of the kMpgencTab constants, because tabs are enabled
    // and disabled by those numbers.
    AddPage(file_, "File");
    AddPage(rate_, "Rate");
    AddPage(gop_, "Gop");
    AddPage(motion_, "Motion");
    AddPage(format_, "Format");
    AddPage(fieldFrame_, "Field/Frame");
    for (int tab = kMpgencTabRate; tab <= kMpgencTabFieldFrame; ++tab) Tabs().EnableTab(tab, false);
    EnableApply(false);
}

// MPEG-1 closes both tabs, progressive MPEG-2 opens Format only, and interlaced MPEG-2 opens both.
// Call this after each change to mpeg1 or progressive; it touches only the tabs, not the stored
// settings.
void CMpgencDlg::EnableFormatTabs() {
    Tabs().EnableTab(kMpgencTabFormat, !settings_.mpeg1);
    Tabs().EnableTab(kMpgencTabFieldFrame, !settings_.mpeg1 && !settings_.progressive);
}

void CMpgencDlg::OnSaveAs() {
    // Without a document or start picture the name is empty and the suggestion is just ".mpg".
    const std::string name = m_pDoc && m_pDoc->StartImage() ? m_pDoc->StartImage()->name : std::string();
    ostrel::ui::FileRequest ask;
    ask.kind = ostrel::ui::FileRequest::Save;
    ask.title = "Save the Mpeg Video Stream As...";
    ask.folder = QString::fromStdString(ostrel::Settings().userDir);
    ask.fileName = QString::fromStdString(name + ".mpg");
    ask.filter = "Mpeg File (*.mpg)";
    ask.defaultSuffix = "mpg";
    const QString chosen = ostrel::ui::AskForFile(this, ask);
    // Cancelling changes nothing: a name chosen earlier stays in force, and so do the tabs.
    if (chosen.isEmpty()) return;
    settings_.outFile = chosen.toStdString();
    file_->TypeChoices()->SetEnabled(true);
    for (int tab = kMpgencTabRate; tab <= kMpgencTabMotion; ++tab) Tabs().EnableTab(tab, true);
    // "I only" leaves nothing to search.
    if (settings_.N == 1 && settings_.M == 1) Tabs().EnableTab(kMpgencTabMotion, false);
    EnableFormatTabs();
    EnableApply(true);
}

void CMpgencDlg::OnAppMessage(int message) {
    switch (message) {
        case kMsgMpgencSaveAs: OnSaveAs(); break;
        case kMsgMpgencMpegType:
            settings_.mpeg1 = file_->value;
            EnableFormatTabs();
            break;
        // Page values count from 1: the initial value 4 reads kRates[3], which is 1150000.
        case kMsgMpgencRate: settings_.bitRate = kRates[rate_->value - 1]; break;
        case kMsgMpgencGop:
            Tabs().EnableTab(kMpgencTabMotion, gop_->value != 1);
            settings_.N = kGopN[gop_->value - 1];
            settings_.M = kGopM[gop_->value - 1];
            break;
        case kMsgMpgencMotion: settings_.motionRange = kMotion[motion_->value - 1]; break;
        case kMsgMpgencVideoSource:
            settings_.progressive = format_->progressive;
            EnableFormatTabs();
            // Field order can be chosen only for interlaced video. Disabling the box keeps its
            // check mark and topFieldFirst.
            format_->TopFirstBox()->setEnabled(!settings_.progressive);
            break;
        case kMsgMpgencFieldOrder: settings_.topFieldFirst = format_->topFieldFirst; break;
        // The coding choice and the three boxes share this message, so all four values are copied
        // whichever was clicked.
        case kMsgMpgencFieldFrame:
            settings_.fieldPictures = fieldFrame_->fieldCoding;
            for (int k = 0; k < 3; ++k) settings_.framePredFrameDct[k] = fieldFrame_->frameDct[k];
            break;
        default: break;
    }
}

void CMpgencDlg::ShowDecodingInfo(const std::string& text) { ShowReport(QString::fromStdString(text)); }

void CMpgencDlg::ShowCodedFrame(const std::string& info, const std::string& suffix) {
    if (m_pDoc) m_pDoc->DisplayDecodedFrame(1, QString::fromStdString(info), QString::fromStdString(suffix));
}

void CMpgencDlg::OnMpgencApply() {
    // The same conditions are tested again here, so a call without a document, picture or file
    // name does nothing.
    if (!m_pDoc || !m_pDoc->StartImage() || settings_.outFile.empty()) return;
    CDibDoc& doc = *m_pDoc;
    ostrel::ui::CKeyPoll keys;
    ostrel::mpegenc::MpgencHooks hooks;
    hooks.showReport = [this](const std::string& text) { ShowDecodingInfo(text); };
    hooks.showFrame = [this](const std::string& info, const std::string& suffix) { ShowCodedFrame(info, suffix); };
    // keys is captured by reference and must outlive the run, which ends before this function
    // returns.
    hooks.keyPressed = [&keys] { return keys.TakeKeyPress(); };
    // The run reads its own copy, so a change to settings_ while it is going cannot mix two sets
    // of parameters.
    const ostrel::mpegenc::MpegEncoderSettings copy = settings_;
    lastRun_ = ostrel::RunWithWaitCursor(
        [&] { return ostrel::mpegenc::MpgencApply(*doc.StartImage(), copy, hooks); });
    // The frames are in the start window already: the record adds the
    // report only.
    ostrel::ShowModuleRun(this, nullptr, lastRun_);
}
