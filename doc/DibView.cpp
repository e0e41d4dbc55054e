/*
 * Draws one picture inside an MDI frame, sizes that frame and passes mouse and menu events on.
 * picture_ points either at a picture lent by the document or at the view's own copy in owned_.
 * Painting and printing both go through RenderedImage, which serves stills from a cached reduction
 * and renders sequence and stream frames afresh on each call. A picture must be set and the view
 * placed in its frame before OnInitialUpdate, which otherwise returns without doing anything.
 */
#include "doc/DibView.h"

#include <QContextMenuEvent>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include "doc/DibDoc.h"
#include "doc/DibFrame.h"
#include "doc/DibImage.h"
#include "doc/DocRegistry.h"
#include "doc/ViewGeometry.h"
#include "doc/WindowArrangement.h"
#include "imaging/Dib.h"
#include "imaging/DibConversions.h"
#include "platform/MessageBox.h"
#include "ui/ModuleDialog.h"

CDIbView::CDIbView(CDibDoc* doc, QWidget* parent) : QWidget(parent), doc_(doc) {
    // Qt does not clear the background of an opaque widget, so paintEvent has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
}

CDIbView::~CDIbView() = default;

// Walks up the parents because widgets may lie between the view and its frame; gives null while
// the view is in no frame.
CDibFrame* CDIbView::Frame() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* frame = qobject_cast<CDibFrame*>(w)) return frame;
    return nullptr;
}

// The view only borrows this picture, so it must stay alive while shown. Any private copy is freed
// first.
void CDIbView::ShowStartPicture(CDib* picture) {
    owned_.reset();
    picture_ = picture;
    DropCache();
}

void CDIbView::CopyPicture(const CDib& picture) {
    // The CDib object is reused for later copies, so a pointer obtained from Picture() stays the
    // same from one copy to the next.
    if (!owned_) owned_ = std::make_unique<CDib>();
    owned_->Copy(picture);
    picture_ = owned_.get();
    DropCache();
}

bool CDIbView::IsStill() const { return doc_ && doc_->DocType() == kDocStill; }

// The cache is matched by size alone, so a still whose pixels change at the same size needs this
// call or the old image is drawn again.
void CDIbView::DropCache() {
    cache_ = QImage();
    cacheWidth_ = cacheHeight_ = 0;
}

QSize CDIbView::sizeHint() const {
    if (displaySize_.isValid()) return displaySize_;
    return picture_ && picture_->GetStorage() ? QSize(picture_->GetWidth(), picture_->GetHeight()) : QSize(64, 64);
}

void CDIbView::OnInitialUpdate() {
    CDibFrame* frame = Frame();
    if (!picture_ || !picture_->GetStorage() || !frame) return;
    const int W = picture_->GetWidth(), H = picture_->GetHeight();
    // The workspace as it is now: the document sizes its windows again
    // whenever it changes.
    const QSize extra = frame->FrameSizeFor(QSize(0, 0));
    const QRect area = frame->mdiArea() ? frame->mdiArea()->viewport()->rect() : QRect(0, 0, 1024, 768);
    ViewSize shown{W, H};
    // The grey conversion works on picture_ itself, so in the start view it alters the document's
    // own picture.
    if (IsStill()) {
        // Palette pictures become 24-bit grey before they are first drawn.
        ConvertPaletteToGray24(*picture_);
        shown = InitialStillDisplay(W, H, area.width(), area.height(), kModuleColumnWidth,
                                    {extra.width(), extra.height()}, maxDisplayWidth, maxDisplayHeight);
    } else if (frame->mdiArea()) {
        const QRect free = FreeWorkspace(*frame->mdiArea());
        const QSize grid = doc_ ? doc_->WindowGrid() : QSize(1, 1);
        shown = FittedVideoDisplay(W, H, free.width(), free.height(), grid.width(), grid.height(),
                                   {extra.width(), extra.height()});
    }
    const QSize display(shown.width, shown.height);
    displaySize_ = display;
    frame->move(posX, posY);
    frame->resize(frame->FrameSizeFor(display));
    update();
    // Sequence and stream frames are only placed and sized here; showing them is left to the
    // caller.
    if (IsStill()) frame->show();
}

