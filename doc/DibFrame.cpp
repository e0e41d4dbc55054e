#include "doc/DibFrame.h"

#include <QCloseEvent>
#include <QHelpEvent>
#include <QIcon>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QToolTip>

#include "doc/DibDoc.h"
#include "doc/DibView.h"
#include "doc/ViewGeometry.h"
#include "imaging/Dib.h"

CDibFrame::CDibFrame(CDibDoc* doc, QWidget* parent) : QMdiSubWindow(parent), doc_(doc), view_(new CDIbView(doc)) {
    setAttribute(Qt::WA_DeleteOnClose);
    // Reached by a click (or the workspace's Ctrl+Tab), never by Tab: Tab
    // from the last control of a module dialog would otherwise land here and
    // make this window's document the active one.
    setFocusPolicy(Qt::ClickFocus);
    setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWidget(view_);
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    setWindowIcon(QIcon(blank));  // picture windows carry no icon
}

CDibFrame::~CDibFrame() = default;

QSize CDibFrame::FrameSizeFor(QSize viewSize) const {
    if (widget() && widget()->isVisible() && isVisible()) return viewSize + (size() - widget()->size());
    const int border = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
    const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    return viewSize + QSize(2 * border, title + border);
}

int CDibFrame::CaptionMinimumWidth() const {
    const QString word = windowTitle().section(' ', 0, 0, QString::SectionSkipEmpty);
    if (word.isEmpty()) return 0;
    // What the title bar leaves its label at some width tells what buttons,
    // icon and frame take.
    QStyleOptionTitleBar option;
    option.initFrom(this);
    option.titleBarFlags = windowFlags();
    option.titleBarState = windowState();
    option.subControls = QStyle::SC_All;
    constexpr int kProbeWidth = 400;
    option.rect = QRect(0, 0, kProbeWidth, style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, this));
    const int label = style()->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarLabel, this).width();
    // Captions are drawn bold; the word may be followed by an ellipsis.
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    constexpr int kMargin = 8;
    return kProbeWidth - label + metrics.horizontalAdvance(word + QChar(0x2026)) + kMargin;
}

void CDibFrame::changeEvent(QEvent* event) {
    QMdiSubWindow::changeEvent(event);
    if (event->type() == QEvent::WindowTitleChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::StyleChange)
        setMinimumWidth(CaptionMinimumWidth());
}

void CDibFrame::CloseQuietly() {
    quiet_ = true;
    close();
}

bool CDibFrame::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && widget()) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (help->pos().y() < widget()->geometry().top()) {
            QToolTip::showText(help->globalPos(), windowTitle(), this);
            return true;
        }
    }
    return QMdiSubWindow::event(event);
}

void CDibFrame::closeEvent(QCloseEvent* event) {
    if (!quiet_ && doc_) doc_->FrameClosing(this);
    QMdiSubWindow::closeEvent(event);
}

void CDibFrame::resizeEvent(QResizeEvent* event) {
    QMdiSubWindow::resizeEvent(event);
    // A still picture's window can only grow, keeping the picture's ratio;
    // a sequence window shows the picture as large as fits, never larger
    // than the picture, and snaps to that size.
    const CDib* picture = view_ ? view_->Picture() : nullptr;
    if (adjusting_ || !picture || !picture->GetStorage() || !doc_ || !isVisible()) return;
    QSize client = view_->size();
    QSize wanted = client;
    if (doc_->DocType() == kDocStill) {
        int w = client.width(), h = client.height();
        FitToAspect(w, h, picture->GetWidth(), picture->GetHeight(), view_->maxDisplayWidth, view_->maxDisplayHeight);
        wanted = QSize(w, h);
    } else {
        wanted = view_->FitVideoDisplay(client);
    }
    if (wanted != client) {
        adjusting_ = true;
        resize(FrameSizeFor(wanted));
        adjusting_ = false;
    }
}
