#include "ui/TabStops.h"

#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QSet>
#include <QStringList>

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
