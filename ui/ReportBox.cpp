#include "ui/ReportBox.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QScrollBar>
#include <QTextBlock>

#include "ui/ReportLineUp.h"

CReportBox::CReportBox(QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    setAcceptRichText(false);
    setLineWrapMode(QTextEdit::NoWrap);
    document()->setUndoRedoEnabled(false);  // a long run would keep every frame's text twice
}

CReportBox::~CReportBox() = default;

void CReportBox::ShowText(const QString& text) {
    // A report that grew keeps what is shown; anything else starts again.
    // (A "\r\n" cut between two texts would make two line breaks of one.)
    const bool goesOn = lineUp_ && document()->revision() == revision_ && text.startsWith(shown_) &&
                        !(shown_.endsWith('\r') && text.size() > shown_.size() && text[shown_.size()] == '\n');
    if (goesOn) {
        if (text.size() > shown_.size()) lineUp_->Append(QStringView(text).mid(shown_.size()));
    } else {
        document()->clear();
        lineUp_ = std::make_unique<CReportLineUp>(*document(), document()->defaultFont());
        lineUp_->Append(text);
    }
    shown_ = text;
    // Lay the text out to its end now (a large change is otherwise laid out
    // a piece at a time later), so that the scroll bars reach its last and
    // widest lines, and show the end.
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    layout->blockBoundingRect(document()->lastBlock());
    emit layout->documentSizeChanged(layout->documentSize());
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    revision_ = document()->revision();
}

void CReportBox::changeEvent(QEvent* event) {
    QTextEdit::changeEvent(event);
    // The columns were measured in the old font.
    if (event->type() == QEvent::FontChange && lineUp_) {
        lineUp_.reset();
        ShowText(QString(shown_));
    }
}
