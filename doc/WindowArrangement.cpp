/*
 * Places the visible subwindows of an MDI area in the part left of the module column. Both
 * commands first work out that free rectangle and list the windows in creation order, then
 * restore, resize and move each one. Positions are settled last, from the size a window really
 * has, because a window may refuse the size asked for.
 */
#include "doc/WindowArrangement.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>

#include <algorithm>
#include <cmath>

#include "ui/ModuleDialog.h"

namespace {

std::vector<QMdiSubWindow*> VisibleWindows(const QMdiArea& area) {
    std::vector<QMdiSubWindow*> windows;
    for (QMdiSubWindow* w : area.subWindowList(QMdiArea::CreationOrder))
        if (w->isVisible()) windows.push_back(w);
    return windows;
}

// Moves a window so that as much of it as possible lies in `free`, its
// top-left corner never outside.
QPoint Inside(const QRect& free, QPoint at, const QSize& size) {
    // QRect::right() is the last pixel inside, hence the + 1. The outer max wins when the window
    // is wider than the free part, so its left edge stays visible.
    at.setX(std::max(free.left(), std::min(at.x(), free.right() + 1 - size.width())));
    at.setY(std::max(free.top(), std::min(at.y(), free.bottom() + 1 - size.height())));
    return at;
}

}  // namespace

int CascadeStep(const QWidget& window) {
    return window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window) +
           window.style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &window);
}

QRect FreeWorkspace(const QMdiArea& area) {
    const QRect all = area.viewport()->rect();
    // A viewport narrower than the column gives an empty rectangle instead of a negative width;
    // TileCells then returns no cells.
    return all.adjusted(0, 0, -std::min(kModuleColumnWidth, all.width()), 0);
}

std::vector<QRect> TileCells(int count, const QRect& free) {
    std::vector<QRect> cells;
    if (count <= 0 || free.isEmpty()) return cells;
    // Five windows give ceil(2.24) = 3 columns and 2 rows; the two windows of the last row each
    // take half the width.
    const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    const int rows = (count + columns - 1) / columns;
    for (int i = 0; i < count; ++i) {
        const int row = i / columns, column = i % columns;
        // The last row's windows share its width.
        const int inRow = row == rows - 1 ? count - row * columns : columns;
        // Both edges come from the full width, so neighbours meet exactly and the rounding is
        // spread: a width of 100 in three cells has borders 0, 33, 66 and 100.
        const int left = free.left() + free.width() * column / inRow;
        const int right = free.left() + free.width() * (column + 1) / inRow;
        const int top = free.top() + free.height() * row / rows;
        const int bottom = free.top() + free.height() * (row + 1) / rows;
        cells.emplace_back(QPoint(left, top), QPoint(right - 1, bottom - 1));
    }
    return cells;
}

void TileWindows(QMdiArea& area) {
    const QRect free = FreeWorkspace(area);
    const std::vector<QMdiSubWindow*> windows = VisibleWindows(area);
    const std::vector<QRect> cells = TileCells(static_cast<int>(windows.size()), free);
    // Counting cells, not windows, leaves the windows untouched when there is no free space.
    for (size_t i = 0; i < cells.size(); ++i) {
        QMdiSubWindow* w = windows[i];
        // A maximized or minimized window has to return to its normal state before its size and
        // place are set.
        w->showNormal();
        w->resize(cells[i].size());  // the window's own rules may keep it larger
        w->move(Inside(free, cells[i].topLeft(), w->size()));
    }
}

void CascadeWindows(QMdiArea& area) {
    const QRect free = FreeWorkspace(area);
    const std::vector<QMdiSubWindow*> windows = VisibleWindows(area);
    if (windows.empty()) return;
    const int step = CascadeStep(*windows.front());
    int k = 0;
    for (QMdiSubWindow* w : windows) {
        w->showNormal();
        // A window larger than the free part is made to fit it, as far as
        // its own size rules allow.
        if (w->width() > free.width() || w->height() > free.height()) w->resize(w->size().boundedTo(free.size()));
        QPoint at = free.topLeft() + QPoint(k * step, k * step);
        // The first window of a run is exempt, since restarting could not place it any better.
        if (k > 0 && (at.x() + w->width() > free.right() + 1 || at.y() + w->height() > free.bottom() + 1)) {
            k = 0;
            at = free.topLeft();
        }
        w->move(Inside(free, at, w->size()));
        // Raising in cascade order puts each window over the one before, leaving the earlier
        // captions in view.
        w->raise();
        ++k;
    }
    if (QMdiSubWindow* last = windows.back()) area.setActiveSubWindow(last);
}
