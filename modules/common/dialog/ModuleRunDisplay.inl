#pragma once
#include <QApplication>

namespace ostrel {

template <class Apply>
auto RunWithWaitCursor(Apply&& apply) -> decltype(apply()) {
    struct WaitCursor {
        WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
        ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    } cursor;
    return apply();
}

}  // namespace ostrel
