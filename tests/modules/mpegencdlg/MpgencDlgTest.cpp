// CMpgencDlg inside a YUV document on the offscreen platform: the pages'
// texts and the tab-enabling rules, the settings each choice makes, a run
// with its report and coded frame, a run the user stops (ffmpeg decodes
// what was written), and an encoder failure.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QPushButton>
#include <QTabBar>

#include "doc/DibDoc.h"
#include "doc/DibFrame.h"
#include "modules/video/mpegenc/dialog/MpegencRegistration.h"
#include "modules/video/mpegenc/dialog/MpgencDlg.h"
#include "modules/video/mpegenc/dialog/MpgencPages.h"
#include "platform/MessageRecorder.h"
#include "platform/Settings.h"
#include "tests/modules/mpegenc/mpegenc_test_support.h"
#include "tests/support/DocTestHost.h"
#include "tests/support/ReportBoxProbe.h"
#include "tests/support/TestSupport.h"
#include "ui/ChoiceGroup.h"
#include "ui/Dialogs.h"
#include "ui/KeyPoll.h"
#include "ui/ReportBox.h"

using namespace ostrel::test;
using ostrel::platform::Answer;
using ostrel::platform::MessageRecorder;

namespace {

class MpgencDialog : public ::testing::Test {
protected:
    // The folder string ends in a slash on purpose: SaveAs compares the picker's starting folder
    // with exactly this text.
    void SetUp() override {
        RegisterMpegencModule();
        ostrel::Settings().userDir = dir_.Path() + "/";
    }
    // Closes the document while host_ and dir_ still exist, because members are destroyed only
    // after TearDown returns. The file handler has to go as well: the one SaveAs installs captures
    // this fixture and would outlive it.
    void TearDown() override {
        CloseDocument(doc_);
        ostrel::doc::RegisterModule(ModuleSlot::MpegEncoder, nullptr);
        ostrel::ui::SetFileHandlerForTesting(nullptr);
    }

    // Writes a 176 x 144 sequence, opens it in a new document and launches the encoder on it. The
    // open is checked with EXPECT because gtest's ASSERT macros need a function returning void.
    // The cast gives null when the slot holds no dialog or one of another class.
    CMpgencDlg* Launch(int frames = 4) {
        const std::string seq = mpegenc::WriteSequence(dir_.Path(), "seq", 176, 144, frames);
        doc_ = new CDibDoc;
        EXPECT_TRUE(doc_->OnOpenDocument(seq));
        doc_->LaunchModule(ModuleSlot::MpegEncoder);
        return qobject_cast<CMpgencDlg*>(doc_->ModuleDialog(ModuleSlot::MpegEncoder));
    }

    // Installs a handler that stands in for the file picker, then clicks the File page's button.
    // The request is checked inside the handler, during the click, and path is captured by value
    // because the handler stays installed after this call returns.
    void SaveAs(CMpgencDlg* dlg, const std::string& path) {
        ostrel::ui::SetFileHandlerForTesting([this, path](const ostrel::ui::FileRequest& r) {
            EXPECT_EQ(r.kind, ostrel::ui::FileRequest::Save);
            EXPECT_EQ(r.title, "Save the Mpeg Video Stream As...");
            EXPECT_EQ(r.filter, "Mpeg File (*.mpg)");
            EXPECT_EQ(r.fileName, "seq.mpg");
            EXPECT_EQ(r.folder.toStdString(), dir_.Path() + "/");
            return QString::fromStdString(path);
        });
        dlg->FilePage()->SaveButton()->click();
    }

    // Collects the six states in tab order, so one comparison covers the whole pattern: File,
    // Rate, Gop, Motion, Format, Field/Frame.
    static std::vector<bool> TabsEnabled(CMpgencDlg* dlg) {
        std::vector<bool> e;
        for (int i = 0; i < 6; ++i) e.push_back(dlg->Tabs().IsTabEnabled(i));
        return e;
    }

