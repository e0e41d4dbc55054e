// The about box and the welcome window on Qt's offscreen platform. Exact
// timing is the tick classes' business; here the windows are driven by
// their real timers only where the test is about closing by themselves.
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "app/about/AboutDlg.h"
#include "app/about/AboutResources.h"
#include "app/about/AboutTexts.h"
#include "app/about/CreditsArea.h"
#include "app/about/DocumentationLinks.h"
#include "app/about/WelcomeDlg.h"
#include "platform/MessageRecorder.h"
#include "tests/support/TestSupport.h"

using namespace ostrel::about;

namespace {

// Generous: a welcome window closes after about 2.1 s.
constexpr int kTimeoutMs = 15000;

// The condition is tested before the clock, so one that already holds returns at once and one that
// never holds gives false shortly after the limit. Deferred deletions are sent separately because
// processEvents() called outside a running event loop leaves them pending; without that line a
// window that deletes itself on closing would still be found here and a QPointer to it would stay
// set.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = kTimeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(5);
    }
    return true;
}

// Looks through the application's top-level widgets and not through one parent's children, so a
// window is found whoever owns it. A window that is hidden but not yet deleted still counts, so an
// empty result means that all of them are really gone.
std::vector<CWelcomeDlg*> WelcomeWindows() {
    std::vector<CWelcomeDlg*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* welcome = qobject_cast<CWelcomeDlg*>(widget)) windows.push_back(welcome);
    }
    return windows;
}

// One pixel of another colour anywhere in the row is enough to give false, so a row touched by
// text or a bitmap fails.
bool IsRollGrey(const QImage& image, int row) {
    for (int x = 0; x < image.width(); ++x) {
        if (image.pixel(x, row) != CreditsArea::kRollGrey) return false;
    }
    return true;
}

}  // namespace

TEST(WelcomeWindow, IsVisibleThenFillsItsBarAndClosesByItself) {
    // The window deletes itself, so the test holds it through a QPointer, which turns null at that
    // moment; a plain pointer would dangle.
    QPointer<CWelcomeDlg> welcome = new CWelcomeDlg(nullptr);
    std::vector<int> positions;
    // Connected before show(), so that no change of the bar is missed.
    QObject::connect(welcome->ProgressBar(), &QProgressBar::valueChanged,
                     [&positions](int value) { positions.push_back(value); });
    welcome->show();
    EXPECT_TRUE(welcome->isVisible());
    EXPECT_FALSE(welcome->isModal());
    EXPECT_EQ(welcome->ProgressBar()->value(), 0);
    EXPECT_EQ(welcome->ProgressBar()->maximum(), 100);

    ASSERT_TRUE(WaitUntil([&] { return welcome.isNull(); })) << "still open";
    // Stops here if nothing was recorded, because back() on an empty vector is undefined. The last
    // value has to be 100: the bar is full before the window goes.
    ASSERT_FALSE(positions.empty());
    EXPECT_EQ(positions.back(), 100);
}

TEST(AboutBox, ShowWelcomeScreenTwiceOpensTwoWindowsThatOutliveTheBox) {
    QWidget mainWindow;
    // The inner scope destroys the box while mainWindow lives on, which is what shows that the
    // welcome windows do not depend on the box.
    mainWindow.show();
    {
        CAboutDlg about(&mainWindow);
        about.show();
        EXPECT_EQ(about.windowTitle(), "About Ostrel");
        about.WelcomeButton()->click();
        about.WelcomeButton()->click();
        // Shown above the box: a window of the box, not shut out by it.
        for (CWelcomeDlg* window : WelcomeWindows()) {
            EXPECT_TRUE(window->isVisible());
            // windowHandle() is null until the native window exists, and the next line goes
            // through it.
            ASSERT_NE(window->windowHandle(), nullptr);
            EXPECT_EQ(window->windowHandle()->transientParent(), about.windowHandle());
        }
        about.accept();
    }
    const std::vector<CWelcomeDlg*> windows = WelcomeWindows();
    // Exactly two: the second click opened another window instead of raising the first. The count
    // covers the whole application, so a welcome window left open by an earlier test would upset
    // it.
    ASSERT_EQ(windows.size(), 2u);
    for (CWelcomeDlg* window : windows) {
        EXPECT_TRUE(window->isVisible());
        // While the box was open it was their transient parent; now they belong to the main
        // window, otherwise the box's destructor would have deleted them as its children.
        EXPECT_EQ(window->parentWidget(), &mainWindow);
    }
    // Waits while mainWindow still exists, since its destruction would delete the windows and hide
    // a failure to close by themselves.
    EXPECT_TRUE(WaitUntil([] { return WelcomeWindows().empty(); })) << "a welcome window stayed open";
}

TEST(AboutBox, CreditsButtonStartsTheRollWhichScrollsTheAreaUp) {
    CAboutDlg about;
    about.show();
    EXPECT_FALSE(about.CreditsRunning());
    about.CreditsButton()->click();
    EXPECT_FALSE(about.CreditsButton()->isEnabled());
    EXPECT_TRUE(about.CreditsRunning());

    // Ticks are driven by hand: no events are processed, so the timer stays out.
    const QImage before = about.CreditsCanvas().copy();
    // Ten ticks stay within the blank lead-in before the first line, so the picture only moves and
    // gains empty rows.
    const int height = before.height();
    for (int i = 0; i < 10; ++i) about.OnCreditsTick();
    // Held by reference, so the text check further down sees the canvas as the later ticks have
    // left it.
    const QImage& after = about.CreditsCanvas();
    // Row y now holds what row y + 10 held, for example row 0 the old row 10. The last ten rows
    // have no counterpart in the old picture and are checked for plain grey instead.
    for (int y = 0; y < height - 10; ++y) {
        ASSERT_EQ(std::memcmp(after.constScanLine(y), before.constScanLine(y + 10), before.bytesPerLine()), 0)
            << "row " << y;
    }
    for (int y = height - 10; y < height; ++y) EXPECT_TRUE(IsRollGrey(after, y)) << "row " << y;

    // The title starts on tick 15 and rises into the bottom rows.
    for (int i = 0; i < 20; ++i) about.OnCreditsTick();
    bool textShown = false;
    // Thirty ticks have passed in all. A line that shows its first pixel row on tick 15 has risen
    // 16 rows by tick 30, hence the bottom 16; one row that is not grey is enough.
    for (int y = height - 16; y < height; ++y) textShown = textShown || !IsRollGrey(after, y);
    EXPECT_TRUE(textShown);
}

