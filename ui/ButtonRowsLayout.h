#pragma once
// CButtonRowsLayout: the rows of a group of push-like choice buttons. As
// many buttons go into a row as fit the width the layout is given (at most
// `maxPerRow`, 0: no limit); the rest wrap into further rows, and the rows
// are balanced (twelve buttons in two rows of six, not seven and five).
// Buttons share one cell width, up to their width cap, so the columns line
// up; the layout's height follows its width.
#include <QLayout>
#include <QList>

class CButtonRowsLayout : public QLayout {
public:
    explicit CButtonRowsLayout(QWidget* parent, int maxPerRow = 0);
    ~CButtonRowsLayout() override;

    // Buttons per row for a content width (without the margins).
    int PerRow(int contentWidth) const;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

private:
    // The width every button wants (its hint, capped) and the tallest hint.
    QSize Cell() const;
    int Rows(int perRow) const { return perRow > 0 ? (count() + perRow - 1) / perRow : 0; }
    int HeightOfRows(int rows) const;

    QList<QLayoutItem*> items_;
    int maxPerRow_;
};
