#include "ui/ReportBox.h"

#include <QScrollBar>

#include "ui/TabStops.h"

CReportBox::CReportBox(QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    setAcceptRichText(false);
    setLineWrapMode(QTextEdit::NoWrap);
}

void CReportBox::ShowText(const QString& text) {
    setPlainText(text);
    LineUpReportColumns(*document());
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}
