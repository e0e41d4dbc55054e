// Every module dialog the program registers, opened in the real main window
// on a document that offers it: each page's buttons, labels and fields lie
// inside their page, their group and the column, show their whole text, and
// no two overlap. The dialogs are found through the registered slots, so a
// module added to the list is checked without a line here.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOption>
#include <QTest>

#include <algorithm>
#include <functional>
#include <map>

#include "app/MainFrame.h"
#include "app/ModuleRegistration.h"
#include "app/OstrelApp.h"
#include "doc/DibDoc.h"
#include "doc/DocRegistry.h"
#include "imaging/StreamOpeners.h"
#include "modules/video/h264/H264CodecPaths.h"
#include "tests/app/ModuleAppFixture.h"
#include "platform/MessageRecorder.h"
#include "tests/modules/mpegdec/mpegdec_test_support.h"
#include "tests/support/BmpFixture.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"
#include "tests/support/YuvHeaderFixture.h"
#include "ui/Dialogs.h"
#include "ui/ElidedLabel.h"
#include "ui/ModuleDialog.h"
#include "ui/ReportBox.h"

using namespace ostrel::test;

namespace {

// The controls a page shows, without the parts of composite ones (the line
// edit inside a spin box).
std::vector<QWidget*> Controls(QWidget* page) {
    std::vector<QWidget*> controls;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        // Visibility is judged relative to the page, so a control counts unless it or a container
        // between it and the page is hidden.
        if (!w->isVisibleTo(page)) continue;
        // Group boxes and plain containers are left out: they enclose other controls and would
        // count as overlapping them.
        if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QLabel*>(w) && !qobject_cast<QLineEdit*>(w) &&
            !qobject_cast<QAbstractSpinBox*>(w) && !qobject_cast<QComboBox*>(w))
            continue;
        bool part = false;
        // The search starts at the parent, so a spin box or combo box is itself kept while the
        // widgets inside it are dropped.
        for (QWidget* p = w->parentWidget(); p && p != page; p = p->parentWidget())
            part = part || qobject_cast<QAbstractSpinBox*>(p) || qobject_cast<QComboBox*>(p);
        if (!part) controls.push_back(w);
    }
    return controls;
}

// Formats a rectangle for failure messages, for example "10,30 40x20" for x, y, width and height.
std::string Text(const QRect& r) {
    return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// Names a control by its visible text where it has one. Fields and containers fall back to their
// class name.
QString Name(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return QString("button \"%1\"").arg(b->text());
    if (auto* l = qobject_cast<QLabel*>(w)) return QString("label \"%1\"").arg(l->text());
    return w->metaObject()->className();
}

// Whether the control's whole text can be read at its size.
bool TextFits(QWidget* w) {
    // Asks for 4 pixels beyond the text, so a text 60 pixels wide needs a button of at least 64.
    if (auto* push = qobject_cast<QPushButton*>(w))
        return push->text().isEmpty() || push->fontMetrics().horizontalAdvance(push->text()) + 4 <= push->width();
    // For these two the minimum size hint is used because it counts the indicator as well as the
    // text.
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) return w->minimumSizeHint().width() <= w->width();
    if (auto* label = qobject_cast<QLabel*>(w); label && !label->wordWrap())
        return label->minimumSizeHint().width() <= label->width();
    // Wrapped labels, fields and combo boxes are not measured and count as fitting.
    return true;
}

// The rectangles of the two children of a's and b's nearest common parent
// that hold a and b, in that parent's coordinates.
std::pair<QRect, QRect> SidesInCommonParent(QWidget* a, QWidget* b) {
    // Climbs from a's parent until the widget also contains b. For a control in a group box and
    // one directly on the page this is the page, and the result is the group box's rectangle and
    // the second control's own.
    QWidget* parent = a->parentWidget();
    while (parent && !parent->isAncestorOf(b)) parent = parent->parentWidget();
    auto side = [parent](QWidget* w) {
        while (w->parentWidget() != parent) w = w->parentWidget();
        return w->geometry();
    };
    return {side(a), side(b)};
}

