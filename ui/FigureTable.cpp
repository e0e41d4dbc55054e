// Tables of figures in a report, written for a fixed-pitch page: a header
// of column names set apart by runs of spaces, a rule of dashes, rows of
// printf figures padded with spaces, and after them perhaps a second rule
// and a row of totals under some of the columns. In a proportional font a
// space is narrower than a digit, so padding alone leaves every column
// drifting with the width of the values before it; here each column gets
// one right edge, its names and figures end there and its rules span it.
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/ReportLines.h"

namespace {

bool IsSpace(QChar c) { return c == ' ' || c == '\t'; }

// A figure as printf writes it: %d, %f, %e or %g, or nan and inf.
bool IsFigure(QStringView word) {
    static const QRegularExpression figure(
        "^[-+]?(?:(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?|nan|inf)$", QRegularExpression::CaseInsensitiveOption);
    return figure.match(word.toString()).hasMatch();
}

bool IsDashes(QStringView word) {
    return word.size() >= 2 && std::all_of(word.begin(), word.end(), [](QChar c) { return c == '-'; });
}

// The words of a line, with the character columns they were meant to take
// (a tab goes to the next multiple of eight).
struct Word {
    int start, length;
    int gapStart;
    bool gapHasTab;
    qreal first, last;  // character columns
};

std::vector<Word> SplitWords(const QString& text) {
    std::vector<Word> words;
    int column = 0;
    for (int i = 0; i < text.size();) {
        const int gapStart = i;
        bool tab = false;
        for (; i < text.size() && IsSpace(text[i]); ++i) {
            tab |= text[i] == '\t';
            column = text[i] == '\t' ? (column / 8 + 1) * 8 : column + 1;
        }
        if (i == text.size()) break;
        Word w{i, 0, gapStart, tab, qreal(column), 0};
        for (; i < text.size() && !IsSpace(text[i]); ++i) ++column;
        w.length = i - w.start;
        w.last = column - 1;
        words.push_back(w);
    }
    return words;
}

// The column each of `tokens` stands in: the order kept, each as near as
// can be to the column it was meant for. Empty when they cannot be placed.
std::vector<size_t> MapToColumns(const std::vector<TableToken>& tokens, const std::vector<qreal>& centers) {
    const size_t m = tokens.size(), n = centers.size();
    if (m == 0 || m > n) return {};
    constexpr qreal kNone = std::numeric_limits<qreal>::infinity();
    // cost[i][j]: tokens 0..i placed, token i in column j.
    std::vector<std::vector<qreal>> cost(m, std::vector<qreal>(n, kNone));
    std::vector<std::vector<size_t>> from(m, std::vector<size_t>(n, 0));
    for (size_t i = 0; i < m; ++i)
        for (size_t j = i; j + (m - i) <= n; ++j) {
            const qreal here = std::abs(tokens[i].center - centers[j]);
            if (i == 0) {
                cost[i][j] = here;
                continue;
            }
            for (size_t k = i - 1; k < j; ++k)
                if (cost[i - 1][k] + here < cost[i][j]) {
                    cost[i][j] = cost[i - 1][k] + here;
                    from[i][j] = k;
                }
        }
    size_t best = 0;
    for (size_t j = 1; j < n; ++j)
        if (cost[m - 1][j] < cost[m - 1][best]) best = j;
    if (cost[m - 1][best] == kNone) return {};
    std::vector<size_t> columns(m);
    for (size_t i = m; i-- > 0;) {
        columns[i] = best;
        best = from[i][best];
    }
    return columns;
}

std::vector<size_t> InOrder(size_t n) {
    std::vector<size_t> columns(n);
    for (size_t j = 0; j < n; ++j) columns[j] = j;
    return columns;
}

struct TablePart {
    size_t line;
    std::vector<size_t> columns;  // of each token
};

// The format of one line of a table whose column j ends at right[j] and is
// width[j] wide: the whitespace before each token stretched or shrunk so
// that a name or figure ends at its column's right edge and a rule begins at
// its left edge; a rule's dashes spaced to span the column.
ReportLineFormat TableLineFormat(const ReportLine& line, const std::vector<size_t>& columns,
                                 const std::vector<qreal>& right, const std::vector<qreal>& width,
                                 const QFontMetricsF& metrics) {
    constexpr qreal kTabStep = 0.5;
    const qreal space = metrics.horizontalAdvance(' ');
    const bool rule = line.role == ReportLine::TableRole::Rule;
    ReportLineFormat format;
    qreal pen = 0;
    int gapStart = 0;
    for (size_t k = 0; k < line.tokens.size(); ++k) {
        const TableToken& token = line.tokens[k];
        const size_t j = columns[k];
        const qreal start = rule ? right[j] - width[j] : right[j] - token.width;
        if (!token.gapHasTab) {
            const int count = token.start - gapStart;
            if (count > 0) {
                const qreal extra = std::max((start - pen - token.gapWidth) / count, -space);
                if (std::abs(extra) > 1e-3) format.spacing.push_back({gapStart, count, extra});
                pen += token.gapWidth + count * extra;
            }
        } else {
            // The gap's spaces take no room; its tabs stop just short of the
            // token's start, each at the first stop past the pen.
            int tabs = 0;
            for (int i = gapStart; i < token.start;) {
                if (line.text[i] == '\t') {
                    ++tabs, ++i;
                    continue;
                }
                const int run = i;
                while (i < token.start && line.text[i] == ' ') ++i;
                format.spacing.push_back({run, i - run, -space});
            }
            for (int t = tabs - 1; t >= 0; --t)
                format.stops << QTextOption::Tab(start - t * kTabStep, QTextOption::LeftTab);
            pen = std::max(pen, start);
        }
        if (rule) {
            const qreal extra = (width[j] - token.width) / token.length;
            if (std::abs(extra) > 1e-3) format.spacing.push_back({token.start, token.length, extra});
            pen += width[j];
        } else {
            pen += token.width;
        }
        gapStart = token.start + token.length;
    }
    return format;
}

void LayTable(std::span<const ReportLine> lines, size_t header, size_t rowsEnd, int rule2, int totals,
              const QFontMetricsF& metrics, std::vector<ReportLineFormat>& formats, std::vector<bool>& inTable) {
    const size_t n = lines[header].tokens.size();
    std::vector<qreal> width(n, 0), centers(n, 0);
    for (size_t i = header; i < rowsEnd; ++i) {
        if (i == header + 1) continue;  // the rule under the names
        for (size_t j = 0; j < n; ++j) {
            width[j] = std::max(width[j], lines[i].tokens[j].width);
            centers[j] += lines[i].tokens[j].center / (rowsEnd - header - 1);
        }
    }
    std::vector<TablePart> parts;
    for (size_t i = header; i < rowsEnd; ++i) parts.push_back({i, InOrder(n)});
    std::vector<size_t> totalsColumns;
    if (totals >= 0) {
        totalsColumns = MapToColumns(lines[totals].tokens, centers);
        if (!totalsColumns.empty()) {
            parts.push_back({size_t(totals), totalsColumns});
            for (size_t k = 0; k < totalsColumns.size(); ++k)
                width[totalsColumns[k]] = std::max(width[totalsColumns[k]], lines[totals].tokens[k].width);
        }
    }
    if (rule2 >= 0) {
        const std::vector<TableToken>& runs = lines[rule2].tokens;
        std::vector<size_t> columns =
            runs.size() == totalsColumns.size() ? totalsColumns : MapToColumns(runs, centers);
        if (!columns.empty()) parts.push_back({size_t(rule2), columns});
    }
    // Column 0 ends where no line's own indent pushes it further; the rest
    // follow one gap apart.
    const qreal gap = 2 * metrics.averageCharWidth();
    std::vector<qreal> right(n, 0);
    for (const TablePart& part : parts) {
        const ReportLine& line = lines[part.line];
        if (part.columns[0] != 0 || line.tokens[0].gapHasTab) continue;
        const bool rule = line.role == ReportLine::TableRole::Rule;
        right[0] = std::max(right[0], line.tokens[0].gapWidth + (rule ? width[0] : line.tokens[0].width));
    }
    for (size_t j = 1; j < n; ++j) right[j] = right[j - 1] + gap + width[j];
    for (const TablePart& part : parts) {
        formats[part.line] = TableLineFormat(lines[part.line], part.columns, right, width, metrics);
        inTable[part.line] = true;
    }
}

}  // namespace

