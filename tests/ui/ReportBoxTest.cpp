// The report box on the offscreen platform: every report reaches its last
// and widest line, a report that grows frame by frame is drawn as the
// whole text would be, and tables of figures stand in columns.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "tests/support/QtTestApp.h"
#include "tests/support/ReportBoxProbe.h"
#include "ui/ReportBox.h"

using ostrel::test::QtApp;
using ostrel::test::XInBox;

namespace {

// A decoder's report as the H.264 decoder module writes it: a head, a
// block of "Label\t=\tvalue" lines per frame, the totals and a closing line.
QStringList DecoderReport(int frames) {
    // The parts are the pieces a run adds one after another: two for the head, one per frame, one
    // for the totals and one for the closing line, so 10 frames give 14.
    QStringList parts;
    parts << "H.264 Stream File : s350\r\nSize : 286x350";
    parts << "\r\n\r\nStarting To Decode\r\n";
    for (int f = 0; f < frames; ++f) {
        // The leading break follows the one that ended the part before, which leaves a blank line
        // between frames. The values vary with f: every third frame is an I, and the bits fall
        // from 48304 at frame 0 to 4830 at frame 9.
        QString frame = QString::asprintf(
            "\r\nDisplay Order\t=\t%d\r\nBit Stream Order\t=\t%d\r\nPicture Type\t=\t%s\r\nQuantizer Param\t=\t%d\r\n"
            "Bits Per Frame\t=\t%d [bits]\r\nDecoding Time\t=\t%d [msec]\r\n",
            f, f, f % 3 ? "B" : "I", 22 + f % 4, 48304 / (f + 1), 5 + f % 3);
        for (const char* mode : {"Inter MB Direct", "Inter MB 16x16", "Inter MB 8x16", "Inter MB 16x8", "Inter MB 8x8",
                                 "Inter MB 4x8", "Inter MB 8x4", "Inter MB 4x4", "Intra MB 4x4", "Intra MB 16x16"})
            frame += QString::asprintf("%s\t=\t%d\r\n", mode, (f * 37) % 400);
        parts << frame;
    }
    parts << QString::asprintf(
        "--------------------------\r\nTotal Frames Number : %d\r\nTotal Decoding Time : 0.05 sec\r\n\r\n"
        "Total Frame Usage\r\nI - Frame\t\t=\t1\r\nP - Frame\t\t=\t4\r\nB - Frame\t\t=\t5\r\n",
        frames);
    // No break follows, so this text is the document's last block.
    parts << "\r\n\r\nDecoder Finished !";
    return parts;
}

// A long sequence's report, one line a frame, its widest line last.
QStringList LongReport(int lines) {
    QStringList parts;
    for (int k = 1; k <= lines; ++k) parts << QString(" Frame %1\t: %2\r\n").arg(k).arg(k * 7);
    parts << " A closing line much wider than the column, ending in its unit (dB)";
    return parts;
}

// Shows the report the way a run does: the text so far after every part.
void ShowGrowing(CReportBox& box, const QStringList& parts) {
    QString text;
    // += returns the whole string, so each call hands over everything so far, not just the new
    // part.
    for (const QString& part : parts) box.ShowText(text += part);
}

void Show(CReportBox& box) {
    box.resize(240, 480);
    box.show();
}

}  // namespace

