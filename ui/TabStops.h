#pragma once
// Tab stops for plain text boxes whose columns are separated by tabs (the
// image information, the codebook design log): the distance between stops
// is chosen, for the font that shows the text, so that the text after the
// tabs of each line starts at as few places as possible, ideally one
// column. Report boxes line up their columns line by line (ReportLineUp).
#include <QString>

class QFontMetricsF;
class QPlainTextEdit;

// The tab-stop distance in pixels for `text` shown with `metrics`.
qreal ColumnTabStop(const QFontMetricsF& metrics, const QString& text);
// Sets the box's tab stops for its present text.
void LineUpTabColumns(QPlainTextEdit& box);

