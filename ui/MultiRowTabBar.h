#pragma once
// CMultiRowTabBar: a tab bar that wraps its tabs into as many rows as its
// width needs, as a multi-line tab control does, so that every tab stays
// in view (no scroll arrows). Rows that wrap are stretched to the full
// width; the row of the current tab lies next to the pages, and the current
// tab is always drawn selected. Texts, colours, the
// current index and its signal are QTabBar's own.
#include <QTabBar>
#include <QVector>

class CMultiRowTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit CMultiRowTabBar(QWidget* parent = nullptr);

    // The tabs' rectangles for a bar `width` pixels wide, top row first.
    QVector<QRect> TabRects(int width) const;
    int RowCount(int width) const;
    int RowHeight() const;
    // Where tab `index` is drawn in the bar as it is now.
    QRect WrappedTabRect(int index) const;
    // The tab under a point of the bar, or -1.
    int WrappedTabAt(const QPoint& point) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int hovered_ = -1;
};
