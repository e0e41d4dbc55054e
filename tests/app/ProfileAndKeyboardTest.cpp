// The profile survives a program that never reaches its exit, and the main
// window answers the keyboard from the first start on: focus after the
// first-start Preferences, and a mnemonic two menus share.
#include <gtest/gtest.h>

#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <cstdio>
#include <thread>

#include "app/MainFrame.h"
#include "app/OstrelApp.h"
#include "app/PreferencesDlg.h"
#include "platform/MessageRecorder.h"
#include "platform/Settings.h"
#include "tests/support/BmpFixture.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"
#include "ui/Dialogs.h"

using namespace ostrel::test;

namespace {

constexpr const char* kFirstStartMessage =
    "Not all the Default Directories have been specified: please, enter your preferences";

// The menu of the main window's menu bar with this title.
QMenu* BarMenu(CMainFrame* main, const QString& title) {
    for (QAction* action : main->menuBar()->actions())
        if (action->text() == title) return action->menu();
    return nullptr;
}

// A first start whose Preferences are accepted with the folders proposed.
void AcceptPreferences() {
    ostrel::ui::SetModalHandlerForTesting([](QDialog& dialog) {
        if (auto* prefs = qobject_cast<CPreferencesDlg*>(&dialog)) prefs->OnOK();
        return dialog.result();
    });
}

// The child's part of the profile test, run in a process of its own: it
// uses the profile folder it is given, then either accepts the first
// start's Preferences and waits to be killed, or starts once and says how
// many messages the start showed.
void RunProfileChild(const QString& mode, const QString& profile) {
    QtApp();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profile);
    ostrel::Settings() = {};
    ostrel::platform::MessageRecorder messages;
    if (mode == "accept") AcceptPreferences();
    else ostrel::ui::SetModalHandlerForTesting([](QDialog&) { return int(QDialog::Rejected); });
    COstrelApp app;
    app.InitInstance();
    std::printf("messages %zu\n", messages.Texts().size());
    std::fflush(stdout);
    if (mode == "accept")
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));  // never reaches the exit
}

}  // namespace

TEST(Profile, FoldersAcceptedInPreferencesSurviveAKilledProgram) {
    if (const QByteArray mode = qgetenv("OSTREL_PROFILE_CHILD"); !mode.isEmpty()) {
        RunProfileChild(QString::fromLocal8Bit(mode), QString::fromLocal8Bit(qgetenv("OSTREL_PROFILE_DIR")));
        return;
    }
    QtApp();
    TempDir scratch;
    auto run = [&](const char* mode) {
        auto* child = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("OSTREL_PROFILE_CHILD", mode);
        env.insert("OSTREL_PROFILE_DIR", QString::fromStdString(scratch.Path() + "/profile"));
        env.insert("XDG_DATA_HOME", QString::fromStdString(scratch.Path() + "/data"));
        // A killed child never removes its own scratch folders: they go in ours.
        env.insert("TMPDIR", QString::fromStdString(scratch.Path()));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        child->setProcessEnvironment(env);
        child->start(QCoreApplication::applicationFilePath(),
                     {"--gtest_filter=Profile.FoldersAcceptedInPreferencesSurviveAKilledProgram"});
        return child;
    };
    // The first start: message, Preferences accepted, then SIGKILL.
    QProcess* first = run("accept");
    QByteArray said;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            first->waitForReadyRead(100);
            said += first->readAllStandardOutput();
            return said.contains("messages ");
        },
        60000));
    EXPECT_TRUE(said.contains("messages 1\n")) << "the first start asks:\n" << said.toStdString();
    first->kill();  // SIGKILL: nothing runs at exit
    ASSERT_TRUE(first->waitForFinished(10000));
    EXPECT_EQ(first->exitStatus(), QProcess::CrashExit);
    delete first;

    QProcess* second = run("start");
    ASSERT_TRUE(second->waitForFinished(60000));
    said = second->readAllStandardOutput();
    EXPECT_TRUE(said.contains("messages 0\n")) << "no first-start message again:\n" << said.toStdString();
    delete second;
}

TEST(Keyboard, AfterTheFirstStartsPreferencesAltFOpensTheFileMenu) {
    QtApp();
    QFile::remove(ProfileFile());
    ostrel::Settings() = {};
    ostrel::platform::MessageRecorder messages;
    AcceptPreferences();
    COstrelApp app;
    ASSERT_TRUE(app.InitInstance());
    ostrel::ui::SetModalHandlerForTesting(nullptr);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{kFirstStartMessage});
    CMainFrame* main = app.MainFrame();
    // Not the welcome window, which shows over it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == main; }, 2000))
        << "the main window is active without a click";
    QMenu* file = BarMenu(main, "&File");
    ASSERT_NE(file, nullptr);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : main, Qt::Key_F, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return file->isVisible(); }, 2000)) << "Alt+F opens File at once";
    file->close();
    app.ExitInstance();
}

TEST(Keyboard, AltSAgainMovesFromSegmentationToSequences) {
    QtApp();
    QFile::remove(ProfileFile());
    TempDir dir;
    WriteProfileFolders(QString::fromStdString(dir.Path() + "/"));
    ostrel::platform::MessageRecorder messages;
    COstrelApp app;
    ASSERT_TRUE(app.InitInstance());
    BmpSpec spec;
    spec.width = spec.height = 16;
    WriteBytes(dir.File("a.bmp"), MakeBmp(spec));
    ASSERT_NE(app.OpenDocumentFile(QString::fromStdString(dir.File("a.bmp"))), nullptr);
    CMainFrame* main = app.MainFrame();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    QMenu* segmentation = BarMenu(main, "&Segmentation");
    QMenu* sequences = BarMenu(main, "&Sequences");
    ASSERT_TRUE(segmentation && sequences);
    auto press = [&] {
        QWidget* target = QApplication::activePopupWidget() ? QApplication::activePopupWidget()
                                                            : (QApplication::focusWidget() ? QApplication::focusWidget() : main);
        QTest::keyClick(target, Qt::Key_S, Qt::AltModifier);
    };
    press();
    EXPECT_TRUE(QTest::qWaitFor([&] { return segmentation->isVisible(); }, 2000));
    press();
    EXPECT_TRUE(QTest::qWaitFor([&] { return sequences->isVisible(); }, 2000)) << "the second press, the next menu";
    EXPECT_FALSE(segmentation->isVisible());
    press();
    EXPECT_TRUE(QTest::qWaitFor([&] { return segmentation->isVisible(); }, 2000)) << "and round again";
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    app.ExitInstance();
}
