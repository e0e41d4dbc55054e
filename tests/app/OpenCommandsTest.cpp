// The open command the user chose decides the document type: a stream
// named .vob opens through Open Mpeg Stream, a file no command takes is
// refused with the extensions that are taken, and the recently-used list
// reopens a file as the type it was opened as, also in the next session.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QSettings>
#include <functional>

#include "app/MainFrame.h"
#include "app/ModuleRegistration.h"
#include "app/OstrelApp.h"
#include "doc/DibDoc.h"
#include "doc/ModuleSlots.h"
#include "imaging/Dib.h"
#include "imaging/StreamOpeners.h"
#include "platform/MessageRecorder.h"
#include "platform/Settings.h"
#include "tests/modules/mpegdec/mpegdec_test_support.h"
#include "tests/support/BmpFixture.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TiffFixture.h"
#include "tests/support/YuvHeaderFixture.h"
#include "ui/Dialogs.h"

using namespace ostrel::test;
using ostrel::platform::MessageRecorder;

namespace {

class OpenCommands : public ::testing::Test {
protected:
    void SetUp() override {
        QtApp();
        QFile::remove(ProfileFile());
        ostrel::Settings() = {};
        QSettings profile(QSettings::NativeFormat, QSettings::UserScope, "Norvane", "Ostrel");
        for (const char* key : {"imageDir", "tableDir", "codebookDir", "userDir"})
            profile.setValue(QString("Settings/") + key, QString::fromStdString(dir_.Path() + "/"));
        profile.sync();
        RegisterModules();

        BmpSpec spec;
        spec.width = 4;
        spec.height = 2;
        WriteBytes(dir_.File("picture.dib"), MakeBmp(spec));
        WriteBytes(dir_.File("picture.mpg"), MakeBmp(spec));
        GreyTiff tiff;
        tiff.width = 2;
        tiff.length = 2;
        tiff.rowsPerStrip = 2;
        tiff.data = {10, 20, 30, 40};
        WriteBytes(dir_.File("scan.dat"), MakeTiff(tiff));
        // An MPEG-2 program stream, as a DVD's .vob holds it.
        const std::vector<uint8_t> stream = mpegdec::WrapSystem(mpegdec::TinyMpeg2Stream({{'I', 3}, {'P', 3}}), true);
        WriteBytes(dir_.File("clip.vob"), stream);
        WriteText(dir_.File("clip.hdr"), YuvHeaderText(16, 16, 1, 2, 1));
    }
    void TearDown() override {
        ostrel::ui::SetFileHandlerForTesting(nullptr);
        SetMpegFirstPictureLoader(nullptr);
        SetH264FirstFrameOpener(nullptr);
    }
    // Runs an open command whose file dialog answers `file`.
    static void Choose(COstrelApp& app, void (COstrelApp::*command)(), const std::string& file) {
        ostrel::ui::SetFileHandlerForTesting(
            [file](const ostrel::ui::FileRequest&) { return QString::fromStdString(file); });
        (app.*command)();
        ostrel::ui::SetFileHandlerForTesting(nullptr);
    }
    TempDir dir_;
};

}  // namespace

TEST_F(OpenCommands, TheCommandDecidesTheTypeAndTheFileItsBytes) {
    using App = COstrelApp;
    struct Case {
        void (App::*command)();  // null: by the file's name, as the recent list did
        const char* file;
        int type;             // the document's type, or 0: refused with `message`
        const char* message;  // the one message, from its start
    };
    const Case cases[] = {
        {&App::OnFileOpenMpeg, "clip.vob", kDocMpeg, nullptr},
        {&App::OnFileOpenImage, "picture.dib", kDocStill, nullptr},
        {&App::OnFileOpenImage, "scan.dat", kDocStill, nullptr},
        {&App::OnFileOpenImage, "clip.hdr", 0,
         "Sorry, clip.hdr cannot be opened as an image.\r\nImages are Bitmap (.bmp) and Tiff (.tif, .tiff) files."},
        {&App::OnFileOpenImage, "clip.vob", 0, "Sorry, clip.vob cannot be opened as an image."},
        {&App::OnFileOpenSequence, "clip.hdr", 0,
         "Sorry, clip.hdr cannot be opened as an image sequence.\r\n"
         "Sequences are raw YUV (.yuv), raw Y (.y) and Bmp sequence (.seq) files."},
        // The stream openers check the first bytes, whatever the name.
        {&App::OnFileOpenH264, "clip.vob", 0, "Selected file is not an H.264 file"},
        {&App::OnFileOpenMpeg, "picture.mpg", 0, "Selected file is not an MPEG file"},
        {nullptr, "clip.vob", 0,
         "Sorry, clip.vob cannot be opened.\r\n"
         "The file types opened are .bmp, .tif, .tiff, .yuv, .y, .seq, .mpg, .m1v, .m2v and .264."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        COstrelApp app;  // no document open before
        MessageRecorder messages;
        const std::string path = dir_.File(c.file);
        if (c.command) Choose(app, c.command, path);
        else app.OpenDocumentFile(QString::fromStdString(path));
        if (c.type) {
            ASSERT_EQ(app.Documents().size(), 1u) << messages.Last();
            EXPECT_EQ(app.Documents()[0]->DocType(), c.type);
            EXPECT_TRUE(app.Documents()[0]->StartImage()->IsValid());
            EXPECT_TRUE(messages.Empty()) << messages.Last();
        } else {
            EXPECT_TRUE(app.Documents().empty());
            ASSERT_EQ(messages.Count(), 1u) << messages.Last();
            EXPECT_EQ(messages.Last().rfind(c.message, 0), 0u) << messages.Last();
        }
        app.CloseAllDocuments();
    }
}

TEST_F(OpenCommands, TheRecentListReopensAFileAsItWasOpened) {
    const QString vob = QString::fromStdString(dir_.File("clip.vob"));
    const QString dat = QString::fromStdString(dir_.File("scan.dat"));
    auto reopen = [](COstrelApp& app, const QString& path) {
        // The File menu's entry, as the user picks it.
        for (QAction* action : app.MainFrame()->findChildren<QAction*>())
            if (action->text().endsWith(" " + path)) {
                action->trigger();
                return;
            }
        ADD_FAILURE() << "no recent-file entry for " << path.toStdString();
    };
    MessageRecorder messages;
    {
        COstrelApp app;
        ASSERT_TRUE(app.InitInstance());
        Choose(app, &COstrelApp::OnFileOpenMpeg, vob.toStdString());
        Choose(app, &COstrelApp::OnFileOpenImage, dat.toStdString());
        app.CloseAllDocuments();
        reopen(app, vob);
        ASSERT_EQ(app.Documents().size(), 1u) << messages.Last();
        EXPECT_EQ(app.Documents()[0]->DocType(), kDocMpeg);
        app.CloseAllDocuments();
        app.ExitInstance();
    }
    COstrelApp next;  // the next session reads the list and its types from the profile
    ASSERT_TRUE(next.InitInstance());
    EXPECT_EQ(next.RecentFiles(), (QStringList{vob, dat}));
    reopen(next, dat);
    reopen(next, vob);
    ASSERT_EQ(next.Documents().size(), 2u) << messages.Last();
    EXPECT_EQ(next.Documents()[0]->DocType(), kDocStill);
    EXPECT_EQ(next.Documents()[1]->DocType(), kDocMpeg);
    EXPECT_TRUE(messages.Empty()) << messages.Last();
    next.CloseAllDocuments();
    next.ExitInstance();
}
