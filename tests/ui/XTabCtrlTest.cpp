/*
 * Checks a tab control of three pages through what it shows: the selected index, the pages'
 * visibility and the tab bar's texts and colours. Each case builds its own Tabs fixture, in which
 * tab 0 is current at first. The cases on disabling rest on one rule: a disabled tab refuses
 * selection, but keeps it if it already has it.
 */
#include <gtest/gtest.h>

#include <QTabBar>

#include "tests/support/QtTestApp.h"
#include "ui/XTabCtrl.h"

using ostrel::test::QtApp;

namespace {
struct Tabs {
    Tabs() {
        QtApp();
        for (int i = 0; i < 3; ++i) {
            pages[i] = new QWidget;
            pages[i]->resize(100, 40);
            tabs.AddTab(pages[i], QString("Page %1").arg(i), i);
        }
        tabs.resize(300, 120);
        tabs.show();
    }
    bool Visible(int i) const { return pages[i]->isVisible(); }
    // Members are initialised in the order of declaration, and before the constructor body, so
    // this one must stay above tabs: that is a widget, and QWidget needs an existing QApplication.
    bool qt = (QtApp(), true);  // before any widget
    CXTabCtrl tabs;
    QWidget* pages[3];
};
}  // namespace

TEST(XTabCtrl, FirstPageShowsAndPagesSitAtTheOrigin) {
    Tabs t;
    EXPECT_TRUE(t.Visible(0));
    EXPECT_FALSE(t.Visible(1));
    EXPECT_FALSE(t.Visible(2));
    EXPECT_EQ(t.pages[1]->pos(), CXTabCtrl::kPageOrigin);
    EXPECT_EQ(t.pages[1]->size(), QSize(100, 40));
    t.tabs.SetCurSel(2);
    EXPECT_EQ(t.tabs.GetCurSel(), 2);
    EXPECT_FALSE(t.Visible(0));
    EXPECT_TRUE(t.Visible(2));
}

TEST(XTabCtrl, DisabledTabsCannotBeSelected) {
    Tabs t;
    t.tabs.EnableTab(1, false);
    EXPECT_FALSE(t.tabs.IsTabEnabled(1));
    t.tabs.SetCurSel(1);  // as a click would
    EXPECT_EQ(t.tabs.GetCurSel(), 0);
    EXPECT_TRUE(t.Visible(0));
    EXPECT_FALSE(t.Visible(1));
    // Its text is grey, the others' is not.
    EXPECT_NE(t.tabs.TabBar()->tabTextColor(1), t.tabs.TabBar()->tabTextColor(0));
    t.tabs.EnableTab(1, true);
    t.tabs.SetCurSel(1);
    EXPECT_EQ(t.tabs.GetCurSel(), 1);
}

TEST(XTabCtrl, DisablingTheCurrentTabKeepsItCurrent) {
    Tabs t;
    t.tabs.SetCurSel(2);
    t.tabs.EnableTab(2, false);
    EXPECT_EQ(t.tabs.GetCurSel(), 2);
    EXPECT_TRUE(t.Visible(2));
    t.tabs.SetCurSel(0);  // leaving it is allowed
    EXPECT_EQ(t.tabs.GetCurSel(), 0);
    t.tabs.SetCurSel(2);  // coming back is not
    EXPECT_EQ(t.tabs.GetCurSel(), 0);
}

TEST(XTabCtrl, ReplacingATabKeepsTheCurrentPageShown) {
    Tabs t;
    auto* fresh = new QWidget;
    t.tabs.ReplaceTab(1, fresh, "New", 1);
    // The new page takes index 1, which is not current, so it stays hidden until that tab is
    // selected.
    EXPECT_EQ(t.tabs.GetPage(1), fresh);
    EXPECT_EQ(t.tabs.TabBar()->tabText(1), "New");
    EXPECT_FALSE(fresh->isVisible());
    EXPECT_TRUE(t.Visible(0));
    t.tabs.SetCurSel(1);
    EXPECT_TRUE(fresh->isVisible());
}
