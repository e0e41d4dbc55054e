#pragma once
// CXTabCtrl: a tab bar with one child page per tab, where single tabs can
// be disabled. A disabled tab is drawn grey and can never become current;
// disabling the current tab keeps it current (and its page visible) until
// the user picks another tab. The control does not own its pages' lifetime
// beyond Qt's parent/child ownership.
#include <QPoint>
#include <QString>
#include <QTabBar>
#include <QVector>
#include <QWidget>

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
    QTabBar* TabBar() const { return bar_; }

    // Where every page sits inside the control.
    static constexpr QPoint kPageOrigin{4, 28};

signals:
    void SelectionChanged(int index);

protected:
    // The tab row is as wide as the control; rows that do not fit scroll.
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnCurrentChanged(int index);
    void Repaint(int index);

    QTabBar* bar_;
    QVector<QWidget*> pages_;
    QVector<bool> enabled_;
    int previous_ = -1;  // the tab selected before the current change
};
