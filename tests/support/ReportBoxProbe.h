#pragma once
// Where a report box draws its text: the x at which a character of a line
// starts, as the box lays the line out (tab stops and spacing included).
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

namespace ostrel::test {

inline qreal XInBox(QTextEdit* box, const QTextBlock& block, int index) {
    box->document()->documentLayout()->blockBoundingRect(block);  // lays the block out
    return block.layout()->lineAt(0).cursorToX(index);
}

// The leftmost and rightmost x of the first colon of lines first .. last
// (those that have one), rounded to pixels.
inline std::pair<int, int> ColonColumn(QTextEdit* box, int first, int last) {
    std::pair<int, int> range(INT_MAX, INT_MIN);
    QTextBlock block = box->document()->findBlockByNumber(first);
    for (int line = first; line <= last && block.isValid(); ++line, block = block.next()) {
        const int colon = block.text().indexOf(':');
        if (colon < 0) continue;
        const int x = qRound(XInBox(box, block, colon));
        range = {std::min(range.first, x), std::max(range.second, x)};
    }
    return range;
}

// Where each word of a line (set apart by spaces or tabs) starts and ends.
inline std::vector<std::pair<qreal, qreal>> WordSpans(QTextEdit* box, const QTextBlock& block) {
    std::vector<std::pair<qreal, qreal>> spans;
    const QString text = block.text();
    for (int i = 0; i < text.size();) {
        if (text[i] == ' ' || text[i] == '\t') {
            ++i;
            continue;
        }
        const int start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        spans.emplace_back(XInBox(box, block, start), XInBox(box, block, i));
    }
    return spans;
}

// A table of figures as the box draws it, from its header line on (the
// header's names, a rule, the rows up to a blank line or a line of another
// shape): for each column, the leftmost and rightmost x at which the
// header's name and the rows' figures end.
inline std::vector<std::pair<qreal, qreal>> TableColumnEnds(QTextEdit* box, int headerLine) {
    QTextBlock block = box->document()->findBlockByNumber(headerLine);
    std::vector<std::pair<qreal, qreal>> ends;
    for (const auto& span : WordSpans(box, block)) ends.emplace_back(span.second, span.second);
    block = block.next().next();  // past the rule
    for (; block.isValid(); block = block.next()) {
        const auto spans = WordSpans(box, block);
        if (spans.size() != ends.size()) break;
        for (size_t j = 0; j < spans.size(); ++j)
            ends[j] = {std::min(ends[j].first, spans[j].second), std::max(ends[j].second, spans[j].second)};
    }
    return ends;
}

}  // namespace ostrel::test
