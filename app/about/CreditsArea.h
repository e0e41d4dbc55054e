#pragma once
// The framed area the credits roll through. It keeps what it shows in an
// image of its own: every tick scrolls that image up by one pixel and draws
// the newly uncovered bottom row (grey, with the current line's row on it),
// so each row of a line is drawn once and a repaint just copies the image.
#include <QFrame>
#include <QImage>

#include "app/about/CreditsRoll.h"

namespace ostrel::about {

class CreditsArea : public QFrame {
    Q_OBJECT
public:
    static constexpr QRgb kRollGrey = qRgb(155, 153, 153);

    // The area shows startPicture (centred) until the roll covers it.
    CreditsArea(QSize size, const QImage& startPicture, QWidget* parent = nullptr);

    // One tick of the roll; bitmap is the picture of a bitmap line (else null).
    void Advance(const CreditsFrame& frame, const QImage& bitmap);

    const QImage& Canvas() const { return canvas_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ScrollUpOnePixel();
    void DrawBottomRow(const CreditsFrame& frame, const QImage& bitmap);

    QImage canvas_;
};

// The font of a text style, sized so that a line fits its interval.
QFont CreditsFontFor(CreditsStyle style);

}  // namespace ostrel::about
