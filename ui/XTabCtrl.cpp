/*
 * Keeps a row of pages in step with a tab bar, using one index for the bar's tabs, the pages and
 * their enabled flags. The bar changes its current tab first and OnCurrentChanged then accepts the
 * change, swapping the visible page, or puts the bar back to previous_. Resizing, adding a tab and
 * setting the page extent all lead to PlacePages, which moves the pages below however many tab
 * rows the width gives.
 */
#include "ui/XTabCtrl.h"

#include <QApplication>
#include <QPalette>
#include <QResizeEvent>
#include <QSignalBlocker>

#include <algorithm>

CXTabCtrl::CXTabCtrl(QWidget* parent) : QWidget(parent), bar_(new CMultiRowTabBar(this)) {
    bar_->move(0, 0);
    connect(bar_, &QTabBar::currentChanged, this, &CXTabCtrl::OnCurrentChanged);
}

CXTabCtrl::~CXTabCtrl() = default;

// A null page still takes its slot, so later indexes keep matching the bar's.
void CXTabCtrl::AddTab(QWidget* page, const QString& text, int /*image: no image list is attached*/) {
    const int index = pages_.size();
    pages_.append(page);
    enabled_.append(true);
    if (page) {
        page->setParent(this);
        page->move(PageOrigin());
        page->setVisible(index == 0);
    }
    {
        // The first tab added to an empty bar becomes current and would emit currentChanged; its
        // page and previous_ are set here instead.
        QSignalBlocker block(bar_);
        bar_->addTab(text);
    }
    PlacePages();
    Repaint(index);
    if (index == 0) previous_ = 0;
}

void CXTabCtrl::EnableTab(int index, bool enable) {
    if (index < 0 || index >= enabled_.size() || enabled_[index] == enable) return;
    enabled_[index] = enable;
    Repaint(index);
}

bool CXTabCtrl::IsTabEnabled(int index) const {
    return index >= 0 && index < enabled_.size() && enabled_[index];
}

void CXTabCtrl::ReplaceTab(int index, QWidget* page, const QString& text, int) {
    if (index < 0 || index >= pages_.size()) return;
    QWidget* current = GetPage(GetCurSel());
    pages_[index] = page;
    if (page) {
        page->setParent(this);
        page->move(PageOrigin());
        page->hide();
    }
    bar_->setTabText(index, text);
    if (QWidget* shown = current == pages_[index] ? page : current) shown->show();
    update();
}

void CXTabCtrl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlacePages();
}

// With three rows of 20 pixels each, y is 28 + 2 * 20 = 68; x stays 4.
QPoint CXTabCtrl::PageOriginFor(int width) const {
    return kPageOrigin + QPoint(0, (bar_->RowCount(width) - 1) * bar_->RowHeight());
}

void CXTabCtrl::PlacePages() {
    bar_->setGeometry(0, 0, width(), bar_->heightForWidth(width()));
    for (QWidget* page : pages_)
        if (page) page->move(PageOrigin());
    // Rows added by a narrower control make it taller, never the pages smaller.
    if (!pageExtent_.isEmpty()) setMinimumHeight(heightForWidth(width()));
    bar_->update();
}

void CXTabCtrl::SetPageExtent(const QSize& extent) {
    pageExtent_ = extent;
    setMinimumWidth(extent.width() + 2 * kPageOrigin.x());
    PlacePages();
    updateGeometry();
}

int CXTabCtrl::heightForWidth(int width) const { return PageOriginFor(width).y() + pageExtent_.height() + 4; }

QSize CXTabCtrl::sizeHint() const {
    // The width is settled first because the number of tab rows, and so the height, depends on it.
    const int width = std::max(pageExtent_.width() + 2 * kPageOrigin.x(), bar_->sizeHint().width());
    return QSize(width, heightForWidth(width));
}

void CXTabCtrl::SetCurSel(int index) { bar_->setCurrentIndex(index); }

void CXTabCtrl::OnCurrentChanged(int index) {
    if (index < 0) return;
    if (!IsTabEnabled(index)) {
        // A disabled tab never becomes current: back to the one we left.
        QSignalBlocker block(bar_);
        // previous_ still holds the last accepted tab, and blocking the signal keeps this step
        // from re-entering the handler.
        bar_->setCurrentIndex(previous_);
        return;
    }
    if (QWidget* page = GetPage(index)) page->show();
    if (QWidget* old = GetPage(previous_); old && previous_ != index) HidePage(old);
    // Set before the signal, so a slot that selects another tab starts from the right one.
    previous_ = index;
    emit SelectionChanged(index);
}

void CXTabCtrl::HidePage(QWidget* page) {
    // A hidden page passes its focus on along the window's focus chain,
    // which leads out of the module column into a picture window and would
    // make that window's document the active one: the tabs take it instead.
    if (page->isAncestorOf(QApplication::focusWidget())) bar_->setFocus(Qt::TabFocusReason);
    page->hide();
}

// Only the text colour changes: the bar itself still lets a grey tab be clicked, and
// OnCurrentChanged refuses it. The index must be valid.
void CXTabCtrl::Repaint(int index) {
    const QPalette& palette = QApplication::palette();
    bar_->setTabTextColor(index, enabled_[index] ? palette.color(QPalette::ButtonText)
                                                 : palette.color(QPalette::Disabled, QPalette::Text));
    bar_->update();
}
