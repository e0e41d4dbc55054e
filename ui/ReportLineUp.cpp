#include "ui/ReportLineUp.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace {

// A label, a run of two or more spaces and a colon, with no tab before it.
const QRegularExpression& PaddedColon() {
    static const QRegularExpression pattern("^([^\\t:]*\\S)( {2,}):");
    return pattern;
}

// A figure's line: a label, tabs, then a colon.
bool IsColonLine(const ReportLine& line) { return !line.tabs.empty() && line.cells[1].trimmed().startsWith(':'); }

// The tab cells of a segment's lines: tables take theirs from the table.
bool HasTabCells(const ReportLine& line, bool inTable) { return !inTable && !line.tabs.empty(); }

// Whether line i, which has no k-th run of tabs, leaves column k's stretch
// open: a wrapped label ("Number of Bit Errors due to") between two lines
// of figures does, a blank line or anything else ends the stretch.
bool Bridges(std::span<const ReportLine> lines, const std::vector<bool>& inTable, size_t i, size_t k, size_t first) {
    if (k != 0 || i == first || inTable[i] || lines[i].cells[0].trimmed().isEmpty() || inTable[i - 1] ||
        !IsColonLine(lines[i - 1]))
        return false;
    for (size_t j = i + 1; j < lines.size(); ++j) {
        if (lines[j].blank || inTable[j]) return false;
        if (!lines[j].tabs.empty()) return IsColonLine(lines[j]);
    }
    return false;
}

// Elastic columns: column k of a stretch of consecutive lines that all have
// a k-th run of tabs starts one gap after the widest cell before it.
void PlaceTabColumns(std::span<const ReportLine> lines, const std::vector<bool>& inTable, qreal gap,
                     std::vector<ReportLineFormat>& formats) {
    std::vector<std::vector<qreal>> stops(lines.size());
    size_t columns = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!HasTabCells(lines[i], inTable[i])) continue;
        stops[i].resize(lines[i].tabs.size());
        columns = std::max(columns, lines[i].tabs.size());
    }
    auto runs = [&](size_t i) { return HasTabCells(lines[i], inTable[i]) ? lines[i].tabs.size() : 0; };
    for (size_t k = 0; k < columns; ++k) {
        for (size_t first = 0; first < lines.size();) {
            if (runs(first) <= k) {
                ++first;
                continue;
            }
            std::vector<size_t> stretch;
            size_t end = first;
            qreal right = 0;
            for (; end < lines.size(); ++end) {
                if (runs(end) <= k) {
                    if (Bridges(lines, inTable, end, k, first)) continue;
                    break;
                }
                const qreal start = k == 0 ? 0 : stops[end][k - 1];
                right = std::max(right, start + lines[end].cellWidths[k]);
                stretch.push_back(end);
            }
            for (size_t i : stretch) stops[i][k] = std::ceil(right + gap);
            first = end;
        }
    }
    // Every tab of a run but the last stops just short of the column (each
    // tab goes to the first stop past the pen), the last at it.
    constexpr qreal kStep = 0.5;
    for (size_t i = 0; i < lines.size(); ++i)
        for (size_t k = 0; k < stops[i].size(); ++k)
            for (int j = lines[i].tabs[k] - 1; j >= 0; --j)
                formats[i].stops << QTextOption::Tab(stops[i][k] - j * kStep, QTextOption::LeftTab);
}

// Stretches or shrinks the runs of spaces before the colons of consecutive
// padded lines, so that each colon stands two spaces after the widest label.
void LineUpPaddedColons(std::span<const ReportLine> lines, const std::vector<bool>& inTable, qreal space,
                        std::vector<ReportLineFormat>& formats) {
    auto padded = [&](size_t i) { return !inTable[i] && lines[i].labelLength >= 0; };
    for (size_t first = 0; first < lines.size();) {
        size_t end = first;
        qreal widest = 0;
        while (end < lines.size() && padded(end)) widest = std::max(widest, lines[end++].labelWidth);
        if (end - first >= 2)
            for (size_t i = first; i < end; ++i) {
                const ReportLine& l = lines[i];
                formats[i].spacing.push_back(
                    {l.labelLength, l.spaces, (widest + 2 * space - l.labelWidth) / l.spaces - space});
            }
        first = std::max(end, first + 1);
    }
}

QTextCharFormat Spaced(qreal letterSpacing) {
    QTextCharFormat spaced;
    spaced.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    spaced.setFontLetterSpacing(letterSpacing);
    return spaced;
}

