// The key poll takes pending key presses one at a time and holds back
// other user input and close requests while it lets Qt deliver events.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>

#include "tests/support/QtTestApp.h"
#include "ui/KeyPoll.h"

using ostrel::test::QtApp;
using ostrel::ui::CKeyPoll;

TEST(KeyPoll, TakesQueuedAndInjectedKeyPressesOneAtATime) {
    QtApp();
    QPushButton button("Apply");
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
    button.show();
    CKeyPoll poll;
    EXPECT_FALSE(poll.TakeKeyPress());

    // Two real key presses and a click are waiting in the queue.
    for (int i = 0; i < 2; ++i) {
        QCoreApplication::postEvent(&button, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier));
        QCoreApplication::postEvent(&button, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier));
    }
    const QPointF centre(button.width() / 2.0, button.height() / 2.0);
    QCoreApplication::postEvent(&button, new QMouseEvent(QEvent::MouseButtonPress, centre, button.mapToGlobal(centre),
                                                         Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(&button, new QMouseEvent(QEvent::MouseButtonRelease, centre, button.mapToGlobal(centre),
                                                         Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    EXPECT_TRUE(poll.TakeKeyPress());
    EXPECT_TRUE(poll.TakeKeyPress());
    EXPECT_FALSE(poll.TakeKeyPress());
    EXPECT_EQ(clicks, 0);  // neither the keys nor the mouse reached the button

    // A window is not closed under a running loop.
    QCoreApplication::postEvent(&button, new QCloseEvent);
    EXPECT_FALSE(poll.TakeKeyPress());
    EXPECT_TRUE(button.isVisible());

    ostrel::ui::InjectKeyPressForTesting(1);
    EXPECT_TRUE(poll.TakeKeyPress());
    EXPECT_FALSE(poll.TakeKeyPress());
}
