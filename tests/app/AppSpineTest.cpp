// The application on the offscreen platform: start-up, profile,
// Preferences, open commands and the menus' enable rules.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QMdiArea>
#include <QSettings>

#include "app/Commands.h"
#include "app/MainFrame.h"
#include "app/OstrelApp.h"
#include "app/PreferencesDlg.h"
#include "doc/DibDoc.h"
#include "doc/DocRegistry.h"
#include "imaging/Dib.h"
#include "platform/MessageRecorder.h"
#include "platform/Settings.h"
#include "tests/support/BmpFixture.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"
#include "ui/Dialogs.h"
#include "ui/ModuleDialog.h"

#ifdef OSTREL_HAVE_ABOUT
#include <QPointer>
#include <QTest>

#include "app/about/WelcomeDlg.h"
#endif

using namespace ostrel::test;
using ostrel::platform::MessageRecorder;

namespace {
// Drives the application object, and in one test the Preferences dialog alone, with no user
// present, and checks what gets asked, opened, enabled and stored. Handlers answer in place of the
// user: the modal one logs each dialog's class name in ran and fills in Preferences, while tests
// add file handlers that return a path, or an empty string for a cancel. Settings, handlers,
// module slots and the profile file outlive a single test, so SetUp resets the settings and the
// profile, and TearDown clears the handlers and slots. The profile must be filled before
// InitInstance and is read back after ExitInstance.
class AppSpine : public ::testing::Test {
protected:
    void SetUp() override {
        QtApp();
        // ExitInstance writes this file, so one left by an earlier test would turn a first start
        // into a quiet one.
        QFile::remove(ProfileFile());
        ostrel::Settings() = {};
        ostrel::ui::SetModalHandlerForTesting([this](QDialog& dialog) {
            ran.push_back(dialog.metaObject()->className());
            if (auto* prefs = qobject_cast<CPreferencesDlg*>(&dialog)) {
                // The order is images, tables, codebooks, user output; the first test relies on it
                // when it expects "/tab/" in tableDir and "/cbk/" in codebookDir.
                prefs->Page()->folders = {"/img/", "/tab/", "/cbk/", "/usr/"};
                prefs->OnOK();
            }
            // Dialogs other than Preferences are only logged and return the result they already
            // hold.
            return dialog.result();
        });
    }
    void TearDown() override {
        // The modal handler captures this fixture, and file handlers capture locals of the test,
        // so neither may stay installed once the test is over.
        ostrel::ui::SetModalHandlerForTesting(nullptr);
        ostrel::ui::SetFileHandlerForTesting(nullptr);
        for (int i = 0; i < kModuleSlotCount; ++i) ostrel::doc::RegisterModule(static_cast<ModuleSlot>(i), nullptr);
    }
    // Call this before InitInstance. The QSettings object is local, so its destructor writes the
    // values out on return and the program then finds all four folders, for example
    // "/data/imageDir/".
    static void FillProfile() {
        QSettings profile(QSettings::NativeFormat, QSettings::UserScope, "Norvane", "Ostrel");
        for (const char* key : {"imageDir", "tableDir", "codebookDir", "userDir"})
            profile.setValue(QString("Settings/") + key, QString("/data/%1/").arg(key));
    }
    std::string Bmp(const std::string& name, int w, int h) {
        BmpSpec spec;
        spec.width = w;
        spec.height = h;
        // With the usual weight of 0.299 for red, 255 gives 76.2, hence the grey 76 that the open
        // test expects.
        spec.pixels.assign(w * h, 0xFF0000);  // pure red: grey 76
        WriteBytes(dir_.File(name), MakeBmp(spec));
        return dir_.File(name);
    }
    std::vector<std::string> ran;
    TempDir dir_;
};
}  // namespace

TEST_F(AppSpine, FirstStartAsksForTheFoldersAndExitWritesThem) {
    // The recorder exists before the program starts, so it also catches messages raised inside
    // InitInstance.
    MessageRecorder recorder;
    {
        COstrelApp app;
        ASSERT_TRUE(app.InitInstance());
        EXPECT_EQ(recorder.Texts(), std::vector<std::string>{
            "Not all the Default Directories have been specified: please, enter your preferences"});
        EXPECT_EQ(ran, std::vector<std::string>{"CPreferencesDlg"});
        EXPECT_EQ(ostrel::Settings().tableDir, "/tab/");
        EXPECT_TRUE(app.Documents().empty()) << "no document at start";
        app.ExitInstance();
    }
    // Opened only after the program has exited and been destroyed, so these values come from what
    // it wrote.
    QSettings profile(QSettings::NativeFormat, QSettings::UserScope, "Norvane", "Ostrel");
    EXPECT_EQ(profile.value("Settings/imageDir").toString(), "/img/");
    EXPECT_EQ(profile.value("Settings/tableDir").toString(), "/tab/");
    EXPECT_EQ(profile.value("Settings/codebookDir").toString(), "/cbk/");
    EXPECT_EQ(profile.value("Settings/userDir").toString(), "/usr/");
}

