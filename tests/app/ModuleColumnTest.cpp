// Module dialogs in the real main window: the column they take, the report
// box down to the column's bottom, and tab rows that wrap instead of
// scrolling.
#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "app/MainFrame.h"
#include "app/ModuleRegistration.h"
#include "app/OstrelApp.h"
#include "doc/DibDoc.h"
#include "doc/DocRegistry.h"
#include "modules/still/jpeg/dialog/JpegDlg.h"
#include "modules/still/jpeg/dialog/JpegPages.h"
#include "platform/MessageRecorder.h"
#include "platform/Settings.h"
#include "tests/app/ModuleAppFixture.h"
#include "tests/support/BmpFixture.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"
#include "ui/Dialogs.h"
#include "ui/ModuleDialog.h"
#include "ui/ReportBox.h"

using namespace ostrel::test;

namespace {

// Opens module dialogs on a 64 x 48 grey picture and checks them as panels of the real main
// window. SetUp adds the picture to what the base fixture has started, and each test gets its
// dialog through Open, which launches the module on that document. Geometry is compared in
// main-window coordinates, so rectangles of nested widgets are mapped before they are checked.
class ModuleColumn : public ModuleAppFixture {
protected:
    void SetUp() override {
        ModuleAppFixture::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the code below would go on with an application that did not start.
        if (HasFatalFailure()) return;
        BmpSpec spec;
        spec.width = 64;
        spec.height = 48;
        spec.pixels.resize(64 * 48);
        // Multiplying by 0x010101 copies one grey level into three bytes. Pixel 52 gives 260 % 256
        // = 4, so 0x040404.
        for (size_t i = 0; i < spec.pixels.size(); ++i) spec.pixels[i] = (i * 5 % 256) * 0x010101;
        WriteBytes(dir_.File("ramp.bmp"), MakeBmp(spec));
        doc_ = app_.OpenDocumentFile(QString::fromStdString(dir_.File("ramp.bmp")));
        ASSERT_NE(doc_, nullptr);
    }
    CModuleDialog* Open(ModuleSlot slot) {
        doc_->LaunchModule(slot);
        // Lets pending layout and show events run, so that callers read the final geometry.
        QCoreApplication::processEvents();
        return doc_->ModuleDialog(slot);
    }
    // The workspace: between tool bar and status bar, in main-window coordinates.
    QRect Workspace() const { return app_.MainFrame()->centralWidget()->geometry(); }

    CDibDoc* doc_ = nullptr;
};

}  // namespace

TEST_F(ModuleColumn, DialogTakesTheColumnOfTheMainWindowAtEverySize) {
    CMainFrame* main = app_.MainFrame();
    CModuleDialog* dialog = Open(ModuleSlot::Jpeg);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isWindow()) << "a panel of the main window, which the window manager cannot move";
    EXPECT_EQ(dialog->parentWidget(), main);
    for (const QSize size : {QSize(1000, 700), QSize(1270, 980)}) {
        SCOPED_TRACE(size.width());
        main->setFixedSize(size);
        // The layout may follow the resize later, so the test waits up to two seconds.
        // QRect::right() is the last pixel inside, hence 999 for a width of 1000.
        EXPECT_TRUE(QTest::qWaitFor([&] { return Workspace().right() == size.width() - 1; }, 2000));
        const QRect workspace = Workspace();
        const QRect column = dialog->geometry();
        // At a width of 1000 the column starts at 743 and its last pixel is 743 + 257 - 1 = 999,
        // which is also the main window's right edge.
        EXPECT_EQ(column, QRect(size.width() - 257, workspace.top(), 257, workspace.height()));
        EXPECT_EQ(column.right(), main->rect().right());
        EXPECT_GT(column.top(), main->findChild<QToolBar*>()->geometry().bottom());
        EXPECT_LT(column.bottom(), main->statusBar()->geometry().top());
        // The report box ends at the bottom of the column, the workspace's bottom.
        QTextEdit* report = dialog->ReportBox();
        // The last pixel row of the box is height - 1. It is mapped through all parents because
        // the box's own geometry is relative to its parent only.
        EXPECT_EQ(report->mapTo(main, QPoint(0, report->height() - 1)).y(), workspace.bottom());
        EXPECT_TRUE(report->isVisible());
    }
    // Another module's dialog takes the same column, on top.
    CModuleDialog* pcm = Open(ModuleSlot::Pcm);
    // The Jpeg dialog has not been closed, so both are open when their rectangles are compared.
    ASSERT_NE(pcm, nullptr);
    EXPECT_EQ(pcm->geometry(), dialog->geometry());
}

