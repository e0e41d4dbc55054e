#pragma once
// One line of a report box as the line-up sees it: measured once, when the
// line is added, and the format that lines it up with its neighbours.
#include <QFontMetricsF>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextOption>

#include <span>
#include <vector>

// How a line is drawn: its own tab stops, and letter spacing added to some
// of its characters (runs of spaces stretched or shrunk so that what
// follows them stands in its column, a rule of dashes as wide as its
// column). The text itself is never changed.
struct ReportLineFormat {
    struct Spacing {
        int start = 0, length = 0;
        qreal letterSpacing = 0;  // pixels added to each character's advance
        bool operator==(const Spacing&) const = default;
    };
    QList<QTextOption::Tab> stops;
    std::vector<Spacing> spacing;
    bool operator==(const ReportLineFormat&) const = default;
};

// A word or figure of a line that may belong to a table of figures, with
// the whitespace before it.
struct TableToken {
    int start = 0, length = 0;
    qreal width = 0;        // drawn width
    qreal gapWidth = 0;     // drawn width of the whitespace before it (0 when it holds a tab)
    bool gapHasTab = false;
    qreal center = 0;       // in characters, tabs to every eighth: where the text meant it to stand
};

struct ReportLine {
    QString text;
    bool blank = false;  // only spaces: ends every column, run and table

    // Cut at its runs of tabs: the cells and, after each cell but the last,
    // how many tabs follow it.
    QStringList cells;
    std::vector<int> tabs;
    std::vector<qreal> cellWidths;

    // "Label   :" with no tab before the colon (labelLength < 0: not such a line).
    int labelLength = -1;
    int spaces = 0;
    qreal labelWidth = 0;

    // As a line of a table of figures: a header of names set apart by runs
    // of two or more spaces, a rule of dashes, or a row of figures.
    enum class TableRole { None, Header, Rule, Figures } role = TableRole::None;
    std::vector<TableToken> tokens;

    ReportLineFormat format;  // the one the box shows
};

// Measures one line for the font's metrics.
ReportLine MeasureReportLine(const QString& text, const QFontMetricsF& metrics);
// Sets the line's table role and tokens (and measures them when it has a role).
void ShapeTableLine(ReportLine& line, const QFontMetricsF& metrics);

// Lines up the tables of figures among consecutive lines: each column's
// names and figures end at one x, its rule spans it. Writes the formats of
// the tables' lines into `formats` and marks them in `inTable`.
void PlaceFigureTables(std::span<const ReportLine> lines, const QFontMetricsF& metrics,
                       std::vector<ReportLineFormat>& formats, std::vector<bool>& inTable);
