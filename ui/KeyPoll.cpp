/*
 * Each poll moves injected presses into pending_, lets Qt process events under an application-wide
 * filter that adds real presses, then takes one. The rest wait: three presses found by one poll
 * make three calls return true.
 */
#include "ui/KeyPoll.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <utility>

namespace ostrel::ui {

namespace {

int& InjectedKeys() {
    static int injected = 0;
    return injected;
}

// Swallows user input (and requests to close a window) while installed,
// and counts the key presses.
class InputHold : public QObject {
public:
    explicit InputHold(int* presses) : presses_(presses) { QCoreApplication::instance()->installEventFilter(this); }
    ~InputHold() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress:
                // Auto-repeat arrives as further KeyPress events, so a held key counts more than
                // once.
                ++*presses_;
                return true;
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::Close:  // no window closes under a running loop
                return true;
            default:
                return false;
        }
    }

private:
    int* presses_;
};

}  // namespace

bool CKeyPoll::TakeKeyPress() {
    // Zeroing the shared counter gives injected presses to one poll only, even without an
    // application object.
    pending_ += std::exchange(InjectedKeys(), 0);
    if (QCoreApplication::instance()) {
        // The filter lasts just for this block, so normal input works again between polls.
        InputHold hold(&pending_);
        QCoreApplication::processEvents();
    }
    if (pending_ == 0) return false;
    --pending_;
    return true;
}

void InjectKeyPressForTesting(int count) { InjectedKeys() += count; }

}  // namespace ostrel::ui
