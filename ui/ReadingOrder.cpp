#include "ui/ReadingOrder.h"

#include <QLayout>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace {

bool TakesTab(const QWidget* w) { return (w->focusPolicy() & Qt::TabFocus) && !w->isHidden(); }

// Whether Tab can reach something inside w (w itself included).
bool HoldsTabStop(const QWidget* w) {
    if (w->isHidden() || w->isWindow()) return false;
    if (TakesTab(w)) return true;
    for (const QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (HoldsTabStop(child)) return true;
    return false;
}

// The children of `container` that hold tab stops, in rows (a child whose
// middle lies above the bottom of the row's topmost child joins the row;
// a child spanning rows goes with the row of its middle), each row left to
// right.
std::vector<QWidget*> InReadingOrder(QWidget* container) {
    std::vector<QWidget*> items;
    for (QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (HoldsTabStop(child)) items.push_back(child);
    std::stable_sort(items.begin(), items.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    std::vector<QWidget*> ordered;
    for (size_t first = 0; first < items.size();) {
        const int bottom = items[first]->geometry().bottom();
        size_t end = first + 1;
        while (end < items.size() && items[end]->geometry().center().y() <= bottom) ++end;
        std::stable_sort(items.begin() + first, items.begin() + end,
                         [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
        ordered.insert(ordered.end(), items.begin() + first, items.begin() + end);
        first = end;
    }
    return ordered;
}

// Controls that take Tab themselves (a spin box, a combo box) are walked as one.
void Collect(QWidget* container, std::vector<QWidget*>& stops) {
    for (QWidget* item : InReadingOrder(container)) {
        if (TakesTab(item)) stops.push_back(item);
        else Collect(item, stops);
    }
}

// Lays out the container and everything in it, outer layouts first, so
// that hidden pages have their geometry too.
void LayOut(QWidget* container) {
    if (QLayout* layout = container->layout()) {
        layout->invalidate();
        layout->activate();
    }
    for (QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow()) LayOut(child);
}

}  // namespace

std::vector<QWidget*> TabStopsInReadingOrder(QWidget* container) {
    LayOut(container);
    std::vector<QWidget*> stops;
    Collect(container, stops);
    return stops;
}

void ChainTabStops(QWidget* before, const std::vector<QWidget*>& stops) {
    for (QWidget* stop : stops) {
        QWidget::setTabOrder(before, stop);
        before = stop;
    }
}
