#include "ui/TabStops.h"

#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Where the text after the last tab of `line` starts, for stops every `stop` pixels.
qreal ColumnStart(const QFontMetricsF& metrics, const QString& line, qreal stop) {
    qreal x = 0;
    const QStringList parts = line.split('\t');
    for (int i = 0; i < parts.size(); ++i) {
        if (i > 0) x = (std::floor(x / stop + 1e-6) + 1) * stop;  // a tab: to the next stop after x
        if (i + 1 < parts.size()) x += metrics.horizontalAdvance(parts[i]);
    }
    return x;
}

}  // namespace

qreal ColumnTabStop(const QFontMetricsF& metrics, const QString& text) {
    QStringList lines;
    for (const QString& line : text.split('\n'))
        if (line.contains('\t')) lines << QString(line).remove('\r');
    const qreal unit = metrics.averageCharWidth();
    const qreal fallback = 8 * unit;  // the usual eight characters
    if (lines.isEmpty() || unit <= 0) return fallback;
    // Fewest distinct column starts first, then the narrowest layout.
    qreal best = fallback;
    int bestColumns = INT_MAX;
    qreal bestWidth = 0;
    for (int step = static_cast<int>(std::ceil(2 * unit)); step <= static_cast<int>(12 * unit); ++step) {
        QSet<int> starts;
        qreal widest = 0;
        for (const QString& line : lines) {
            const qreal start = ColumnStart(metrics, line, step);
            starts.insert(static_cast<int>(std::lround(start)));
            widest = std::max(widest, start);
        }
        if (starts.size() < bestColumns || (starts.size() == bestColumns && widest < bestWidth)) {
            best = step;
            bestColumns = starts.size();
            bestWidth = widest;
        }
    }
    return best;
}

void LineUpTabColumns(QPlainTextEdit& box) {
    box.setTabStopDistance(ColumnTabStop(QFontMetricsF(box.font()), box.toPlainText()));
}

namespace {

// One line of a report cut at its runs of tabs: the cells and, after each
// cell but the last, how many tabs follow it.
struct TabCells {
    QTextBlock block;
    QStringList cells;
    std::vector<int> tabs;
    std::vector<qreal> stops;  // where the cell after each run starts
};

TabCells CutAtTabs(const QTextBlock& block) {
    TabCells line{block, {}, {}, {}};
    const QString text = block.text();
    int start = 0;
    for (int i = 0; i < text.size();) {
        if (text[i] != '\t') {
            ++i;
            continue;
        }
        line.cells << text.mid(start, i - start);
        int run = 0;
        while (i < text.size() && text[i] == '\t') ++i, ++run;
        line.tabs.push_back(run);
        start = i;
    }
    line.cells << text.mid(start);
    line.stops.resize(line.tabs.size());
    return line;
}

// A figure's line: a label, tabs, then a colon.
bool IsColonLine(const TabCells& line) {
    return !line.tabs.empty() && line.cells[1].trimmed().startsWith(':');
}

// Whether line i, which has no k-th run of tabs, leaves column k's stretch
// open: a wrapped label ("Number of Bit Errors due to") between two lines
// of figures does, a blank line or anything else ends the stretch.
bool Bridges(const std::vector<TabCells>& lines, size_t i, size_t k, size_t first) {
    if (k != 0 || i == first || lines[i].cells[0].trimmed().isEmpty() || !IsColonLine(lines[i - 1])) return false;
    for (size_t j = i + 1; j < lines.size(); ++j) {
        if (lines[j].cells[0].trimmed().isEmpty() && lines[j].tabs.empty()) return false;
        if (!lines[j].tabs.empty()) return IsColonLine(lines[j]);
    }
    return false;
}

// Elastic columns: column k of a stretch of consecutive lines that all have
// a k-th run of tabs starts one gap after the widest cell before it.
void PlaceTabColumns(std::vector<TabCells>& lines, const QFontMetricsF& metrics) {
    const qreal gap = metrics.averageCharWidth();
    size_t columns = 0;
    for (const TabCells& line : lines) columns = std::max(columns, line.tabs.size());
    for (size_t k = 0; k < columns; ++k) {
        for (size_t first = 0; first < lines.size();) {
            if (lines[first].tabs.size() <= k) {
                ++first;
                continue;
            }
            std::vector<size_t> stretch;
            size_t end = first;
            qreal right = 0;
            for (; end < lines.size(); ++end) {
                if (lines[end].tabs.size() <= k) {
                    if (Bridges(lines, end, k, first)) continue;
                    break;
                }
                const qreal start = k == 0 ? 0 : lines[end].stops[k - 1];
                right = std::max(right, start + metrics.horizontalAdvance(lines[end].cells[k]));
                stretch.push_back(end);
            }
            for (size_t i : stretch) lines[i].stops[k] = std::ceil(right + gap);
            first = end;
        }
    }
}

// The line's own stops: every tab of a run but the last stops just short of
// the column (each tab goes to the first stop past the pen), the last at it.
QList<QTextOption::Tab> LineStops(const TabCells& line) {
    constexpr qreal kStep = 0.5;
    QList<QTextOption::Tab> stops;
    for (size_t k = 0; k < line.tabs.size(); ++k)
        for (int j = line.tabs[k] - 1; j >= 0; --j) stops << QTextOption::Tab(line.stops[k] - j * kStep, QTextOption::LeftTab);
    return stops;
}

// A label, a run of two or more spaces and a colon, with no tab before it.
const QRegularExpression& PaddedColon() {
    static const QRegularExpression pattern("^([^\\t:]*\\S)( {2,}):");
    return pattern;
}

// Stretches or shrinks the runs of spaces before the colons of consecutive
// padded lines, so that each colon stands two spaces after the widest label.
void LineUpPaddedColons(QTextDocument& document, QTextCursor& cursor, const QFontMetricsF& metrics) {
    struct Padded {
        QTextBlock block;
        int labelLength;
        int spaces;
        qreal labelWidth;
    };
    const qreal space = metrics.horizontalAdvance(' ');
    std::vector<Padded> run;
    auto lineUp = [&] {
        if (run.size() >= 2) {
            qreal widest = 0;
            for (const Padded& p : run) widest = std::max(widest, p.labelWidth);
            for (const Padded& p : run) {
                QTextCharFormat format;
                format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
                format.setFontLetterSpacing((widest + 2 * space - p.labelWidth) / p.spaces - space);
                cursor.setPosition(p.block.position() + p.labelLength);
                cursor.setPosition(p.block.position() + p.labelLength + p.spaces, QTextCursor::KeepAnchor);
                cursor.mergeCharFormat(format);
            }
        }
        run.clear();
    };
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QRegularExpressionMatch match = PaddedColon().match(block.text());
        if (!match.hasMatch()) {
            lineUp();
            continue;
        }
        run.push_back({block, static_cast<int>(match.capturedLength(1)), static_cast<int>(match.capturedLength(2)),
                       metrics.horizontalAdvance(match.captured(1))});
    }
    lineUp();
}

}  // namespace

void LineUpReportColumns(QTextDocument& document) {
    const QFontMetricsF metrics(document.defaultFont());
    std::vector<TabCells> lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        lines.push_back(CutAtTabs(block));
    PlaceTabColumns(lines, metrics);
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (const TabCells& line : lines) {
        if (line.tabs.empty()) continue;
        QTextBlockFormat format = line.block.blockFormat();
        format.setTabPositions(LineStops(line));
        cursor.setPosition(line.block.position());
        cursor.setBlockFormat(format);
    }
    LineUpPaddedColons(document, cursor, metrics);
    cursor.endEditBlock();
}