TEST_F(AppSpine, AFilledProfileStartsQuietly) {
    FillProfile();
    MessageRecorder recorder;
    COstrelApp app;
    // The list has the shape of a command line, with the program name first. Bmp writes the file
    // before the call, so a missing file cannot be the reason that no document opens.
    ASSERT_TRUE(app.InitInstance({"Ostrel", QString::fromStdString(Bmp("given.bmp", 8, 8))}));
    EXPECT_TRUE(app.Documents().empty()) << "a path on the command line opens nothing";
    EXPECT_TRUE(recorder.Empty());
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(ostrel::Settings().userDir, "/data/userDir/");
    EXPECT_EQ(app.MainFrame()->windowTitle(), "Ostrel");
#ifdef OSTREL_HAVE_ABOUT
    // The welcome window is up at start and closes by itself.
    const auto welcome = app.MainFrame()->findChildren<CWelcomeDlg*>();
    ASSERT_EQ(welcome.size(), 1);
    // A QPointer turns null when its window is destroyed, so the wait below ends on real
    // destruction, not mere hiding. The 15000 milliseconds are an upper limit; the wait returns as
    // soon as the window is gone.
    QPointer<CWelcomeDlg> window = welcome.first();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 15000));
#endif
    app.ExitInstance();
}

// A program's windows end with it: the document host it filled forgets
// them, so a later program (or a late call) never reaches a destroyed frame.
TEST_F(AppSpine, AnEndedProgramLeavesNoWindowInTheDocumentHost) {
    FillProfile();
    MessageRecorder recorder;
    {
        COstrelApp app;
        ASSERT_TRUE(app.InitInstance());
        // Shows that the host was filled while the program ran; otherwise the null checks after
        // the block would prove nothing.
        EXPECT_NE(ostrel::doc::DocumentHost().mdiArea, nullptr);
        app.ExitInstance();
    }
    EXPECT_EQ(ostrel::doc::DocumentHost().mainWindow, nullptr);
    EXPECT_EQ(ostrel::doc::DocumentHost().mdiArea, nullptr);
    EXPECT_FALSE(ostrel::doc::DocumentHost().settings);
}

TEST_F(AppSpine, PreferencesCheckTheFoldersInOrder) {
    QtApp();
    struct Case { std::array<std::string, 4> folders; const char* message; };
    // The check stops at the first empty folder: with all four empty only the image message
    // appears, and with codebook and user output both empty only the codebook one.
    const Case cases[] = {
        {{"", "", "", ""}, "No default Image Directory selected; Please enter your preference"},
        {{"/i/", "", "/c/", "/u/"}, "No default Tables Directory selected; Please enter your preference"},
        {{"/i/", "/t/", "", ""}, "No default Codebook Directory selected; Please enter your preference"},
        {{"/i/", "/t/", "/c/", ""}, "No default User Output Directory selected; Please enter your preference"},
        {{"/i/", "/t/", "/c/", "/u/"}, nullptr},
    };
    for (const auto& c : cases) {
        ostrel::Settings() = {};
        MessageRecorder recorder;
        CPreferencesDlg dialog;
        dialog.Page()->folders = c.folders;
        dialog.OnOK();
        if (c.message) {
            EXPECT_EQ(recorder.Texts(), std::vector<std::string>{c.message});
            EXPECT_NE(dialog.result(), QDialog::Accepted);
            // A refused OK stores nothing, not even the folders that were given: "/i/" in the
            // second case must not reach the settings.
            EXPECT_EQ(ostrel::Settings().imageDir, "");
        } else {
            EXPECT_TRUE(recorder.Empty());
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(ostrel::Settings().userDir, "/u/");
        }
    }
    // Apply takes the folders as they are; a picked folder ends with '/'.
    ostrel::Settings() = {};
    CPreferencesDlg dialog;
    ostrel::ui::SetFileHandlerForTesting([](const ostrel::ui::FileRequest& r) {
        EXPECT_EQ(r.kind, ostrel::ui::FileRequest::Folder);
        EXPECT_EQ(r.title, "\r\n    Select the Default Directory for Table Files");
        return QString("/home/me/Tables");
    });
    // The handler returns a path without a final slash. The field shows it that way, and the slash
    // is added to the path that Apply stores.
    dialog.Page()->Browse(CDirectoriesDlg::Tables);
    EXPECT_EQ(dialog.Page()->ShownText(CDirectoriesDlg::Tables), "/home/me/Tables");
    dialog.OnApply();
    EXPECT_EQ(ostrel::Settings().tableDir, "/home/me/Tables/");
    // Three folders are still empty here, which OK would refuse; Apply stores the table folder
    // regardless.
    EXPECT_EQ(ostrel::Settings().imageDir, "");
}