    // Declared before dir_, so it is destroyed after it.
    DocHostWindow host_;
    TempDir dir_;
    CDibDoc* doc_ = nullptr;
};

// One dialog goes through the whole chain of clicks, and each block starts from the state the
// previous one left. Moving a block changes what the later checks should expect.
TEST_F(MpgencDialog, PagesDefaultsAndTheTabRules) {
    CMpgencDlg* dlg = Launch();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->windowTitle(), "Mpeg 1/2 Encoder: seq");
    QTabBar* tabs = dlg->Tabs().TabBar();
    // ASSERT, because the loop below reads tabs 0 to 5.
    ASSERT_EQ(tabs->count(), 6);
    const char* captions[] = {"File", "Rate", "Gop", "Motion", "Format", "Field/Frame"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(tabs->tabText(i), captions[i]);
    EXPECT_EQ(dlg->RatePage()->Button(6)->text(), "3.5");
    EXPECT_TRUE(dlg->RatePage()->Button(4)->isChecked());
    EXPECT_TRUE(dlg->GopPage()->Button(6)->isChecked());
    EXPECT_TRUE(dlg->MotionPage()->Button(4)->isChecked());
    // Must refer to the dialog's live settings: the checks after later clicks read s again without
    // fetching it anew, and a copy would keep showing the defaults.
    const auto& s = dlg->Settings();
    EXPECT_EQ(s.mpeg1, 1);
    EXPECT_EQ(s.N, 12);
    EXPECT_EQ(s.M, 3);
    EXPECT_EQ(s.motionRange, 15);
    EXPECT_EQ(s.bitRate, 1150000.0f);
    EXPECT_EQ(s.framePredFrameDct[0] + s.framePredFrameDct[1] + s.framePredFrameDct[2], 0);

    // Before Save as only the File tab works.
    EXPECT_EQ(TabsEnabled(dlg), (std::vector<bool>{true, false, false, false, false, false}));
    EXPECT_FALSE(dlg->ApplyButton()->isEnabled());
    EXPECT_FALSE(dlg->FilePage()->TypeChoices()->Button(1)->isEnabled());
    // Cancelling the picker changes nothing.
    ostrel::ui::SetFileHandlerForTesting([](const ostrel::ui::FileRequest&) { return QString(); });
    // The handler's null QString is what a cancelled picker returns, so no output file is set and
    // Apply must stay off.
    dlg->FilePage()->SaveButton()->click();
    EXPECT_FALSE(dlg->ApplyButton()->isEnabled());

    SaveAs(dlg, dir_.File("out.mpg"));
    EXPECT_EQ(s.outFile, dir_.File("out.mpg"));
    // An output file opens Rate, Gop and Motion. Format and Field/Frame stay shut because mpeg1 is
    // still 1.
    EXPECT_EQ(TabsEnabled(dlg), (std::vector<bool>{true, true, true, true, false, false}));
    EXPECT_TRUE(dlg->ApplyButton()->isEnabled());

    // MPEG-2, interlaced: tabs 4 and 5 and "Top field first".
    dlg->FilePage()->TypeChoices()->Button(1)->click();
    EXPECT_EQ(s.mpeg1, 0);
    // Field/Frame needs two conditions, mpeg1 at 0 and progressive at 0. Here only the first
    // holds, so tab 4 opens and tab 5 waits for the interlaced choice below.
    EXPECT_EQ(TabsEnabled(dlg), (std::vector<bool>{true, true, true, true, true, false}));
    EXPECT_FALSE(dlg->FormatPage()->TopFirstBox()->isEnabled());
    dlg->FormatPage()->Button(1)->click();
    EXPECT_EQ(s.progressive, 0);
    EXPECT_EQ(TabsEnabled(dlg), (std::vector<bool>{true, true, true, true, true, true}));
    EXPECT_TRUE(dlg->FormatPage()->TopFirstBox()->isEnabled());
    dlg->FormatPage()->TopFirstBox()->click();
    // One click takes the value to 0, so the box starts out ticked.
    EXPECT_EQ(s.topFieldFirst, 0);
    // MPEG-1 again: tabs 4 and 5 off, the source stays interlaced.
    dlg->FilePage()->TypeChoices()->Button(0)->click();
    EXPECT_EQ(TabsEnabled(dlg), (std::vector<bool>{true, true, true, true, false, false}));
    EXPECT_EQ(s.progressive, 0);

    // "I only" sets N = M = 1 and closes Motion; another choice opens it.
    dlg->GopPage()->Button(1)->click();
    EXPECT_EQ(s.N, 1);
    EXPECT_EQ(s.M, 1);
    EXPECT_FALSE(dlg->Tabs().IsTabEnabled(3));
    dlg->GopPage()->Button(4)->click();
    EXPECT_EQ(s.N, 3);
    EXPECT_EQ(s.M, 1);
    EXPECT_TRUE(dlg->Tabs().IsTabEnabled(3));

    struct RateCase {
        int button;
        float rate;
    };
    for (const RateCase& c : {RateCase{1, 128000}, RateCase{6, 3000000}, RateCase{8, 8000000}}) {
        dlg->RatePage()->Button(c.button)->click();
        // Exact comparison works here: the rates are whole numbers below 2^24 = 16777216, which a
        // float holds without rounding.
        EXPECT_EQ(s.bitRate, c.rate);
    }
    dlg->MotionPage()->Button(6)->click();
    EXPECT_EQ(s.motionRange, 31);
    dlg->MotionPage()->Button(6)->click();  // again: unchanged
    EXPECT_EQ(s.motionRange, 31);

    // Field Coding rests the frame-DCT boxes, their values stay.
    dlg->FieldFramePage()->TypeBox(1)->click();
    // Ticked before Field Coding is chosen, so that there is a value other than the default which
    // disabling the boxes could lose.
    EXPECT_EQ(s.framePredFrameDct[1], 1);
    dlg->FieldFramePage()->Button(1)->click();
    EXPECT_EQ(s.fieldPictures, 1);
    EXPECT_FALSE(dlg->FieldFramePage()->TypeBox(0)->isEnabled());
    EXPECT_EQ(s.framePredFrameDct[1], 1);
    dlg->FieldFramePage()->Button(0)->click();
    EXPECT_EQ(s.fieldPictures, 0);
    EXPECT_TRUE(dlg->FieldFramePage()->TypeBox(2)->isEnabled());
}

// ClickApply returns only when the run is over, so the report, frame title and file can be read
// straight after it.
TEST_F(MpgencDialog, ApplyShowsTheLastPictureAndItsFrame) {
    CMpgencDlg* dlg = Launch(4);
    SaveAs(dlg, dir_.File("run.mpg"));
    MessageRecorder messages;
    dlg->ClickApply();
    EXPECT_TRUE(messages.Empty()) << messages.Last();
    EXPECT_TRUE(dlg->LastRun().Done());
    const std::string report = dlg->ReportBoxText().toStdString();
    // Position 0 means the box begins with picture 4. The texts of pictures 1 to 3 were replaced,
    // not kept above it.
    EXPECT_EQ(report.find(" Compressed frame\t:  4"), 0u) << report;
    EXPECT_NE(report.find(" PSNR Y, U, V \t:  "), std::string::npos);
    // The box shows the colons of the picture's figures and counts in one column.
    const auto [left, right] = ColonColumn(dlg->ReportBox(), 0, 13);
    // The spaces and tab in the labels have to bring the colons to the same x; one pixel of
    // difference is allowed.
    EXPECT_LE(right - left, 1) << "colons from x " << left << " to " << right;
    // Frames count from 0 and the report from 1, so the fourth picture is 4 in the box and _3 in
    // the title.
    EXPECT_TRUE(doc_->StartFrame()->windowTitle().endsWith("_3 (coded)")) << doc_->StartFrame()->windowTitle().toStdString();
    EXPECT_TRUE(dlg->ApplyButton()->isEnabled());
    // A loose lower bound showing that a stream was written; the next test checks that such output
    // decodes.
    EXPECT_GT(ReadBytes(dir_.File("run.mpg")).size(), 100u);
}

// Six frames leave pictures uncoded when the key is noticed, and type button 1 makes this an
// MPEG-2 stream.
TEST_F(MpgencDialog, AKeyAnsweredNoStopsWithADecodableStream) {
    OSTREL_NEEDS_TOOL(ToolAvailable("ffmpeg"), "ffmpeg");
    CMpgencDlg* dlg = Launch(6);
    SaveAs(dlg, dir_.File("stop.mpg"));
    dlg->FilePage()->TypeChoices()->Button(1)->click();
    MessageRecorder messages;
    // Both the answer and the key press must be in place before ClickApply, which does not return
    // until the run has stopped.
    messages.QueueAnswer(Answer::No);
    ostrel::ui::InjectKeyPressForTesting(1);
    dlg->ClickApply();
    // Exactly one question: after No the run ends without asking again.
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Last(), "Encoding interrupted by User\nContinue encoding this sequence?");
    EXPECT_TRUE(dlg->LastRun().figures.stoppedByUser);
    // With -v error ffmpeg prints nothing but errors, and the null output discards the decoded
    // pictures. The status alone is not enough, as ffmpeg can exit with 0 after reporting damaged
    // data, so the output must be empty too.
    const auto r = RunCommand("ffmpeg -nostdin -v error -threads 1 -i " + Quote(dir_.File("stop.mpg")) + " -map 0:v:0 -f null -");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "");
}

// Save as accepts a path in a folder that does not exist, and the failure comes up only when Apply
// runs. It must give one message and leave Apply enabled for another try.
TEST_F(MpgencDialog, AnEncoderFailureEndsApplyAfterItsMessage) {
    CMpgencDlg* dlg = Launch(2);
    SaveAs(dlg, dir_.Path() + "/missing/folder/out.mpg");
    MessageRecorder messages;
    dlg->ClickApply();
    EXPECT_EQ(messages.Count(), 1u);
    EXPECT_EQ(dlg->LastRun().status, ostrel::RunStatus::Failed);
    EXPECT_TRUE(dlg->ApplyButton()->isEnabled());
}

}  // namespace
