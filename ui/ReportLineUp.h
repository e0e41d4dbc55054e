#pragma once
// The line-up of a report box's text, kept line by line so that a report
// that grows (a sequence run adds a frame's lines at a time) is lined up
// by measuring only its new lines and formatting only the lines whose
// format changes: those of the last stretch the new lines join.
//
// What is lined up, for the font that shows the text (the text itself is
// never changed):
// - cells that runs of tabs set apart start at one x within every stretch
//   of consecutive lines that have them (each line gets its own stops; a
//   label wrapped onto a line of its own between two lines of figures does
//   not end the stretch);
// - the colons that runs of spaces were meant to line up (a label, two or
//   more spaces, a colon, on two or more consecutive lines) stand at one x;
// - a table of figures (a header of names set apart by runs of spaces, a
//   rule of dashes, rows of figures, perhaps a rule and a row of totals)
//   stands in columns: names and figures end at their column's right
//   edge, rules span their column.
// A line holding only spaces ends every stretch, run and table, so a new
// line can change only the lines after the last such line.
#include <QFont>
#include <QFontMetricsF>
#include <vector>

#include "ui/ReportLines.h"

class QTextCursor;
class QTextDocument;

class CReportLineUp {
public:
    // For `document`, empty, shown in `font`.
    CReportLineUp(QTextDocument& document, const QFont& font);

    // Adds `tail` to the end of the document (its first line goes on with
    // the document's last), each new line with its format, and formats
    // again the lines already there whose format the new ones change.
    void Append(QStringView tail);

private:
    QTextDocument& document_;
    QFontMetricsF metrics_;
    std::vector<ReportLine> lines_;  // one per block of the document
};