// Adds one open document of each kind to the base fixture and offers two nested walks:
// ForEveryDialog visits the registered modules, ForEveryPage the tabs of one dialog. The tests
// pass their checks in as callbacks, so a failure is reported with the module's caption and the
// page number from the surrounding traces.
class ModuleLayout : public ModuleAppFixture {
protected:
    void SetUp() override {
        ModuleAppFixture::SetUp();
        if (HasFatalFailure()) return;
        OpenOneOfEveryKind();
        // OpenOneOfEveryKind records a file that does not open as a failure and leaves it out of
        // docs_. This check stops the test before it runs with fewer than four documents.
        ASSERT_EQ(docs_.size(), 4u);
    }
    // The base TearDown calls this after ExitInstance and before it clears the module slots.
    void AfterExit() override { CloseStreams(); }
    // Opens every registered module's dialog on a document that offers it;
    // returns how many.
    int ForEveryDialog(const std::function<void(CModuleDialog*)>& check) {
        int opened = 0;
        for (int s = 0; s < kModuleSlotCount; ++s) {
            const auto slot = static_cast<ModuleSlot>(s);
            if (!ostrel::doc::HasModule(slot)) continue;
            SCOPED_TRACE(Module(slot).caption);
            CDibDoc* doc = Offering(slot);
            EXPECT_NE(doc, nullptr) << "no test document offers the module";
            // The EXPECT above does not stop the loop, so the missing document is skipped here and
            // the remaining modules are still checked.
            if (!doc) continue;
            doc->LaunchModule(slot);
            QCoreApplication::processEvents();
            CModuleDialog* dialog = doc->ModuleDialog(slot);
            EXPECT_NE(dialog, nullptr);
            if (!dialog) continue;
            EXPECT_TRUE(dialog->isVisible());
            // Only dialogs that really opened are counted, so a caller can tell from the result
            // whether its checks ran at all.
            ++opened;
            check(dialog);
        }
        return opened;
    }
    // Shows each page of the dialog in turn, a disabled tab's too.
    static void ForEveryPage(CModuleDialog* dialog, const std::function<void(QWidget*)>& check) {
        CXTabCtrl& tabs = dialog->Tabs();
        for (int i = 0; i < tabs.GetItemCount(); ++i) {
            QWidget* page = tabs.GetPage(i);
            if (!page) continue;
            SCOPED_TRACE("page " + std::to_string(i));
            // A disabled tab is enabled so that its page can be selected, and gets its old state
            // back after the check. A callback that returns early does not skip this.
            const bool enabled = tabs.IsTabEnabled(i);
            tabs.EnableTab(i, true);
            tabs.SetCurSel(i);
            QCoreApplication::processEvents();
            check(page);
            tabs.EnableTab(i, enabled);
        }
    }
};

}  // namespace

TEST_F(ModuleLayout, EveryPageOfEveryModuleFitsTheColumn) {
    CMainFrame* main = app_.MainFrame();
    // The number of dialogs is kept because a walk that opened nothing would otherwise pass
    // without checking anything.
    const int checked = ForEveryDialog([&](CModuleDialog* dialog) {
        const QRect column = CModuleDialog::ColumnRect(main->centralWidget()->geometry());
        // Maps the widget's own rectangle to main-window coordinates, those of the column.
        auto inColumn = [&](QWidget* w) { return column.contains(QRect(w->mapTo(main, QPoint(0, 0)), w->size())); };
        EXPECT_EQ(dialog->geometry(), column);
        for (QWidget* own : {static_cast<QWidget*>(dialog->ApplyButton()), static_cast<QWidget*>(dialog->ReportBox()),
                             static_cast<QWidget*>(dialog->Caption())})
            EXPECT_TRUE(inColumn(own)) << Name(own).toStdString();

        CXTabCtrl& tabs = dialog->Tabs();
        ForEveryPage(dialog, [&](QWidget* page) {
            EXPECT_TRUE(page->isVisible());
            EXPECT_TRUE(inColumn(page)) << "the page lies in the column";
            EXPECT_TRUE(QRect(QPoint(0, 0), tabs.size()).contains(page->geometry())) << "and in its tab control: " << Text(page->geometry()) << " in " << tabs.width() << " x "
                << tabs.height();
            const std::vector<QWidget*> controls = Controls(page);
            for (QWidget* w : controls) {
                const std::string name = Name(w).toStdString();
                // Checks against each container up to and including the page. A control can lie
                // inside the page and still be cut by the group box that holds it.
                for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
                    EXPECT_TRUE(p->rect().contains(QRect(w->mapTo(p, QPoint(0, 0)), w->size())))
                        << name << " " << Text(w->geometry()) << " sticks out of " << p->metaObject()->className()
                        << " " << Text(p->rect());
                    if (p == page) break;
                }
                EXPECT_TRUE(inColumn(w)) << name;
                EXPECT_TRUE(TextFits(w)) << name << " cut: " << w->width() << " pixels wide";
            }
            // Starting b at a + 1 compares each pair once: four controls give six comparisons.
            for (size_t a = 0; a < controls.size(); ++a)
                for (size_t b = a + 1; b < controls.size(); ++b) {
                    // Controls may sit in different group boxes, so both rectangles are mapped to
                    // the page before they are compared.
                    const QRect ra(controls[a]->mapTo(page, QPoint(0, 0)), controls[a]->size());
                    const QRect rb(controls[b]->mapTo(page, QPoint(0, 0)), controls[b]->size());
                    // Touching is allowed: a control at x 0 with width 10 covers pixels 0 to 9 and
                    // does not intersect one starting at 10.
                    EXPECT_FALSE(ra.intersects(rb))
                        << Name(controls[a]).toStdString() << " overlaps " << Name(controls[b]).toStdString();
                }
        });
    });
    // The still-image modules, the front ends and the video modules at least.
    EXPECT_GE(checked, 15);
}

