/*
 * Keeps the full text apart from the shown one and shortens it anew when the text, width or font
 * changes.
 */
#include "ui/ElidedLabel.h"

#include <QEvent>
#include <QFontMetrics>

CElidedLabel::CElidedLabel(QWidget* parent) : QLabel(parent) {
    // The label takes the width it is given, never its text's.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setWordWrap(false);
}

void CElidedLabel::SetFullText(const QString& text) {
    full_ = text;
    setToolTip(text);
    Elide();
}

void CElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    Elide();
}

void CElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) Elide();
}

void CElidedLabel::Elide() {
    const int room = contentsRect().width();
    // Cut from full_, not from text(), so a widened label regains its words. With no width yet,
    // the full text stays.
    const QString shown = room > 0 ? fontMetrics().elidedText(full_, Qt::ElideRight, room) : full_;
    if (shown != text()) setText(shown);
}
