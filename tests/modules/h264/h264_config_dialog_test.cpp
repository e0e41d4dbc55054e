// "H264 Codec Configuration" on the offscreen platform: the profile's
// paths shown, Browse, the four questions in their order, and the profile
// written only when every question is passed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

#include "modules/video/h264/dialog/H264CodecFiles.h"
#include "modules/video/h264/dialog/H264ConfigDlg.h"
#include "platform/MessageRecorder.h"
#include "platform/Settings.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"
#include "ui/Dialogs.h"

using namespace ostrel::h264;
using ostrel::platform::Answer;
using ostrel::platform::MessageRecorder;
using ostrel::test::TempDir;

namespace {

// Drives the codec path dialog against a temporary program folder and checks what it shows, asks
// and stores. The fixture makes two of the four paths exist and two name nothing, so the questions
// a recorder catches can be compared with this table. One test takes accept() through a refusal,
// two Yes answers and a link that cannot be resolved. The other puts a handler in place of the
// file chooser and follows Browse and AskCodecPath. Both write to the process-wide settings, which
// the fixture saves first and puts back afterwards.
const char* const kQuestions[4] = {
    "Decoder Executable does not appear to be a valid file. Continue?",
    "Decoder Configuration Template does not appear to be a valid file. Continue?",
    "Encoder Executable does not appear to be a valid file. Continue?",
    "Encoder Configuration Template does not appear to be a valid file. Continue?",
};

class H264ConfigDialog : public ::testing::Test {
protected:
    void SetUp() override {
        ostrel::test::QtApp();
        // Copied before the first write below, so TearDown can restore the whole profile in
        // memory.
        saved_ = ostrel::Settings();
        SetProgramDirForTesting(dir_.Path());
        ostrel::test::WriteText(dir_.File("ldecod84"), "");
        ostrel::test::WriteText(dir_.File("my.cft"), "");
        // An empty entry is shown as the program folder's own file, but stays empty in the profile
        // until an accept() goes through.
        ostrel::Settings().h264DecExePath.clear();                   // default: exists
        ostrel::Settings().h264DecCftPath = dir_.File("gone.cft");   // names nothing
        ostrel::Settings().h264EncExePath.clear();                   // default lencod84: missing
        ostrel::Settings().h264EncCftPath = dir_.File("my.cft");
    }
    // The handler holds references to a test's locals, so it must be gone before another test can
    // open a file chooser.
    void TearDown() override {
        ostrel::ui::SetFileHandlerForTesting(nullptr);
        SetProgramDirForTesting("");
        ostrel::Settings() = saved_;
    }
    TempDir dir_;
    ostrel::UserSettings saved_;
};

TEST_F(H264ConfigDialog, ShowsTheProfileAndAsksAboutEachMissingPathInOrder) {
    CH264ConfigDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), "H264 Codec Configuration");
    EXPECT_EQ(dlg.Edit(CH264ConfigDlg::DecoderExe)->text().toStdString(), dir_.File("ldecod84"));
    EXPECT_EQ(dlg.Edit(CH264ConfigDlg::DecoderCft)->text().toStdString(), dir_.File("gone.cft"));
    EXPECT_EQ(dlg.Edit(CH264ConfigDlg::EncoderExe)->text().toStdString(), dir_.File("lencod84"));
    EXPECT_EQ(dlg.Edit(CH264ConfigDlg::EncoderCft)->text().toStdString(), dir_.File("my.cft"));
    if (const char* shots = std::getenv("OSTREL_SHOT_DIR")) {
        dlg.show();
        dlg.grab().save(QString(shots) + "/h264-codec-configuration.png");
    }

    {  // No keeps the dialog open and skips the remaining checks.
        MessageRecorder messages;
        // One answer is enough: the decoder program exists, so the first question is
        // kQuestions[1], and No stops before the missing encoder program is reached.
        messages.QueueAnswer(Answer::No);
        dlg.accept();
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{kQuestions[1]});
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
        // The box shows the default path, yet the profile still holds the empty string, so a
        // refused accept() stores nothing even for a path that passed.
        EXPECT_EQ(ostrel::Settings().h264DecExePath, "");
    }
    {  // Yes to both: all four paths go to the profile as shown.
        MessageRecorder messages;
        messages.QueueAnswer(Answer::Yes);
        messages.QueueAnswer(Answer::Yes);
        dlg.Edit(CH264ConfigDlg::EncoderCft)->setText(QString::fromStdString(dir_.Path()));  // a folder passes
        dlg.accept();
        EXPECT_EQ(messages.Texts(), (std::vector<std::string>{kQuestions[1], kQuestions[2]}));
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
    EXPECT_EQ(ostrel::Settings().h264DecExePath, dir_.File("ldecod84"));
    EXPECT_EQ(ostrel::Settings().h264DecCftPath, dir_.File("gone.cft"));
    EXPECT_EQ(ostrel::Settings().h264EncExePath, dir_.File("lencod84"));
    EXPECT_EQ(ostrel::Settings().h264EncCftPath, dir_.Path());
    // A separate QSettings object reads the stored values, which shows that accept() wrote them
    // out and did not only change Settings() in memory.
    QSettings profile(QSettings::NativeFormat, QSettings::UserScope, "Norvane", "Ostrel");
    EXPECT_EQ(profile.value("Settings/H264DecCftPath").toString().toStdString(), dir_.File("gone.cft"));
    EXPECT_EQ(profile.value("Settings/H264EncCftPath").toString().toStdString(), dir_.Path());
    {  // A file that is there but cannot be examined (a loop of links; a
       // folder on the way that may not be searched) is not questioned.
        const std::string loop = dir_.File("loop");
        // The link's target is its own name, so following it fails with ELOOP and not with "no
        // such file".
        ASSERT_EQ(symlink("loop", loop.c_str()), 0);
        MessageRecorder messages;
        dlg.Edit(CH264ConfigDlg::DecoderCft)->setText(QString::fromStdString(loop));
        dlg.Edit(CH264ConfigDlg::EncoderExe)->setText(QString::fromStdString(loop));
        dlg.accept();
        EXPECT_TRUE(messages.Texts().empty());
        EXPECT_EQ(ostrel::Settings().h264DecCftPath, loop);
    }
}