void CDIbView::RebuildCache(int cw, int ch) {
    std::vector<uint8_t> rows = BilinearDisplay(*picture_, cw, ch);
    cache_ = QImage(cw, ch, QImage::Format_RGB888);
    // Copied row by row because QImage pads its lines to 4 bytes: at cw 5 a row holds 15 bytes but
    // a scan line takes 16.
    for (int r = 0; r < ch; ++r)
        std::copy(rows.begin() + static_cast<size_t>(r) * cw * 3, rows.begin() + static_cast<size_t>(r + 1) * cw * 3,
                  cache_.scanLine(r));
    cacheWidth_ = cw;
    cacheHeight_ = ch;
}

QSize CDIbView::FitVideoDisplay(QSize client) {
    if (!picture_ || !picture_->GetStorage()) return client;
    const ViewSize fitted = FitInside(picture_->GetWidth(), picture_->GetHeight(), client.width(), client.height());
    // RenderedImage draws sequence and stream pictures at this stored size, not at the widget's
    // size.
    displaySize_ = QSize(fitted.width, fitted.height);
    return displaySize_;
}

QImage CDIbView::RenderedImage() {
    if (!picture_ || !picture_->GetStorage()) return {};
    if (!IsStill()) {
        // Frames change in place under the view, so nothing is cached.
        const QSize full(picture_->GetWidth(), picture_->GetHeight());
        if (!displaySize_.isValid() || displaySize_ == full) return DibToQImage(*picture_);
        int cw = displaySize_.width(), ch = displaySize_.height();
        const std::vector<uint8_t> rows = ReducedColourDisplay(*picture_, cw, ch);
        QImage reduced(cw, ch, QImage::Format_RGB888);
        for (int r = 0; r < ch; ++r)
            std::copy_n(rows.begin() + static_cast<ptrdiff_t>(r) * cw * 3, cw * 3, reduced.scanLine(r));
        return reduced;
    }
    // Starts from the widget's size and lets FitToAspect adjust both numbers in place. The cache
    // is compared with the adjusted size, so a window resize that leads to the same drawn size
    // costs no new reduction.
    int cw = width(), ch = height();
    FitToAspect(cw, ch, picture_->GetWidth(), picture_->GetHeight(), maxDisplayWidth, maxDisplayHeight);
    if (cw != cacheWidth_ || ch != cacheHeight_ || cache_.isNull()) RebuildCache(cw, ch);
    return cache_;
}

void CDIbView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    if (!picture_) return;
    if (!picture_->GetStorage()) {
        static bool told = false;  // one message, outside the paint handler
        // The flag is shared by all views and set before the timer fires, so repeated paints queue
        // no second message.
        if (!told) {
            told = true;
            QTimer::singleShot(0, [] { ostrel::platform::ShowMessage("Quorin's Debug error: memory overflow"); });
        }
        return;
    }
    painter.drawImage(0, 0, RenderedImage());
}

void CDIbView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!IsStill()) {
        // A sequence or stream window goes back to the size it opened at.
        OnInitialUpdate();
    } else if (CDibFrame* frame = Frame(); frame && picture_ && picture_->GetStorage()) {
        displaySize_ = QSize(picture_->GetWidth(), picture_->GetHeight());
        frame->move(posX, posY);
        frame->resize(frame->FrameSizeFor(displaySize_));
    }
    QWidget::mouseDoubleClickEvent(event);
}

void CDIbView::mousePressEvent(QMouseEvent* event) {
    // Testing Frame() first keeps a view without a frame from matching a result window that does
    // not exist.
    if (doc_ && event->button() == Qt::LeftButton && Frame() && Frame() == doc_->ResultFrame(2) &&
        doc_->ModuleDialog(ModuleSlot::Segmentation)) {
        if (const auto& handler = ostrel::doc::MarkerClick())
            handler(doc_, event->position().toPoint().x(), event->position().toPoint().y(), cacheWidth_, cacheHeight_);
    }
    QWidget::mousePressEvent(event);
}

void CDIbView::contextMenuEvent(QContextMenuEvent* event) {
    if (const auto& menu = ostrel::doc::DocumentHost().contextMenu) menu(this, event->globalPos());
}