TEST_F(ModuleColumn, EveryJpegTabIsInViewAndCanBeSelected) {
    CModuleDialog* dialog = Open(ModuleSlot::Jpeg);
    ASSERT_NE(dialog, nullptr);
    CXTabCtrl& tabs = dialog->Tabs();
    CMultiRowTabBar* bar = tabs.TabBar();
    // Fatal on purpose, because the loop below uses the fixed indices 0 to 5.
    ASSERT_EQ(tabs.GetItemCount(), 6);
    EXPECT_GT(bar->RowCount(bar->width()), 1) << "six tabs do not fit in one row of the column";
    // QTabBar's scroll arrows are tool button children of the bar. They may exist as long as the
    // first one found is hidden.
    EXPECT_TRUE(bar->findChildren<QToolButton*>().isEmpty() ||
                !bar->findChildren<QToolButton*>().first()->isVisible()) << "no scroll arrows";
    const QRect shown = QRect(bar->mapTo(dialog, QPoint(0, 0)), bar->size());
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const QRect tab = bar->WrappedTabRect(i);
        EXPECT_TRUE(bar->rect().contains(tab)) << "the tab lies inside its bar";
        EXPECT_TRUE(dialog->rect().contains(shown)) << "and the bar inside the dialog";
        // A real click at the centre of the wrapped rectangle also tests that the bar finds the
        // right tab from a mouse position, which SetCurSel would bypass.
        QTest::mouseClick(bar, Qt::LeftButton, {}, tab.center());
        EXPECT_EQ(tabs.GetCurSel(), i);
        EXPECT_EQ(bar->currentIndex(), i) << "the clicked tab shows as selected";
        QWidget* page = tabs.GetPage(i);
        EXPECT_TRUE(page->isVisible());
        EXPECT_GE(page->y(), bar->geometry().bottom()) << "the page lies below every row of tabs";
    }
    // The loop has left the last tab selected, so Apply runs from that page.
    dialog->ClickApply();
    EXPECT_FALSE(dialog->ReportBoxText().isEmpty());
}

TEST_F(ModuleColumn, JpegBitRateFieldTakesNoTyping) {
    // The cast yields null for a missing dialog as well as for one of another class, so the next
    // check covers both.
    auto* dialog = qobject_cast<CJpegDlg*>(Open(ModuleSlot::Jpeg));
    ASSERT_NE(dialog, nullptr);
    CJpegBitrateDlg* page = dialog->bitratePage;
    dialog->Tabs().SetCurSel(0);
    page->bitrateButton->click();
    EXPECT_TRUE(page->edit->isReadOnly());
    QTest::keyClicks(page->edit, "7");
    EXPECT_EQ(page->edit->text(), "1.5") << "what is shown is what is coded";
    // The spin box still changes the read-only field: one step takes 1.5 to 1.6, and the page's
    // stored value must follow the text.
    page->spin->stepUp();
    EXPECT_EQ(page->edit->text(), "1.6");
    EXPECT_FLOAT_EQ(page->m_fTargetBitrate, 1.6f);
    page->qualityButton->click();
    EXPECT_FALSE(page->edit->isReadOnly()) << "a quality can be typed";
}