TEST(AboutBox, OkWhileABitmapLineIsHalfDrawnClosesAndReleasesIt) {
    CAboutDlg about;
    about.show();
    about.CreditsButton()->click();
    int ticks = 0;
    // The limit makes a roll that never reaches a bitmap fail at the assertion below instead of
    // looping for ever.
    while (!about.Roll().BitmapInProgress() && ticks < 5000) {
        about.OnCreditsTick();
        ++ticks;
    }
    ASSERT_TRUE(about.Roll().BitmapInProgress());
    EXPECT_FALSE(about.LineBitmap().isNull());

    QPushButton* ok = nullptr;
    // The button is found by its caption, so a changed caption ends the test at the assertion
    // before the click.
    for (QPushButton* button : about.findChildren<QPushButton*>()) {
        if (button->text() == "OK") ok = button;
    }
    ASSERT_NE(ok, nullptr);
    ok->click();
    EXPECT_EQ(about.result(), QDialog::Accepted);
    EXPECT_FALSE(about.isVisible());
    // Closing has to stop the ticks and drop the bitmap by itself, as the roll gets no further
    // tick in which to finish the line.
    EXPECT_FALSE(about.CreditsRunning());
    EXPECT_TRUE(about.LineBitmap().isNull());
}

TEST(AboutBox, EveryBitmapLineOfTheRollExistsAndFitsTheArea) {
    for (const std::string& line : StandardCreditsTable()) {
        if (StyleOfLine(line) != CreditsStyle::Bitmap) continue;
        // The loader wants the bare name, so the style code at the end is taken off first:
        // "OstrelLogo\b" is looked up as "OstrelLogo".
        const QImage bitmap = LoadAboutBitmap(QString::fromStdString(std::string(TextOfLine(line))));
        ASSERT_FALSE(bitmap.isNull()) << line;
        EXPECT_LE(bitmap.width(), CAboutDlg::kCreditsWidth) << line;
    }
    EXPECT_TRUE(LoadAboutBitmap("nowhere").isNull());
    // "linebmp" is a bitmap of the roll, yet a name with a folder step in front must not reach it.
    EXPECT_TRUE(LoadAboutBitmap("../linebmp").isNull());
}

TEST(AboutBox, LinkButtonsOpenTheProgramsReadMe) {
    std::vector<QUrl> opened;
    const UrlOpener previous =
        SetUrlOpenerForTesting([&opened](const QUrl& url) { opened.push_back(url); return true; });
    CAboutDlg about;
    about.ReadMeButton()->click();
    about.FolderButton()->click();
    SetUrlOpenerForTesting(previous);

    ASSERT_EQ(opened.size(), 2u);
    ASSERT_TRUE(opened[0].isLocalFile());
    const QFileInfo readMe(opened[0].toLocalFile());
    EXPECT_TRUE(readMe.isFile());
    EXPECT_EQ(readMe.fileName(), "README.md");
    ASSERT_TRUE(opened[1].isLocalFile());
    // The second button opens the very folder that holds the read-me.
    EXPECT_EQ(QFileInfo(opened[1].toLocalFile()).absoluteFilePath(), readMe.absolutePath());
}

// Where the desktop has no launcher for the file (here: no xdg-open on the
// PATH and no desktop named), the desktop's refusal is not lost on standard
// error: each button says so and names the file or folder it meant.
TEST(AboutBox, LinkButtonsSayWhenTheDesktopCannotOpenTheFile) {
    const char* const names[] = {"PATH", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                 "GNOME_DESKTOP_SESSION_ID", "SNAP"};
    // The optional keeps an unset variable apart from an empty one, so that it can be unset again
    // and not left behind as empty.
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved;
    for (const char* name : names)
        saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    const ostrel::test::TempDir emptyFolder;
    qputenv("PATH", emptyFolder.Path().c_str());
    // PATH is skipped because it has just been pointed at the empty folder and has to stay that
    // way for the clicks.
    for (const char* name : names)
        if (std::strcmp(name, "PATH") != 0) qunsetenv(name);

    ostrel::platform::MessageRecorder messages;
    {
        CAboutDlg about;
        about.ReadMeButton()->click();
        about.FolderButton()->click();
    }
    // The environment is put back before the first assertion that could leave the test, so later
    // tests do not run without their PATH.
    for (const auto& [name, value] : saved) {
        if (value) qputenv(name, *value);
        else qunsetenv(name);
    }

    const QString readMe = ReadMeUrl().toLocalFile(), folder = DocumentationFolderUrl().toLocalFile();
    ASSERT_FALSE(readMe.isEmpty());
    // The whole list is compared, so each click must give one message, in the order of the clicks.
    EXPECT_EQ(messages.Texts(),
              (std::vector<std::string>{
                  "Could not open " + readMe.toStdString() + ": the desktop found no program to open it.",
                  "Could not open " + folder.toStdString() + ": the desktop found no program to open it."}));
}
