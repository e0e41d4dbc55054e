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

}  // namespace ostrel::test