TEST_F(ModuleLayout, TabWalksEveryPageInReadingOrderAndStaysInTheDialog) {
    ForEveryDialog([&](CModuleDialog* dialog) {
        ForEveryPage(dialog, [&](QWidget* page) {
            // Tab pressed from the tab bar (Cancel in a dialog without tabs)
            // until it comes back there.
            QWidget* bar = dialog->Tabs().TabBar();
            if (!bar->isVisible())
                for (QPushButton* b : dialog->findChildren<QPushButton*>())
                    if (b->text() == "Cancel") bar = b;
            bar->setFocus(Qt::TabFocusReason);
            std::vector<QWidget*> chain;
            bool left = false;
            // The limit ends the walk if the focus circles among other widgets and never returns
            // to the start.
            for (int presses = 0; presses < 200; ++presses) {
                // The key goes to whatever has the focus now, so each press continues from where
                // the last one arrived.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QWidget* focus = QApplication::focusWidget();
                if (focus == bar) break;
                if (!focus || !dialog->isAncestorOf(focus)) {
                    left = true;
                    break;
                }
                // Tab also passes the dialog's own controls outside the page. They are part of the
                // round but not of the page's chain.
                if (!page->isAncestorOf(focus)) continue;
                chain.push_back(focus);
                // The style draws its focus frame on a control that Tab reached.
                QStyleOption option;
                option.initFrom(focus);
                EXPECT_TRUE((option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_KeyboardFocusChange))
                    << Name(focus).toStdString();
            }
            EXPECT_FALSE(left) << "Tab leaves the dialog";
            // Fails when the walk left the dialog and also when it used up its 200 presses.
            EXPECT_EQ(QApplication::focusWidget(), bar) << "Tab comes round to where it started";
            std::vector<QWidget*> reachable;
            // The focus policy is a set of flags, so the bit is tested: StrongFocus includes
            // TabFocus, while ClickFocus alone does not.
            for (QWidget* w : Controls(page))
                if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled()) reachable.push_back(w);
            std::vector<QWidget*> sorted = chain;
            // Both lists are sorted by address, which makes the comparison independent of visiting
            // order. A control visited twice still shows up, as the chain then has an extra entry.
            std::sort(sorted.begin(), sorted.end());
            std::sort(reachable.begin(), reachable.end());
            EXPECT_EQ(sorted, reachable) << "Tab reaches every enabled control of the page once";
            // Each group box (any container) is walked through in one go ...
            std::map<QWidget*, std::pair<size_t, size_t>> span;  // container: first index, count
            for (size_t i = 0; i < chain.size(); ++i)
                for (QWidget* p = chain[i]->parentWidget(); p && p != page; p = p->parentWidget()) {
                    // Inserts the index and a zero count only at the container's first appearance.
                    // Later controls keep that first index and just raise the count, and nested
                    // containers are each counted.
                    auto [it, fresh] = span.try_emplace(p, i, 0);
                    ++it->second.second;
                }
            for (const auto& [container, s] : span) {
                size_t last = s.first;
                for (size_t i = s.first; i < chain.size(); ++i)
                    if (container->isAncestorOf(chain[i])) last = i;
                // If controls 2, 3 and 4 of the chain are in the group, 4 - 2 + 1 equals the count
                // of 3. With 2, 3 and 5 the span is 4 but the count still 3, so something outside
                // was visited in between.
                EXPECT_EQ(last - s.first + 1, s.second) << "Tab leaves and comes back to a " << Name(container).toStdString();
            }
            // ... and no step goes up to an earlier row or back left along a row.
            for (size_t i = 0; i + 1 < chain.size(); ++i) {
                // A step between two group boxes compares the boxes, not the controls. Going from
                // the bottom of a left group to the top of a right one is therefore not taken as a
                // step up.
                auto [a, b] = SidesInCommonParent(chain[i], chain[i + 1]);
                // Up means that b lies entirely above a's top edge.
                const bool up = b.bottom() <= a.top();
                // Back means that b shares a's row and ends to its left. With a at 100,30 and b at
                // 10,30, both 40x20, b's right edge is 49 and the step fails. A b at 10,60 starts
                // below a's top, so moving to the start of the next row is fine.
                const bool back = b.top() <= a.top() && b.bottom() > a.top() && b.right() <= a.left();
                EXPECT_FALSE(up || back) << "Tab goes from " << Name(chain[i]).toStdString() << " " << Text(a)
                                         << " to " << Name(chain[i + 1]).toStdString() << " " << Text(b);
            }
        });
    });
}

TEST_F(ModuleLayout, EscapeOnAnyPageKeepsTheDialogOpen) {
    ForEveryDialog([&](CModuleDialog* dialog) {
        ForEveryPage(dialog, [&](QWidget* page) {
            for (QWidget* control : Controls(page)) {
                // Picks the first enabled control that Tab can reach; the break below ends the
                // loop after it, so one control per page receives Escape.
                if (!control->isEnabled() || !(control->focusPolicy() & Qt::TabFocus)) continue;
                control->setFocus();
                QTest::keyClick(control, Qt::Key_Escape);
                EXPECT_TRUE(dialog->isVisible()) << "Escape on " << Name(control).toStdString();
                // Leaves only this page's check; the walk over the other pages and dialogs goes
                // on.
                if (!dialog->isVisible()) return;
                break;
            }
        });
    });
}


