// The "Select Window" list when picture windows close while it is open.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include "app/SelectWindowDlg.h"
#include "tests/support/QtTestApp.h"

using ostrel::test::QtApp;

TEST(SelectWindowDlg, AWindowClosedWhileTheListIsOpenLeavesItAndIsNeverChosen) {
    QtApp();
    const struct {
        const char* name;
        int closed;    // the window that closes
        int selected;  // the row chosen before it closes
        bool deleted;  // gone, or only closed (its deletion still pending)
        const char* chosen;  // the title Chosen() gives, or null
    } cases[] = {
        {"the chosen window, deleted", 1, 1, true, nullptr},
        {"the chosen window, closed", 1, 1, false, nullptr},
        {"another window, deleted", 0, 2, true, "w2"},
        {"another window, closed", 2, 0, false, "w0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QMdiArea area;
        area.resize(400, 300);
        area.show();
        QList<QMdiSubWindow*> windows;
        for (int i = 0; i < 3; ++i) {
            auto* w = area.addSubWindow(new QWidget);
            w->setAttribute(Qt::WA_DeleteOnClose);
            w->setWindowTitle(QString("w%1").arg(i));
            w->show();
            windows << w;
        }
        CSelectWindowDlg dialog(windows, windows[0]);
        dialog.List()->setCurrentRow(c.selected);
        QPointer<QMdiSubWindow> closing = windows[c.closed];
        closing->close();
        if (c.deleted) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(closing.isNull(), c.deleted);
        QMdiSubWindow* chosen = dialog.Chosen();
        EXPECT_EQ(chosen ? chosen->windowTitle().toStdString() : "(none)", c.chosen ? c.chosen : "(none)");
        // Once the window is gone, its row is too.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QStringList rows;
        for (int i = 0; i < dialog.List()->count(); ++i) rows << dialog.List()->item(i)->text();
        QStringList expected = {"w0", "w1", "w2"};
        expected.removeAt(c.closed);
        EXPECT_EQ(rows, expected);
        chosen = dialog.Chosen();
        EXPECT_EQ(chosen ? chosen->windowTitle().toStdString() : "(none)", c.chosen ? c.chosen : "(none)");
    }
}
