/*
 * Arranges buttons in a grid of equal cells whose column count depends on the width at hand. Cell
 * measures the buttons, PerRow turns a width into a balanced column count, and the size queries
 * and setGeometry both build on these, so the height Qt is told matches the rows that are placed.
 * Nothing is cached: each query measures the items again.
 */
#include "ui/ButtonRowsLayout.h"

#include <QWidget>

#include <algorithm>

CButtonRowsLayout::CButtonRowsLayout(QWidget* parent, int maxPerRow) : QLayout(parent), maxPerRow_(maxPerRow) {}

// The layout owns its items. takeAt removes the one it returns and gives null once the list is
// empty, which ends the loop.
CButtonRowsLayout::~CButtonRowsLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void CButtonRowsLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* CButtonRowsLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

QSize CButtonRowsLayout::Cell() const {
    QSize cell(0, 0);
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        // The hint is capped by the maximum width, but the minimum width wins over both. Hidden
        // items are skipped here, though they still count as places in the grid.
        const int wanted = std::max(item->minimumSize().width(),
                                    std::min(item->sizeHint().width(), item->maximumSize().width()));
        cell = cell.expandedTo(QSize(wanted, item->sizeHint().height()));
    }
    return cell;
}

int CButtonRowsLayout::PerRow(int contentWidth) const {
    const int n = count();
    if (n == 0) return 0;
    const int cell = std::max(1, Cell().width());
    const int gap = std::max(0, spacing());
    // The last cell needs no gap after it, so one gap is added to the width: 500 with cells of 60
    // and gaps of 10 gives 510 / 70 = 7.
    int perRow = std::max(1, (contentWidth + gap) / (cell + gap));
    perRow = std::min(perRow, n);
    if (maxPerRow_ > 0) perRow = std::min(perRow, maxPerRow_);
    // As few rows as that allows, as evenly filled as possible.
    const int rows = Rows(perRow);
    // Rounds up: twelve buttons at seven per row need two rows, hence six per row.
    return (n + rows - 1) / rows;
}

int CButtonRowsLayout::HeightOfRows(int rows) const {
    const QMargins m = contentsMargins();
    if (rows == 0) return m.top() + m.bottom();
    return m.top() + m.bottom() + rows * Cell().height() + (rows - 1) * std::max(0, spacing());
}

int CButtonRowsLayout::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    return HeightOfRows(Rows(PerRow(width - m.left() - m.right())));
}

QSize CButtonRowsLayout::sizeHint() const {
    const QMargins m = contentsMargins();
    const int perRow = maxPerRow_ > 0 ? std::min(maxPerRow_, count()) : count();
    const int width = perRow * Cell().width() + std::max(0, perRow - 1) * std::max(0, spacing());
    return QSize(width + m.left() + m.right(), HeightOfRows(Rows(perRow)));
}

QSize CButtonRowsLayout::minimumSize() const {
    const QMargins m = contentsMargins();
    return QSize(Cell().width() + m.left() + m.right(), HeightOfRows(count() > 0 ? 1 : 0));
}

void CButtonRowsLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int perRow = PerRow(area.width());
    // No items: leaves before the division below.
    if (perRow == 0) return;
    const int gap = std::max(0, spacing());
    const QSize cell = Cell();
    // The cells share the row's width, each up to the widest button's cap.
    int cap = 0;
    for (QLayoutItem* item : items_) cap = std::max(cap, item->maximumSize().width());
    const int share = (area.width() - (perRow - 1) * gap) / perRow;
    const int width = std::max(1, std::min(share, std::max(cap, cell.width())));
    for (int i = 0; i < count(); ++i) {
        QLayoutItem* item = items_[i];
        const int row = i / perRow, column = i % perRow;
        const QPoint at(area.left() + column * (width + gap), area.top() + row * (cell.height() + gap));
        // A button with a smaller maximum stays narrower than its cell, but its column still
        // starts in line.
        item->setGeometry(QRect(at, QSize(std::min(width, item->maximumSize().width()), cell.height())));
    }
}