// Formats a block already in the document: its tab stops, and its letter
// spacing (the old spacing cleared first when it had some).
void FormatBlock(QTextCursor& cursor, const QTextBlock& block, bool hadSpacing, const ReportLineFormat& format) {
    QTextBlockFormat blockFormat = block.blockFormat();
    if (blockFormat.tabPositions() != format.stops) {
        blockFormat.setTabPositions(format.stops);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(blockFormat);
    }
    if (hadSpacing) {
        cursor.setPosition(block.position());
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        cursor.setCharFormat(QTextCharFormat());
    }
    for (const ReportLineFormat::Spacing& s : format.spacing) {
        cursor.setPosition(block.position() + s.start);
        cursor.setPosition(block.position() + s.start + s.length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(Spaced(s.letterSpacing));
    }
}

// Adds a line at the end of the document, in its format.
void InsertLine(QTextCursor& cursor, const QString& text, const ReportLineFormat& format) {
    QTextBlockFormat blockFormat;
    blockFormat.setTabPositions(format.stops);
    cursor.insertBlock(blockFormat, QTextCharFormat());
    std::vector<ReportLineFormat::Spacing> spacing = format.spacing;
    std::sort(spacing.begin(), spacing.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    int done = 0;
    for (const ReportLineFormat::Spacing& s : spacing) {
        if (s.start > done) cursor.insertText(text.mid(done, s.start - done), QTextCharFormat());
        cursor.insertText(text.mid(s.start, s.length), Spaced(s.letterSpacing));
        done = s.start + s.length;
    }
    if (done < text.size()) cursor.insertText(text.mid(done), QTextCharFormat());
}

// The lines of a text as the document breaks it: at "\r\n", "\n", "\r", the
// paragraph separator and the two frame marks.
std::vector<QString> SplitLines(QStringView text) {
    std::vector<QString> lines;
    int start = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        constexpr char16_t kFrameStart = 0xfdd0, kFrameEnd = 0xfdd1;  // what the document takes for frame marks
        if (c != '\n' && c != '\r' && c != QChar::ParagraphSeparator && c != kFrameStart && c != kFrameEnd) continue;
        lines.push_back(text.mid(start, i - start).toString());
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    lines.push_back(text.mid(start).toString());
    return lines;
}

}  // namespace

ReportLine MeasureReportLine(const QString& text, const QFontMetricsF& metrics) {
    ReportLine line;
    line.text = text;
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
    line.blank = line.tabs.empty() && text.trimmed().isEmpty();
    if (!line.tabs.empty())
        for (const QString& cell : line.cells) line.cellWidths.push_back(metrics.horizontalAdvance(cell));
    const QRegularExpressionMatch match = PaddedColon().match(text);
    if (match.hasMatch()) {
        line.labelLength = int(match.capturedLength(1));
        line.spaces = int(match.capturedLength(2));
        line.labelWidth = metrics.horizontalAdvance(match.captured(1));
    }
    ShapeTableLine(line, metrics);
    return line;
}

CReportLineUp::CReportLineUp(QTextDocument& document, const QFont& font) : document_(document), metrics_(font) {
    lines_.push_back(MeasureReportLine(QString(), metrics_));
}

void CReportLineUp::Append(QStringView tail) {
    const std::vector<QString> texts = SplitLines(tail);
    // The last line goes on with the tail's first.
    const size_t first = lines_.size() - 1;
    const ReportLineFormat firstFormat = lines_[first].format;
    lines_[first] = MeasureReportLine(lines_[first].text + texts[0], metrics_);
    for (size_t i = 1; i < texts.size(); ++i) lines_.push_back(MeasureReportLine(texts[i], metrics_));
    // What the new lines can change begins after the last blank line before them.
    size_t from = first;
    while (from > 0 && !lines_[from - 1].blank) --from;
    const std::span<const ReportLine> segment(lines_.begin() + from, lines_.end());
    std::vector<ReportLineFormat> formats(segment.size());
    std::vector<bool> inTable(segment.size(), false);
    PlaceFigureTables(segment, metrics_, formats, inTable);
    PlaceTabColumns(segment, inTable, metrics_.averageCharWidth(), formats);
    LineUpPaddedColons(segment, inTable, metrics_.horizontalAdvance(' '), formats);

    QTextCursor cursor(&document_);
    cursor.beginEditBlock();
    // Lines already shown whose format changed, then the one that goes on.
    QTextBlock block = document_.findBlockByNumber(int(from));
    for (size_t i = from; i < first && block.isValid(); ++i, block = block.next()) {
        ReportLineFormat& now = formats[i - from];
        if (lines_[i].format == now) continue;
        FormatBlock(cursor, block, !lines_[i].format.spacing.empty(), now);
        lines_[i].format = std::move(now);
    }
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(texts[0], QTextCharFormat());
    ReportLineFormat& last = formats[first - from];
    if (!texts[0].isEmpty() || !(firstFormat == last))
        FormatBlock(cursor, document_.lastBlock(), !firstFormat.spacing.empty(), last);
    lines_[first].format = std::move(last);
    // The new lines, each in its format.
    cursor.movePosition(QTextCursor::End);
    for (size_t i = first + 1; i < lines_.size(); ++i) {
        InsertLine(cursor, lines_[i].text, formats[i - from]);
        lines_[i].format = std::move(formats[i - from]);
    }
    cursor.endEditBlock();
}
