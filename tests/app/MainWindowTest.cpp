// The main window's bars: tool bar 128 without a document, the status bar
// of a window that cannot be resized, and the full title of a picture
// window whose caption is cut.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QHelpEvent>
#include <QMdiArea>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolTip>

#include "app/Commands.h"
#include "app/MainFrame.h"
#include "app/OstrelApp.h"
#include "doc/DibDoc.h"
#include "doc/DibFrame.h"
#include "platform/MessageRecorder.h"
#include "platform/Settings.h"
#include "tests/support/BmpFixture.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

using namespace ostrel::test;

namespace {

// Starts a real application for each test and checks what its main window shows. SetUp prepares
// the Qt application, deletes any leftover profile and writes one whose folders lie in a temporary
// directory before InitInstance runs, so an earlier run's settings cannot influence the result.
// The tests then call UpdateCommandStates themselves before they look at buttons and menu items,
// and TearDown ends the instance.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        QtApp();
        QFile::remove(ProfileFile());
        WriteProfileFolders(QString::fromStdString(dir_.Path() + "/"));
        ASSERT_TRUE(app_.InitInstance());
    }
    void TearDown() override { app_.ExitInstance(); }

    // Members are destroyed in reverse order, so the recorder and the temporary folder outlive
    // app_.
    ostrel::platform::MessageRecorder messages_;
    TempDir dir_;
    COstrelApp app_;
};

}  // namespace

TEST_F(MainWindow, ToolBarShowsSaveAsGreyedWithoutADocumentAndTheStatusBarHasNoGrip) {
    CMainFrame* main = app_.MainFrame();
    main->UpdateCommandStates();
    auto* tools = main->findChild<QToolBar*>("toolbar128");
    ASSERT_NE(tools, nullptr);
    QAction* button = main->SaveAsButton();
    ASSERT_NE(button, nullptr);
    // Finding the button is not enough: it must also belong to this tool bar, and the next lines
    // want it shown but disabled.
    EXPECT_TRUE(tools->actions().contains(button));
    EXPECT_EQ(button->text(), "&Save image As...");
    EXPECT_TRUE(button->isVisible());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(main->Action(cmd::SaveImageAs)->isVisible()) << "the File menu has no item without a document";
    EXPECT_FALSE(main->statusBar()->isSizeGripEnabled());
}

TEST_F(MainWindow, APictureWindowsFullTitleIsItsCaptionsToolTipAndInTheStatusBar) {
    BmpSpec spec;
    spec.width = 16;
    spec.height = 8;
    const std::string path = dir_.File("a_picture_with_a_rather_long_name_for_a_small_window.bmp");
    WriteBytes(path, MakeBmp(spec));
    CDibDoc* doc = app_.OpenDocumentFile(QString::fromStdString(path));
    ASSERT_NE(doc, nullptr);
    CMainFrame* main = app_.MainFrame();
    CDibFrame* frame = doc->StartFrame();
    // The window is made active before the command states are updated, as the title and the Save
    // As state checked below are those of the active window.
    main->MdiArea()->setActiveSubWindow(frame);
    main->UpdateCommandStates();
    const QString title = frame->windowTitle();
    EXPECT_EQ(title, "a_picture_with_a_rather_long_name_for_a_small_window");
    EXPECT_EQ(main->ActiveWindowTitle(), title);
    EXPECT_TRUE(main->SaveAsButton()->isEnabled());

    // Halfway across and 4 pixels below the top edge, a point meant to fall on the caption and not
    // on the picture.
    const QPoint onCaption(frame->width() / 2, 4);
    // Sending the help event directly avoids waiting for the hover delay of a real mouse.
    QHelpEvent help(QEvent::ToolTip, onCaption, frame->mapToGlobal(onCaption));
    QApplication::sendEvent(frame, &help);
    EXPECT_EQ(QToolTip::text(), title);
    // The tool tip is shared by the whole application, so it is hidden before another test can see
    // its text.
    QToolTip::hideText();
}
