/*
 * Draws the credits one pixel row at a time into an image that outlives each repaint. Advance
 * moves the image up by a row, draws the new bottom row and asks for a repaint; paintEvent then
 * copies the image inside the frame. Scrolling has to come before drawing, or the new row would
 * overwrite one not yet moved.
 */
#include "app/about/CreditsArea.h"

#include <QFontMetrics>
#include <QPainter>
#include <cstring>

namespace ostrel::about {

QFont CreditsFontFor(CreditsStyle style) {
    const CreditsFont spec = FontOfStyle(style);
    QFont font("Arial");
    font.setWeight(QFont::Weight(spec.weight));
    font.setUnderline(spec.underline);
    // The style's height is that of the whole text cell (the line interval),
    // so shrink the font until ascent and descent fit in it.
    int pixelSize = std::max(1, spec.height);
    font.setPixelSize(pixelSize);
    // If a 16-pixel font measures 18 rows, 15 is tried next, then 14, until it fits. The search
    // ends at 6 pixels even if the text is still too tall.
    while (pixelSize > 6 && QFontMetrics(font).height() > spec.height) {
        font.setPixelSize(--pixelSize);
    }
    return font;
}

CreditsArea::CreditsArea(QSize size, const QImage& startPicture, QWidget* parent)
    : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    // Read after the frame style and line width are set, since both decide it; the widget grows by
    // it on each side so the canvas fills the inside exactly.
    const int frame = frameWidth();
    setFixedSize(size + QSize(2 * frame, 2 * frame));
    canvas_ = QImage(size, QImage::Format_RGB32);
    canvas_.fill(palette().color(QPalette::Window));
    QPainter painter(&canvas_);
    painter.drawImage((size.width() - startPicture.width()) / 2,
                      (size.height() - startPicture.height()) / 2, startPicture);
}

void CreditsArea::Advance(const CreditsFrame& frame, const QImage& bitmap) {
    if (canvas_.isNull()) return;
    ScrollUpOnePixel();
    DrawBottomRow(frame, bitmap);
    update(contentsRect());
}

void CreditsArea::ScrollUpOnePixel() {
    const int rows = canvas_.height();
    const qsizetype rowBytes = canvas_.bytesPerLine();
    uchar* bits = canvas_.bits();
    // Source and destination overlap, which memmove allows and memcpy does not. The bottom row
    // keeps its old pixels until DrawBottomRow paints over them.
    std::memmove(bits, bits + rowBytes, size_t(rowBytes) * size_t(rows - 1));
}

void CreditsArea::DrawBottomRow(const CreditsFrame& frame, const QImage& bitmap) {
    const int width = canvas_.width();
    const int bottom = canvas_.height();
    QPainter painter(&canvas_);
    // The whole line is drawn each time, but the clip lets only its newest row through.
    painter.setClipRect(0, bottom - 1, width, 1);
    painter.fillRect(0, bottom - 1, width, 1, QColor(kRollGrey));

    // The line's top sits frame.pixels above the bottom edge.
    const int top = bottom - frame.pixels;
    switch (frame.style) {
        case CreditsStyle::Blank:
            break;
        case CreditsStyle::Bitmap:
            if (!bitmap.isNull()) painter.drawImage((width - bitmap.width()) / 2, top, bitmap);
            break;
        default: {
            const QFont font = CreditsFontFor(frame.style);
            painter.setFont(font);
            painter.setPen(Qt::black);
            const QRect line(0, top, width, QFontMetrics(font).height() + 1);
            painter.drawText(line, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                             QString::fromStdString(frame.text));
            break;
        }
    }
}

void CreditsArea::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.drawImage(contentsRect().topLeft(), canvas_);
}

}  // namespace ostrel::about
