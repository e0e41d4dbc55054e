#include "ui/ModuleDialog.h"

#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/ElidedLabel.h"
#include "ui/ReadingOrder.h"
#include "ui/ReportBox.h"

CModuleDialog::CModuleDialog(QWidget* parent, const QString& caption)
    : QDialog(parent),
      caption_(new CElidedLabel),
      tabs_(new CXTabCtrl),
      group_(new QGroupBox),
      apply_(new QPushButton("Apply")),
      cancel_(new QPushButton("Cancel")),
      buttons_(new QHBoxLayout),
      body_(new QVBoxLayout),
      reportBox_(new CReportBox) {
    // A panel of the main window, not a window of its own: the window
    // manager has nothing to move, maximise or push off the screen.
    if (parent) setWindowFlags(Qt::Widget);
    setModal(false);
    setAutoFillBackground(true);
    setWindowTitle(caption);
    // The caption, drawn as a title bar; a caption wider than the column
    // ends in an ellipsis, and the full text is its tool tip.
    caption_->setObjectName("caption");
    caption_->setAutoFillBackground(true);
    caption_->setBackgroundRole(QPalette::Highlight);
    caption_->setForegroundRole(QPalette::HighlightedText);
    caption_->setContentsMargins(4, 2, 4, 2);
    QFont bold = caption_->font();
    bold.setBold(true);
    caption_->setFont(bold);
    caption_->SetFullText(caption);
    auto* groupLayout = new QVBoxLayout(group_);
    groupLayout->setContentsMargins(2, 2, 2, 2);
    groupLayout->addWidget(tabs_);
    buttons_->addWidget(apply_);
    buttons_->addWidget(cancel_);
    body_->setContentsMargins(4, 4, 4, 0);  // narrow: the pages need the column's width
    body_->addWidget(group_);
    body_->addLayout(buttons_);
    body_->addWidget(reportBox_, 1);
    auto* layout = new QVBoxLayout(this);
    // The report box reaches down to the bottom of the column.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(caption_);
    layout->addLayout(body_, 1);
    apply_->setAutoDefault(false);
    cancel_->setAutoDefault(false);
    connect(apply_, &QPushButton::clicked, this, &CModuleDialog::ClickApply);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void CModuleDialog::Create() {
    OnInitDialog();
    Dock();
    // Every page is as wide as the column leaves it; rows of buttons wrap
    // to that width, and the tab control is as high as the highest page.
    const int width = PageWidth();
    QSize pages(0, 0);
    for (int i = 0; i < tabs_->GetItemCount(); ++i)
        if (QWidget* page = tabs_->GetPage(i)) {
            const int height = page->hasHeightForWidth() ? page->heightForWidth(width) : -1;
            page->resize(width, height >= 0 ? std::max(height, page->minimumSizeHint().height())
                                            : page->sizeHint().height());
            pages = pages.expandedTo(page->size());
        }
    tabs_->SetPageExtent(pages);
    Dock();
    ChainTabStops(this, TabOrder());
}

std::vector<QWidget*> CModuleDialog::TabOrder() {
    // The dialog as it reads: the tab bar, the pages (each in reading order,
    // whatever order it was built in; Tab skips the hidden ones), the
    // buttons, the report.
    std::vector<QWidget*> pageStops;
    for (int i = 0; i < tabs_->GetItemCount(); ++i)
        if (QWidget* page = tabs_->GetPage(i)) {
            const std::vector<QWidget*> stops = TabStopsInReadingOrder(page);
            pageStops.insert(pageStops.end(), stops.begin(), stops.end());
        }
    std::vector<QWidget*> order;
    bool pagesPlaced = false;
    for (QWidget* stop : TabStopsInReadingOrder(this)) {
        if (tabs_->isAncestorOf(stop) && stop != tabs_->TabBar()) continue;  // a page's, placed below
        if (!pagesPlaced && !group_->isAncestorOf(stop)) {
            order.insert(order.end(), pageStops.begin(), pageStops.end());
            pagesPlaced = true;
        }
        order.push_back(stop);
    }
    if (!pagesPlaced) order.insert(order.end(), pageStops.begin(), pageStops.end());
    return order;
}

int CModuleDialog::PageWidth() {
    // The tab control's width in the column, less the page's margins. The
    // dialog may not be shown yet, so its style and layouts are applied here.
    ensurePolished();
    for (QLayout* l : {layout(), group_->layout()}) {
        l->invalidate();
        l->activate();
    }
    return std::max(1, tabs_->width() - 2 * CXTabCtrl::kPageOrigin.x());
}

void CModuleDialog::OnAppMessage(int) {}

void CModuleDialog::AddPage(QWidget* page, const QString& caption) {
    tabs_->AddTab(page, caption, tabs_->GetItemCount());
}

void CModuleDialog::EnableApply(bool enable) { apply_->setEnabled(enable); }

QPushButton* CModuleDialog::AddButton(const QString& text) {
    auto* button = new QPushButton(text);
    button->setAutoDefault(false);  // Enter never presses it
    buttons_->insertWidget(buttons_->indexOf(cancel_), button);
    return button;
}

QHBoxLayout* CModuleDialog::AddControlRow() {
    auto* row = new QHBoxLayout;
    body_->insertLayout(body_->indexOf(reportBox_), row);
    return row;
}

void CModuleDialog::ClickApply() {
    OnApply();
    ShowReport(report_);
}

void CModuleDialog::ShowReport(const QString& text) {
    report_ = text;
    reportBox_->ShowText(text);
}

void CModuleDialog::SetGroupTitle(const QString& title) { group_->setTitle(title); }

QString CModuleDialog::ReportBoxText() const { return reportBox_->toPlainText(); }

QRect CModuleDialog::ColumnRect(const QRect& workspace) {
    return QRect(workspace.right() - (kModuleColumnWidth - 1), workspace.top(), kModuleColumnWidth,
                 workspace.height());
}

QWidget* CModuleDialog::Workspace() const {
    if (isWindow()) return nullptr;
    auto* main = qobject_cast<QMainWindow*>(parentWidget());
    return main ? main->centralWidget() : nullptr;
}

void CModuleDialog::Dock() {
    // The column is 257 pixels wide whatever the pages ask for: tab rows wrap.
    tabs_->setMinimumWidth(0);
    tabs_->setSizePolicy(QSizePolicy::Ignored, tabs_->sizePolicy().verticalPolicy());
    QWidget* workspace = Workspace();
    if (!workspace) {
        if (parentWidget() && !isWindow()) setGeometry(ColumnRect(parentWidget()->rect()));
        else setFixedWidth(kModuleColumnWidth);
        return;
    }
    // Follow the workspace when the main window or its bars change.
    workspace->removeEventFilter(this);
    workspace->installEventFilter(this);
    setGeometry(ColumnRect(workspace->geometry()));
    raise();
}

bool CModuleDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Workspace() && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        setGeometry(ColumnRect(Workspace()->geometry()));
    return QDialog::eventFilter(watched, event);
}

void CModuleDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowTitleChange) caption_->SetFullText(windowTitle());
    QDialog::changeEvent(event);
}

bool CModuleDialog::focusNextPrevChild(bool next) {
    // As in a dialog window, Tab goes round the dialog's own controls; the
    // picture windows beside the panel are not among them.
    if (isWindow()) return QDialog::focusNextPrevChild(next);
    QWidget* from = QApplication::focusWidget();
    if (!from || !isAncestorOf(from)) from = this;
    for (QWidget* w = from;;) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == from) return false;
        if (isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() &&
            !w->focusProxy()) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
}

void CModuleDialog::keyPressEvent(QKeyEvent* event) {
    // Escape (and Enter) pressed on a page is not the dialog's: the pages
    // have no OK or Cancel. On the dialog's own controls Escape cancels.
    QWidget* focus = focusWidget();
    const bool onPage = focus && tabs_->isAncestorOf(focus) && !tabs_->TabBar()->isAncestorOf(focus) &&
                        focus != tabs_->TabBar();
    if (onPage && (event->matches(QKeySequence::Cancel) || event->key() == Qt::Key_Return ||
                   event->key() == Qt::Key_Enter)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

QVBoxLayout* NewPageLayout(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    return layout;
}

void SendPageMessage(QWidget* page, int message) {
    for (QWidget* w = page; w; w = w->parentWidget()) {
        if (auto* dialog = qobject_cast<CModuleDialog*>(w)) {
            dialog->OnAppMessage(message);
            return;
        }
    }
}
