#pragma once
// Tab stops for texts whose columns are separated by tabs (module reports,
// the image information): the distance between stops is chosen, for the
// font that shows the text, so that the text after the tabs of each line
// starts at as few places as possible, ideally one column.
#include <QString>

class QFontMetricsF;
class QPlainTextEdit;
class QTextDocument;

// The tab-stop distance in pixels for `text` shown with `metrics`.
qreal ColumnTabStop(const QFontMetricsF& metrics, const QString& text);
// Sets the box's tab stops for its present text.
void LineUpTabColumns(QPlainTextEdit& box);

// Lines up the columns of a report in place: the cells that runs of tabs
// set apart start at one x within every stretch of consecutive lines that
// have them (each line gets its own stops), and the colons that runs of
// spaces were meant to line up (a label, two or more spaces, a colon, on
// two or more consecutive lines) stand at one x. The text is unchanged.
void LineUpReportColumns(QTextDocument& document);