TEST_F(AppSpine, OpenImageMakesAGreyDocumentNamedAfterTheFile) {
    FillProfile();
    COstrelApp app;
    ASSERT_TRUE(app.InitInstance());
    // The upper-case extension checks that the title drops it in any case: "Lena.BMP" becomes
    // "Lena".
    const std::string path = Bmp("Lena.BMP", 20, 10);
    std::vector<ostrel::ui::FileRequest> asked;
    ostrel::ui::SetFileHandlerForTesting([&](const ostrel::ui::FileRequest& r) {
        asked.push_back(r);
        return QString::fromStdString(path);
    });
    app.OnFileOpenImage();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Select an Image");
    EXPECT_EQ(asked[0].folder, "/data/imageDir/");
    EXPECT_TRUE(asked[0].filter.contains("*.BMP"));
    ASSERT_EQ(app.Documents().size(), 1u);
    CDibDoc* doc = app.Documents()[0];
    EXPECT_EQ(doc->DocType(), kDocStill);
    EXPECT_EQ(doc->Title(), "Lena");
    EXPECT_EQ(doc->StartImage()->GetPixelColor(0, 0).green, 76);
    EXPECT_EQ(app.MainFrame()->windowTitle(), "Ostrel - Lena");
    // value(0) yields an empty string for an empty list, so a missing entry fails the comparison
    // instead of reading past the end.
    EXPECT_EQ(app.RecentFiles().value(0), QString::fromStdString(path));
    // Opening it again brings the same document forward.
    EXPECT_EQ(app.OpenDocumentFile(QString::fromStdString(path)), doc);

    for (auto [command, title] : {std::pair{0, "Select an Image Sequence"}, {1, "Select an Mpeg Stream"},
                                  {2, "Select an H.264 Stream"}}) {
        // Cleared for each command, so a size of one means that this command asked exactly once.
        asked.clear();
        ostrel::ui::SetFileHandlerForTesting([&](const ostrel::ui::FileRequest& r) {
            asked.push_back(r);
            return QString();  // cancelled
        });
        if (command == 0) app.OnFileOpenSequence();
        if (command == 1) app.OnFileOpenMpeg();
        if (command == 2) app.OnFileOpenH264();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].title, title);
        EXPECT_EQ(asked[0].folder, "/data/imageDir/") << "every open dialog starts in the image folder";
    }
    // Still the one picture opened above: three cancelled dialogs added no document.
    EXPECT_EQ(app.Documents().size(), 1u);
    app.ExitInstance();
}

TEST_F(AppSpine, ModuleCommandsAreGreyedByTheirRules) {
    FillProfile();
    // Only two slots get a factory; a command whose slot stays empty is disabled whatever the
    // picture. TearDown empties both again.
    ostrel::doc::RegisterModule(ModuleSlot::Pcm, [](QWidget* parent) { return new CModuleDialog(parent, "PCM: "); });
    ostrel::doc::RegisterModule(ModuleSlot::Subsampling,
                                [](QWidget* parent) { return new CModuleDialog(parent, "Subsampling: "); });
    COstrelApp app;
    ASSERT_TRUE(app.InitInstance());
    CMainFrame* frame = app.MainFrame();
    frame->UpdateCommandStates();
    EXPECT_FALSE(frame->Action(32771)->isEnabled()) << "no document";
    // The width 256 is a power of two, but the height 200 lies between 128 and 256. One bad side
    // is enough to disable subsampling, although its module is registered, while PCM accepts the
    // size.
    CDibDoc* doc = app.OpenDocumentFile(QString::fromStdString(Bmp("wide.bmp", 256, 200)));
    ASSERT_NE(doc, nullptr);
    // The rules look at the active document, so the window is activated first and the states are
    // then recomputed explicitly before they are read.
    frame->MdiArea()->setActiveSubWindow(doc->StartFrame());
    frame->UpdateCommandStates();
    EXPECT_TRUE(frame->Action(32771)->isEnabled());    // PCM
    EXPECT_FALSE(frame->Action(32775)->isEnabled());   // subsampling needs powers of two
    EXPECT_FALSE(frame->Action(32772)->isEnabled());   // DPCM is not built yet
    EXPECT_FALSE(frame->Action(cmd::SetAsStartImage)->isEnabled());
    EXPECT_FALSE(frame->Action(cmd::SubtractFromStack)->isEnabled());
    frame->Action(32771)->trigger();
    // The second trigger runs with the dialog already made, and the document must still hold one
    // afterwards.
    frame->Action(32771)->trigger();
    ASSERT_NE(doc->ModuleDialog(ModuleSlot::Pcm), nullptr);
    // The title is the prefix given to the factory's dialog followed by the document title, "PCM:
    // " and "wide".
    EXPECT_EQ(doc->ModuleDialog(ModuleSlot::Pcm)->windowTitle(), "PCM: wide");
    app.ExitInstance();
}
