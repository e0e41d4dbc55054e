#pragma once
// CXTabCtrl: a tab bar with one child page per tab, where single tabs can
// be disabled. A disabled tab is drawn grey and can never become current;
// disabling the current tab keeps it current (and its page visible) until
// the user picks another tab. The control does not own its pages' lifetime
// beyond Qt's parent/child ownership. When the tabs do not fit in one row
// the row wraps, and the pages move down by the rows added.
#include <QPoint>
#include <QSize>
#include <QString>
#include <QVector>
#include <QWidget>

#include "ui/MultiRowTabBar.h"

class CXTabCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CXTabCtrl(QWidget* parent = nullptr);
    ~CXTabCtrl() override;

    // Appends a tab for the page, shown at the page origin; the first page
    // is shown, later ones hidden. New tabs are enabled.
    void AddTab(QWidget* page, const QString& text, int image);
    void EnableTab(int index, bool enable);
    bool IsTabEnabled(int index) const;
    // Gives tab `index` a new page, text and image; the new page is hidden
    // and the current tab's page is shown again.
    void ReplaceTab(int index, QWidget* page, const QString& text, int image);

    int GetItemCount() const { return pages_.size(); }
    int GetCurSel() const { return bar_->currentIndex(); }
    // Selects a tab as a click would: refused for a disabled tab.
    void SetCurSel(int index);
    QWidget* GetPage(int index) const { return index >= 0 && index < pages_.size() ? pages_[index] : nullptr; }
    CMultiRowTabBar* TabBar() const { return bar_; }

    // Where every page sits inside the control while the tabs fit in one row.
    static constexpr QPoint kPageOrigin{4, 28};
    // Where the pages sit now: below every row of tabs.
    QPoint PageOrigin() const { return PageOriginFor(width()); }
    // The room every page needs (the largest page); the control is never
    // lower than the tab rows plus that.
    void SetPageExtent(const QSize& extent);
    // Only several tabs can wrap into more rows.
    bool hasHeightForWidth() const override { return GetItemCount() > 1 && !pageExtent_.isEmpty(); }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    void SelectionChanged(int index);

protected:
    // The tab rows are as wide as the control; the pages sit below them.
    void resizeEvent(QResizeEvent* event) override;

private:
    QPoint PageOriginFor(int width) const;
    void PlacePages();
    void OnCurrentChanged(int index);
    void HidePage(QWidget* page);
    void Repaint(int index);

    CMultiRowTabBar* bar_;
    QSize pageExtent_;
    QVector<QWidget*> pages_;
    QVector<bool> enabled_;
    int previous_ = -1;  // the tab selected before the current change
};