void ShapeTableLine(ReportLine& line, const QFontMetricsF& metrics) {
    using Role = ReportLine::TableRole;
    line.role = Role::None;
    line.tokens.clear();
    const std::vector<Word> words = SplitWords(line.text);
    if (words.empty()) return;
    auto view = [&](const Word& w) { return QStringView(line.text).mid(w.start, w.length); };
    std::vector<Word> kept;
    if (std::all_of(words.begin(), words.end(), [&](const Word& w) { return IsDashes(view(w)); })) {
        line.role = Role::Rule;
        kept = words;
    } else if (words.size() >= 2 &&
               std::all_of(words.begin(), words.end(), [&](const Word& w) { return IsFigure(view(w)); })) {
        line.role = Role::Figures;
        kept = words;
    } else if (!line.text.contains('\t') && !line.text.contains(':')) {
        // Names set apart by two or more spaces; one space stays inside a name.
        for (const Word& w : words) {
            if (!kept.empty() && w.start - w.gapStart == 1) {
                kept.back().length = w.start + w.length - kept.back().start;
                kept.back().last = w.last;
            } else {
                kept.push_back(w);
            }
        }
        const bool names = std::any_of(kept.begin(), kept.end(), [&](const Word& w) { return !IsFigure(view(w)); });
        if (kept.size() < 2 || !names) return;
        line.role = Role::Header;
    } else {
        return;
    }
    for (const Word& w : kept) {
        TableToken t;
        t.start = w.start;
        t.length = w.length;
        t.width = metrics.horizontalAdvance(line.text.mid(w.start, w.length));
        t.gapHasTab = w.gapHasTab;
        t.gapWidth = w.gapHasTab ? 0 : metrics.horizontalAdvance(line.text.mid(w.gapStart, w.start - w.gapStart));
        t.center = (w.first + w.last) / 2;
        line.tokens.push_back(t);
    }
}

void PlaceFigureTables(std::span<const ReportLine> lines, const QFontMetricsF& metrics,
                       std::vector<ReportLineFormat>& formats, std::vector<bool>& inTable) {
    using Role = ReportLine::TableRole;
    for (size_t i = 0; i + 2 < lines.size(); ++i) {
        const size_t n = lines[i].tokens.size();
        if (lines[i].role != Role::Header || lines[i + 1].role != Role::Rule || lines[i + 1].tokens.size() != n)
            continue;
        size_t end = i + 2;
        while (end < lines.size() && lines[end].role == Role::Figures && lines[end].tokens.size() == n) ++end;
        if (end == i + 2) continue;
        size_t next = end;
        int rule2 = -1, totals = -1;
        if (next < lines.size() && lines[next].role == Role::Rule && lines[next].tokens.size() <= n)
            rule2 = int(next++);
        if (next < lines.size() && lines[next].role == Role::Figures && lines[next].tokens.size() <= n)
            totals = int(next++);
        LayTable(lines, i, end, rule2, totals, metrics, formats, inTable);
        i = next - 1;
    }
}
