// CVplayDlg in a document on the offscreen platform: its texts, the report
// after playing a raw sequence, the BMP numbering on the sample sequence,
// and a key press during play.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "doc/DibDoc.h"
#include "doc/DibFrame.h"
#include "modules/video/vplay/VplayApply.h"
#include "modules/video/vplay/dialog/VplayDlg.h"
#include "modules/video/vplay/dialog/VplayRegistration.h"
#include "platform/MessageRecorder.h"
#include "tests/modules/me/MeSequences.h"
#include "tests/support/DocTestHost.h"
#include "ui/KeyPoll.h"

using namespace ostrel::test;

namespace {

// Registers the player for one test and takes it out again afterwards, since the registration
// outlasts the fixture object.
class VplayDialog : public ::testing::Test {
protected:
    void SetUp() override { RegisterVplayModule(); }
    // Runs before the fixture's members are destroyed, so the document is closed while its host
    // window and its temporary folder still exist.
    void TearDown() override {
        CloseDocument(doc_);
        ostrel::doc::RegisterModule(ModuleSlot::VideoPlayer, nullptr);
    }
    // Opens the file and returns the player's dialog, or null if the slot holds no CVplayDlg. It
    // uses EXPECT because ASSERT can't stand in a function that returns a value, so the pointer is
    // for the caller to check. TearDown closes the document in doc_, and a second call in one test
    // would lose the first document.
    CVplayDlg* Launch(const std::string& path) {
        doc_ = new CDibDoc;
        EXPECT_TRUE(doc_->OnOpenDocument(path));
        EXPECT_TRUE(doc_->IsModuleEnabled(ModuleSlot::VideoPlayer));
        doc_->LaunchModule(ModuleSlot::VideoPlayer);
        return qobject_cast<CVplayDlg*>(doc_->ModuleDialog(ModuleSlot::VideoPlayer));
    }
    DocHostWindow host_;
    TempDir dir_;
    CDibDoc* doc_ = nullptr;
};

}  // namespace

TEST_F(VplayDialog, PlaysAYuvSequenceAndKeepsTheLastFramesLines) {
    CVplayDlg* dlg = Launch(WriteMovingYuv(dir_, "play", 64, 48, 5));
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->windowTitle(), "Video Player: play");
    EXPECT_EQ(dlg->Label()->text(), "Video player does not require parameters");
    EXPECT_EQ(dlg->ApplyButton()->text(), "Play");
    ostrel::platform::MessageRecorder messages;
    dlg->ClickApply();
    EXPECT_TRUE(messages.Empty());
    // The whole text is compared, which shows that each frame's lines replace those of the frame
    // before it and don't pile up.
    EXPECT_EQ(dlg->Report(), "  Frame dimensions\t : 48x64\r\n  Sequence length\t : 5 frames\r\n"
                             "  Frame number     \t : 5\r\n");
    // The window title is the file's base name, an underscore and the suffix of the last frame
    // shown.
    EXPECT_EQ(doc_->StartFrame()->windowTitle(), "play_5");
}

TEST_F(VplayDialog, BmpSequenceNumbersFramesFromTheStartPicture) {
    CVplayDlg* dlg = Launch(SourceDir() + "/data/samples/walk.seq");
    ASSERT_NE(dlg, nullptr);
    ostrel::platform::MessageRecorder messages;
    // indexOf gives -1 when the text isn't found, so the check accepts the lines anywhere in the
    // report. The length is "Unknown" here, unlike in a raw sequence, where the report states the
    // number of frames.
    dlg->ClickApply();
    // Frames 2..6 shown as 1..5; the step that finds no walk7 shows 6 and ends.
    EXPECT_NE(dlg->Report().indexOf("  Sequence length\t : Unknown\r\n  Frame number     \t : 6\r\n"), -1);
    // The counter has to be back at 0 for the second play below to number its frames as the first
    // did.
    EXPECT_EQ(doc_->frameCounter, 0);
    EXPECT_TRUE(messages.Empty());
    // After the reset the next play starts at frame 1 again and shows 6.
    dlg->ClickApply();
    EXPECT_NE(dlg->Report().indexOf("Frame number     \t : 6\r\n"), -1);
}

TEST_F(VplayDialog, InjectedKeyAnsweredNoEndsThePlay) {
    CVplayDlg* dlg = Launch(WriteMovingYuv(dir_, "key", 32, 32, 8));
    ostrel::platform::MessageRecorder messages;
    // The answer and the key are both set up before the click, because the play runs to its end
    // inside ClickApply and leaves no moment to add them later.
    messages.QueueAnswer(ostrel::platform::Answer::No);
    ostrel::ui::InjectKeyPressForTesting(1);
    dlg->ClickApply();
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Video player interrupted by User\nContinue playing this video?"});
    // The key is met at frame 1, so No ends the play there although the sequence has 8 frames.
    EXPECT_NE(dlg->Report().indexOf("Frame number     \t : 1\r\n"), -1);
}
