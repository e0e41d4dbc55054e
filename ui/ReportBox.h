#pragma once
// The read-only report box of the module dialogs: its lines never wrap (a
// wider line scrolls sideways, as far as the widest line's end) and the
// columns of a report line up (LineUpReportColumns).
#include <QTextEdit>

class CReportBox : public QTextEdit {
    Q_OBJECT
public:
    explicit CReportBox(QWidget* parent = nullptr);
    // Shows `text` with its columns lined up, scrolled to its last line.
    void ShowText(const QString& text);
};