TEST(ReportBox, EveryReportReachesItsLastAndItsWidestLine) {
    QtApp();
    const struct {
        const char* name;
        QStringList parts;
        bool growing;
    } cases[] = {
        {"decoder report, shown whole", {DecoderReport(10).join("")}, false},
        {"decoder report, frame by frame", DecoderReport(10), true},
        {"3000 lines, shown whole", {LongReport(3000).join("")}, false},
        {"3000 lines, line by line", LongReport(3000), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CReportBox box;
        Show(box);
        if (c.growing) ShowGrowing(box, c.parts);
        else box.ShowText(c.parts.join(""));
        QCoreApplication::processEvents();
        QScrollBar* down = box.verticalScrollBar();
        // Read before the test moves the bar: the box itself has to open at its end.
        EXPECT_EQ(down->value(), down->maximum()) << "it opens at its end";
        // The wheel or the bar cannot go further: the last line is in view.
        down->setValue(down->maximum());
        const QTextBlock last = box.document()->lastBlock();
        // section takes what follows the last line feed: from the decoder's last part that is
        // "Decoder Finished !", and from a closing line without one the whole part.
        EXPECT_EQ(last.text(), c.parts.back().section("\n", -1));
        const QRect lastRect = box.cursorRect(QTextCursor(last));
        // A block that has not been laid out has an empty rectangle, so a positive height shows
        // that the layout reached the end.
        EXPECT_GT(box.document()->documentLayout()->blockBoundingRect(last).height(), 0) << "the last line is laid out";
        EXPECT_GE(lastRect.top(), 0);
        EXPECT_LE(lastRect.bottom(), box.viewport()->height()) << "the last line is in view";
        // Sideways as far as the widest line's end.
        QScrollBar* sideways = box.horizontalScrollBar();
        sideways->setValue(sideways->maximum());
        qreal widest = 0;
        // The widest line can stand anywhere, so all are measured. The bar's value is then
        // subtracted to get the place in view: an end at 400 with the bar at 170 is seen at 230.
        for (QTextBlock b = box.document()->begin(); b.isValid(); b = b.next())
            widest = std::max(widest, XInBox(&box, b, b.length() - 1));
        EXPECT_LE(widest - sideways->value(), box.viewport()->width()) << "the widest line's end is reachable";
    }
}

// Shows each report twice, growing in one box and whole in the other, and compares the x of every
// character. A column depends on all its lines: when the much longer label arrives, the colons of
// the two frames already shown have to move too.
TEST(ReportBox, AReportShownAsItGrowsIsDrawnAsTheWholeText) {
    QtApp();
    // Each case adds lines that change how lines already shown are drawn,
    // or goes on in the middle of a line.
    const struct {
        const char* name;
        QStringList parts;
    } cases[] = {
        {"decoder report", DecoderReport(3)},
        {"a tab column widened by a later line",
         {" Frame 1\t: 7\r\n Frame 2\t: 14\r\n", " A much longer label\t: 21\r\n", " Frame 4\t: 28\r\n"}},
        {"a colon column widened by a later line",
         {"Frame dimensions      :  288x352\r\nBit rate            :  1.150 Mbit/sec\r\n",
          "Coded picture types and more   : Frames\r\n", "Stream type  : Video\r\n"}},
        {"a wrapped label that a later line makes a bridge",
         {" Mean Square Error\t\t:   12.3\r\n Number of Bit Errors due to\r\n", "      Channel Corruption\t: 0\r\n"}},
        {"a line that goes on",
         {"H.264 Stream File : s350\r\nSize : 286x350", "\r\nSaving To : a.yuv", " and more\tx\r\nnext\ty\r\n"}},
        {"a table whose rows come later",
         {"  #sb     variance     #lev     rate     dist\r\n"
          "  ------    ----------------    -------    -------    --------\r\n",
          "    1         12.25\t  5      3.00     1.25\r\n", "    2      12345.67\t128     10.00   123.56\r\n",
          "            ----------------             ---------  -----------\r\n",
          "             12357.92              6.50   124.81\r\n"}},
        {"lines broken as the document breaks them",
         {"a\tb\rc\td\r", QString("e\tf") + QChar(0x2029) + "g\th", QString("\tx") + QChar(0xfdd0) + "y\tz\r\n"}},
        {"a blank line, then new columns",
         {" a\t: 1\r\n\r\n", " longer label\t: 2\r\n", " b\t: 3\r\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CReportBox grown, whole;
        Show(grown);
        Show(whole);
        ShowGrowing(grown, c.parts);
        whole.ShowText(c.parts.join(""));
        // Equal texts come first: only then do the two walks below pair the same lines, and the
        // index i means the same character in both.
        ASSERT_EQ(grown.toPlainText(), whole.toPlainText());
        // i runs up to length() - 1, the position of the block separator, so the end of each line
        // is compared too. The first difference ends the test, as one shifted column would
        // otherwise fail at many characters.
        for (QTextBlock g = grown.document()->begin(), w = whole.document()->begin(); g.isValid() && w.isValid();
             g = g.next(), w = w.next())
            for (int i = 0; i < g.length(); ++i)
                ASSERT_NEAR(XInBox(&grown, g, i), XInBox(&whole, w, i), 0.01)
                    << "line " << g.blockNumber() << " \"" << g.text().toStdString() << "\" at " << i;
    }
    // A text that does not go on from the one shown replaces it.
    CReportBox box;
    Show(box);
    box.ShowText("first report\r\nwith\ttabs\r\n");
    // This text does not begin with the first report, so nothing of that may stay. toPlainText
    // gives each break as a single line feed, hence the expected text without a carriage return.
    box.ShowText("second\r\n");
    EXPECT_EQ(box.toPlainText(), "second\n");
}

namespace {
// The subband coder's tables, printed as it prints them.
QString AllocTable(const std::vector<double>& variance, const std::vector<int>& levels, const std::vector<double>& rate,
                   const std::vector<double>& dist, bool totals) {
    // The caller finds lines by block number: 0 is the title, 1 the column heads, 2 the rule, and
    // the rows start at 3.
    QString text = "Results of bit allocation:\r\n  #sb     variance     #lev     rate     dist\r\n"
                   "  ------    ----------------    -------    -------    --------\r\n";
    double v = 0, r = 0, d = 0;
    // The loop goes by variance, so the other three vectors must be at least as long.
    for (size_t k = 0; k < variance.size(); ++k) {
        text += QString::asprintf("   %2d      %8.2f\t%3d    %6.2f   %6.2f\r\n", int(k + 1), variance[k], levels[k],
                                  rate[k], dist[k]);
        // Variance and distortion are summed, while the rate is averaged over the subbands: rates
        // 7.0, 1.26, 0 and 0 give 8.26 / 4 = 2.065.
        v += variance[k], r += rate[k] / variance.size(), d += dist[k];
    }
    if (totals)
        text += "            ----------------             ---------  -----------\r\n" +
                QString::asprintf("             %8.2f              %6.2f   %6.2f\r\n", v, r, d);
    return text + "\r\n  Total variance\t: 1.0\r\n";
}
}  // namespace

TEST(ReportBox, TablesOfFiguresStandInColumnsWhateverTheValues) {
    QtApp();
    const struct {
        const char* name;
        QString text;
        // Has to match the flag given to AllocTable; if it were true for a table without sums, the
        // lookup from the end would land on the last row.
        bool totals;
    } cases[] = {
        {"narrow values", AllocTable({12.25, 0.56, 3.5}, {5, 1, 3}, {3.0, 0.0, 1.5}, {1.25, 0.56, 0.5}, false), false},
        {"values of every width",
         AllocTable({123456.78, 0.0, 95.12, 4512.25}, {255, 1, 9, 23}, {7.0, 0.0, 10.25, 1.26},
                    {1234.5, 0.0, 1.17, 12.75}, false),
         false},
        {"with totals",
         AllocTable({4512.25, 812.5, 3.5, 0.56}, {128, 23, 1, 1}, {7.0, 1.26, 0.0, 0.0}, {0.28, 1.54, 3.5, 0.56},
                    true),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CReportBox box;
        Show(box);
        box.ShowText(c.text);
        const auto ends = ostrel::test::TableColumnEnds(&box, 1);
        ASSERT_EQ(ends.size(), 5u);
        for (size_t j = 0; j < ends.size(); ++j) {
            // Entries are compared by their right edges, so numbers of different widths, such as
            // 0.00 and 123456.78, must end within one pixel of each other.
            EXPECT_LE(ends[j].second - ends[j].first, 1) << "column " << j << " ends from x " << ends[j].first
                                                          << " to " << ends[j].second;
            if (j > 0) {
                EXPECT_GT(ends[j].first, ends[j - 1].second) << "columns in order";
            }
        }
        // Each rule spans its column: from left of the column's widest
        // entry to the column's right edge.
        const QTextBlock rule = box.document()->findBlockByNumber(2);
        // Block 2 is the rule under the heads; its five runs of dashes give one span each.
        const auto runs = ostrel::test::WordSpans(&box, rule);
        ASSERT_EQ(runs.size(), 5u);
        for (size_t j = 0; j < runs.size(); ++j) {
            EXPECT_NEAR(runs[j].second, ends[j].second, 1) << "rule " << j;
            if (j > 0) {
                EXPECT_GT(runs[j].first, ends[j - 1].second) << "rule " << j << " within its column";
            }
        }
        // Totals stand under the variance, rate and distortion.
        if (c.totals) {
            // Counted from the end because the number of rows varies: after the sums come a blank
            // line, the total variance and the empty last block. With four rows there are 12
            // blocks, and 12 - 4 = 8 is the line of sums.
            const QTextBlock totals = box.document()->findBlockByNumber(box.document()->blockCount() - 4);
            const auto sums = ostrel::test::WordSpans(&box, totals);
            ASSERT_EQ(sums.size(), 3u);
            // The sums skip the columns #sb and #lev, so they belong to columns 1, 3 and 4.
            EXPECT_NEAR(sums[0].second, ends[1].second, 1);
            EXPECT_NEAR(sums[1].second, ends[3].second, 1);
            EXPECT_NEAR(sums[2].second, ends[4].second, 1);
        }
    }
}
