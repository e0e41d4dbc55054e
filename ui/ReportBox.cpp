#include "ui/ReportBox.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>

#include "ui/TabStops.h"

CReportBox::CReportBox(QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    setAcceptRichText(false);
    setLineWrapMode(QTextEdit::NoWrap);
}

void CReportBox::ShowText(const QString& text) {
    setPlainText(text);
    LineUpReportColumns(*document());
    // A long text would be laid out a piece at a time after this returns,
    // with scroll ranges that do not yet fit its last and widest lines: lay
    // it all out now and give the scroll bars its size.
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    layout->blockBoundingRect(document()->lastBlock());
    emit layout->documentSizeChanged(layout->documentSize());
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}