TEST_F(H264ConfigDialog, BrowsePresetsTheBoxAndTakesTheChoice) {
    CH264ConfigDlg dlg;
    std::vector<ostrel::ui::FileRequest> asked;
    // The handler captures this by reference, so a later assignment changes the next choice
    // without installing a new handler.
    QString answer = QString::fromStdString(dir_.File("my.cft"));
    ostrel::ui::SetFileHandlerForTesting([&](const ostrel::ui::FileRequest& r) {
        asked.push_back(r);
        return answer;
    });
    dlg.findChild<QPushButton*>("decoderCftBrowse")->click();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, ostrel::ui::FileRequest::Open);
    // The box's text is split into folder and name even though no such file exists.
    EXPECT_EQ(asked[0].fileName, "gone.cft");
    EXPECT_EQ(asked[0].folder.toStdString(), dir_.Path());
    EXPECT_TRUE(asked[0].filter.startsWith("Configuration Template Files (*.cft)"));
    EXPECT_EQ(dlg.Edit(CH264ConfigDlg::DecoderCft)->text(), answer);

    answer.clear();  // cancelled: the box keeps its text
    dlg.findChild<QPushButton*>("encoderExeBrowse")->click();
    EXPECT_TRUE(asked.back().filter.startsWith("Executable Files (*)"));
    EXPECT_EQ(dlg.Edit(CH264ConfigDlg::EncoderExe)->text().toStdString(), dir_.File("lencod84"));

    // The path to run with: asked for when the profile's names nothing.
    answer = QString::fromStdString(dir_.File("ldecod84"));
    // The profile still names the missing lencod84, so the chooser is asked, and the choice is
    // stored at once without accept().
    EXPECT_EQ(AskCodecPath(&dlg, Codec::Encoder, CodecFileKind::Executable), dir_.File("ldecod84"));
    EXPECT_EQ(asked.back().fileName, "lencod84");
    EXPECT_EQ(ostrel::Settings().h264EncExePath, dir_.File("ldecod84"));
}

}  // namespace
