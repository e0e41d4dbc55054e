#include "ui/MultiRowTabBar.h"

#include <QMouseEvent>
#include <QStyleOptionTab>
#include <QStyleOptionTabBarBase>
#include <QStylePainter>

#include <algorithm>

CMultiRowTabBar::CMultiRowTabBar(QWidget* parent) : QTabBar(parent) {
    setDrawBase(true);
    setExpanding(false);
    setUsesScrollButtons(false);
    // Texts are never cut short: a row wraps instead.
    setElideMode(Qt::ElideNone);
    setMouseTracking(true);
    // A new current tab may move rows: everything is drawn again.
    connect(this, &QTabBar::currentChanged, this, qOverload<>(&QWidget::update));
}

int CMultiRowTabBar::RowHeight() const {
    int height = 0;
    for (int i = 0; i < count(); ++i) height = std::max(height, tabSizeHint(i).height());
    return height;
}

QVector<QRect> CMultiRowTabBar::TabRects(int width) const {
    const int rowHeight = RowHeight();
    // Greedy rows, top down.
    QVector<QVector<int>> rows(1);
    QVector<int> widths(count());
    int used = 0;
    for (int i = 0; i < count(); ++i) {
        widths[i] = std::min(tabSizeHint(i).width(), std::max(width, 1));
        if (used > 0 && used + widths[i] > width) {
            rows.append(QVector<int>());
            used = 0;
        }
        rows.last().append(i);
        used += widths[i];
    }
    // As on a multi-line tab control, the row of the current tab lies next
    // to the pages, so that the selected tab joins its page.
    for (int r = 0; r + 1 < rows.size(); ++r)
        if (rows[r].contains(currentIndex())) {
            rows.append(rows.takeAt(r));
            break;
        }
    QVector<QRect> rects(count());
    for (int r = 0; r < rows.size(); ++r) {
        int natural = 0;
        for (int i : rows[r]) natural += widths[i];
        // Wrapped rows share out the spare width, as a multi-line control does.
        const int spare = rows.size() > 1 ? std::max(width - natural, 0) : 0;
        int x = 0;
        for (int k = 0; k < rows[r].size(); ++k) {
            const int i = rows[r][k];
            const int extra = spare / rows[r].size() + (k < spare % rows[r].size() ? 1 : 0);
            rects[i] = QRect(x, r * rowHeight, widths[i] + extra, rowHeight);
            x += rects[i].width();
        }
    }
    return rects;
}

int CMultiRowTabBar::RowCount(int width) const {
    int rows = 0;
    for (const QRect& r : TabRects(width)) rows = std::max(rows, r.bottom() / std::max(RowHeight(), 1) + 1);
    return std::max(rows, 1);
}

int CMultiRowTabBar::heightForWidth(int width) const { return RowCount(width) * RowHeight(); }

QSize CMultiRowTabBar::sizeHint() const {
    int width = 0;
    for (int i = 0; i < count(); ++i) width += tabSizeHint(i).width();
    return QSize(width, RowHeight());
}

QSize CMultiRowTabBar::minimumSizeHint() const { return QSize(0, RowHeight()); }

QRect CMultiRowTabBar::WrappedTabRect(int index) const {
    const QVector<QRect> rects = TabRects(width());
    return index >= 0 && index < rects.size() ? rects[index] : QRect();
}

int CMultiRowTabBar::WrappedTabAt(const QPoint& point) const {
    const QVector<QRect> rects = TabRects(width());
    for (int i = 0; i < rects.size(); ++i)
        if (rects[i].contains(point)) return i;
    return -1;
}

void CMultiRowTabBar::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    const QVector<QRect> rects = TabRects(width());
    QStyleOptionTabBarBase base;
    base.initFrom(this);
    base.shape = shape();
    const int overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this);
    base.rect = QRect(0, height() - overlap, width(), overlap);
    if (drawBase()) painter.drawPrimitive(QStyle::PE_FrameTabBarBase, base);

    auto drawTab = [&](int i) {
        QStyleOptionTab option;
        initStyleOption(&option, i);
        // QTabBar fills the option from its own one-row layout; the wrapped
        // layout gives the place, and the text is never cut.
        option.rect = rects[i];
        option.text = tabText(i);
        // Position within its row, for the style's rounded ends.
        const bool first = rects[i].left() == 0;
        const bool last = i + 1 >= rects.size() || rects[i + 1].top() != rects[i].top();
        option.position = first && last ? QStyleOptionTab::OnlyOneTab
                          : first       ? QStyleOptionTab::Beginning
                          : last        ? QStyleOptionTab::End
                                        : QStyleOptionTab::Middle;
        option.state.setFlag(QStyle::State_Selected, i == currentIndex());
        option.state.setFlag(QStyle::State_MouseOver, i == hovered_);
        painter.drawControl(QStyle::CE_TabBarTab, option);
    };
    // The current tab last, so that it lies over its neighbours.
    for (int i = 0; i < count(); ++i)
        if (i != currentIndex()) drawTab(i);
    if (currentIndex() >= 0 && currentIndex() < count()) drawTab(currentIndex());
}

void CMultiRowTabBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const int index = WrappedTabAt(event->position().toPoint());
    if (index >= 0) setCurrentIndex(index);
    event->accept();
}

void CMultiRowTabBar::mouseMoveEvent(QMouseEvent* event) {
    const int index = WrappedTabAt(event->position().toPoint());
    if (index != hovered_) {
        hovered_ = index;
        update();
    }
    event->accept();
}

void CMultiRowTabBar::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

// The wheel does not flip through tabs: every tab is in view to be clicked.
void CMultiRowTabBar::wheelEvent(QWheelEvent* event) { event->ignore(); }

void CMultiRowTabBar::leaveEvent(QEvent* event) {
    hovered_ = -1;
    update();
    QTabBar::leaveEvent(event);
}
