/*
 * Drives the module dialog on a running Qt application through its widgets and hooks. Small
 * subclasses add pages in OnInitDialog and answer Apply with a report; the cases then click, send
 * keys and measure the laid-out text. A dialog goes through Create and show first, since the
 * control pointers that the subclasses expose are null until OnInitDialog has run. The report
 * cases go on to ClickApply, which fills the box that ReportBox returns.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QKeyEvent>
#include <QAbstractTextDocumentLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>
#include <set>

#include "tests/support/QtTestApp.h"
#include "tests/support/ReportBoxProbe.h"
#include "ui/ElidedLabel.h"
#include "ui/ModuleDialog.h"
#include "ui/PageMessages.h"
#include "ui/ReportBox.h"

using ostrel::test::QtApp;

// The column keeps the workspace's top and height and ends at its right edge: 1000 - 257 gives the
// left x of 743.
TEST(ModuleDialog, TheColumnIsTheWorkspacesRight257Pixels) {
    // A workspace of 1000 x 600 below a 60-pixel menu and tool bar.
    EXPECT_EQ(CModuleDialog::ColumnRect(QRect(0, 60, 1000, 600)), QRect(743, 60, 257, 600));
}

namespace {
class Counting : public CModuleDialog {
public:
    Counting() : CModuleDialog(nullptr, "Count: ") {}
    std::vector<int> messages;
    int applied = 0;

protected:
    void OnInitDialog() override {
        auto* page = new QWidget;
        auto* box = new QCheckBox("Simulate", page);
        // The page is also the context object of the connection, so Qt drops the connection, and
        // with it the captured pointer, when the page is destroyed.
        connect(box, &QCheckBox::clicked, page, [page] { SendPageMessage(page, kMsgErrors); });
        AddPage(page, "Errors");
        check = box;
    }
    void OnAppMessage(int message) override { messages.push_back(message); }
    void OnApply() override { SetReport(QString("run %1\nline two").arg(++applied)); }

public:
    QCheckBox* check = nullptr;
};
}  // namespace

// Covers both routes to OnApply, the button and ClickApply: each must run it once, and the second
// report must replace the first, as only "run 2" is left in the box.
TEST(ModuleDialog, PagesReportAndApplyFillsTheReportBox) {
    QtApp();
    Counting dialog;
    dialog.Create();
    dialog.show();
    dialog.check->click();
    // No event loop runs after the click, so the message has to arrive before click() returns. The
    // check also pins the page message to the value WM_APP + 3.
    EXPECT_EQ(dialog.messages, std::vector<int>{WM_APP + 3});
    dialog.ApplyButton()->click();
    dialog.ClickApply();
    EXPECT_EQ(dialog.applied, 2);
    EXPECT_EQ(dialog.ReportBoxText(), "run 2\nline two");
    // Enter never ends the dialog.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Sent straight to the dialog, not to a focused child, because a plain QDialog answers Enter
    // by clicking its default button.
    QApplication::sendEvent(&dialog, &enter);
    EXPECT_TRUE(dialog.isVisible());
    dialog.reject();
    EXPECT_FALSE(dialog.isVisible());
}

namespace {
class Reporting : public CModuleDialog {
public:
    explicit Reporting(QString report) : CModuleDialog(nullptr, "Report: "), report_(std::move(report)) {}

protected:
    void OnInitDialog() override { AddPage(new QWidget, "Page"); }
    void OnApply() override { SetReport(report_); }

private:
    QString report_;
};

using ostrel::test::XInBox;

// Where the text after the last tab of a block starts.
qreal AfterLastTab(QTextEdit* box, const QTextBlock& block) {
    // With the last tab at index 5, x is taken at position 6. Without a tab lastIndexOf gives -1
    // and the sum is 0, the start of the block.
    return XInBox(box, block, block.text().lastIndexOf('\t') + 1);
}
}  // namespace

TEST(ModuleDialog, ReportLinesNeverBreakAndTheirTabColumnsLineUp) {
    QtApp();
    // A bit-allocation table as the subband and DCT modules write it, under
    // a head of labelled figures with tabs before their colons.
    QString report = "DCT CODING RESULTS:\r\n   Target Bitrate\t\t\t: 1.00 (bpp)\r\n"
                     "   Signal-to-Noise Ratio\t\t: 31.4 (dB)\r\n   PSNR\t\t\t\t: 36.0 (dB)\r\n"
                     "  #sb     variance     #lev     rate     dist\r\n";
    // The variance falls from 12345.67 at k = 1 to 3.01 at k = 64 and the levels rise from 2 to
    // 128, so the text on both sides of the tab changes from row to row.
    for (int k = 1; k <= 64; ++k)
        report += QString::asprintf("   %2d      %8.2f\t%3d    %6.2f   %6.2f\r\n", k, 12345.67 / (k * k), 2 * k,
                                    5.0 / k, 100.0 / k);
    Reporting dialog(report);
    dialog.Create();
    dialog.show();
    dialog.ClickApply();
    QTextEdit* box = dialog.ReportBox();
    EXPECT_GT(box->horizontalScrollBar()->maximum(), 0) << "a wider line scrolls sideways";
    std::set<int> heads, rows;
    for (QTextBlock block = box->document()->begin(); block.isValid(); block = block.next()) {
        // QTextDocument may lay blocks out lazily. Asking for the rectangle forces this block's
        // layout; without it lineCount() could be 0 and the check below would pass without testing
        // anything.
        box->document()->documentLayout()->blockBoundingRect(block);
        EXPECT_LE(block.layout()->lineCount(), 1) << block.text().toStdString();
        // Lines without a tab, such as the title and the column heads, are left out. The three
        // figures with a colon go to heads and the 64 table rows to rows, in whole pixels, so
        // lines that agree leave a single entry in their set.
        if (!block.text().contains('\t')) continue;
        (block.text().contains(':') ? heads : rows).insert(qRound(AfterLastTab(box, block)));
    }
    EXPECT_EQ(heads.size(), 1u) << "the colons line up";
    EXPECT_EQ(rows.size(), 1u) << "the table's columns line up";
}

namespace {
struct ReportCase {
    const char* name;
    QString text;
    // Zero-based line numbers with both ends included: the seven JPEG lines are 0 to 6, while the
    // JPEG information case starts at 1 to leave out its title.
    int alignedFrom, alignedTo;  // the lines whose first colons (if any) stand in one column
};

// Every line gets a break, the last one too, so a joined text ends in an empty block. The JPEG and
// wireless cases add their last line after Join and end without one.
QString Join(std::initializer_list<const char*> lines) {
    QString text;
    for (const char* line : lines) text += QString(line) + "\r\n";
    return text;
}
}  // namespace

TEST(ModuleDialog, ReportsScrollToTheirWidestLineAndTheirColonsLineUp) {
    QtApp();
    const ReportCase cases[] = {
        {"JPEG",
         Join({" Optimized Quality Factor\t: 37", " Encoded Bitrate\t\t:  0.5 (bpp)", " Mean Square Error\t\t:   12.3",
               " Signal-to-Noise Ratio\t:   31.4 (dB)", " PSNR\t\t\t:   37.2 (dB)", " Number of Bit Errors due to"}) +
             "      Channel Corruption\t: 0",
         0, 6},
        {"JPEG information",
         Join({"JPEG ENCODED lena_with_a_rather_long_name image", "   Desired Bitrate\t\t\t: 0.50 (bpp)",
               "   Optimized Quality Factor\t: 37", "   Mean Square Error\t\t:  12.3",
               "   Signal-to-Noise Ratio\t\t:  31.4 (dB)", "   PSNR\t\t\t\t:  37.2 (dB)"}),
         1, 5},
        {"MPEG encoder",
         Join({" Compressed frame\t:  1", " Actual frame num.\t:  1", " Picture type  \t:  I",
               " Bit rate       \t:  2.31 (bpp)", " MSE Y, U, V \t:  4.1  2.2  2.3",
               " SNR Y, U, V \t:  30.1  28.0  27.9 (dB)", " PSNR Y, U, V \t:  42.0  44.7  44.5 (dB)",
               " #intra coded MB\t:   99 (100.0%)", " #interpolated MB\t:    0 (0.0%)"}),
         0, 8},
        {"MPEG encoder, top field",
         Join({" Compressed frame \t:  1 (top)", " Actual frame num.\t:  1", " #interpolated MB\t:    0 (0.0%)"}), 0,
         2},
        {"MPEG decoder",
         Join({"Frame dimensions      :  288x352", "Bit rate                       :  1.150 Mbit/sec",
               "Picture rate                :  25 frames/sec", "VBV buffer                 :  40 kByte",
               "Parameters                :  Constrained", "Mpeg version             :  MPEG-2",
               "Coded picture types   : Frames", "Motion vectors           : Half pel",
               "Stream type                : Video"}),
         0, 8},
        {"wireless statistics",
         Join({"Number of bits processed\t\t\t: 123456", "Number of packets processed\t\t\t: 84",
               "Bit error rate          \t\t\t\t: 1.2e-05", "      Number of erroneous bits\t\t\t: 2",
               "Packet error rate\t\t\t\t: 0.0119", "      Uncorrectable erroneous packets\t\t: 1",
               "      Undetected erroneous packets\t\t: 0"}) +
             "      Packet loss due to contention\t\t: 0",
         0, 7},
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(c.name);
        Reporting dialog(c.text);
        dialog.Create();
        dialog.show();
        dialog.ClickApply();
        QTextEdit* box = dialog.ReportBox();
        QScrollBar* sideways = box->horizontalScrollBar();
        sideways->setValue(sideways->maximum());
        QCoreApplication::processEvents();
        for (QTextBlock block = box->document()->begin(); block.isValid(); block = block.next()) {
            // The line's end, scrolled as far right as the box goes, is in view.
            const QRect end = box->cursorRect(QTextCursor(block)).translated(
                qRound(XInBox(box, block, block.length() - 1) - XInBox(box, block, 0)), 0);
            EXPECT_LE(end.right(), box->viewport()->width()) << block.text().toStdString();
        }
        const auto [left, right] = ostrel::test::ColonColumn(box, c.alignedFrom, c.alignedTo);
        EXPECT_LE(right - left, 1) << "the colons stand in one column, not from x " << left << " to " << right;
    }
}

namespace {
class WithPage : public CModuleDialog {
public:
    WithPage() : CModuleDialog(nullptr, "Keys: ") {}
    QCheckBox* check = nullptr;
    QPushButton* button = nullptr;
    QLineEdit* edit = nullptr;

protected:
    void OnInitDialog() override {
        auto* page = new QWidget;
        auto* layout = NewPageLayout(page);
        layout->addWidget(check = new QCheckBox("Option"));
        layout->addWidget(button = new QPushButton("Save as..."));
        layout->addWidget(edit = new QLineEdit);
        AddPage(page, "Page");
    }
};
}  // namespace

TEST(ModuleDialog, EscapeAndEnterOnAPageKeepTheDialogEscapeOnItsButtonsCancels) {
    QtApp();
    WithPage dialog;
    dialog.Create();
    dialog.show();
    int presses = 0;
    QObject::connect(dialog.button, &QPushButton::clicked, [&] { ++presses; });
    // Nine presses, three keys on each of three controls. The casts give the list one element
    // type, and focus is set again for each key because the press before may have moved it.
    for (QWidget* control : {static_cast<QWidget*>(dialog.check), static_cast<QWidget*>(dialog.button),
                             static_cast<QWidget*>(dialog.edit)})
        for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
            control->setFocus();
            QTest::keyClick(control, key);
            EXPECT_TRUE(dialog.isVisible()) << control->metaObject()->className() << " key " << key;
        }
    QPushButton* cancel = nullptr;
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->text() == "Cancel") cancel = b;
    ASSERT_NE(cancel, nullptr);
    for (QPushButton* own : {dialog.ApplyButton(), cancel}) {
        // Shown again in each round, since the Escape of the round before has hidden the dialog.
        dialog.show();
        own->setFocus();
        QTest::keyClick(own, Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible()) << own->text().toStdString();
    }
}

TEST(ModuleDialog, ALongCaptionEndsInAnEllipsisAndItsToolTipHoldsTheWhole) {
    QtApp();
    WithPage dialog;
    dialog.Create();
    dialog.show();
    const QString caption = "Mpeg 1/2 Decoder: testsrc_with_a_long_name (Corrupted)";
    dialog.setWindowTitle(caption);
    CElidedLabel* label = dialog.Caption();
    // The shown text must fit the label and, without its last character, the ellipsis, be a
    // beginning of the caption, so the cut is at the end and not in the middle.
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width());
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
    EXPECT_TRUE(caption.startsWith(label->text().chopped(1)));
    EXPECT_EQ(label->toolTip(), caption);
    dialog.setWindowTitle("Pcm: a");  // a short one is shown whole
    EXPECT_EQ(label->text(), "Pcm: a");
}

TEST(ModuleDialog, ALongReportShowsItsLastLineAndScrollsToItsWidestLine) {
    QtApp();
    // A long sequence's report: many short lines, the widest one last.
    QString report;
    for (int k = 1; k <= 3000; ++k) report += QString(" Frame %1\t: %2\r\n").arg(k).arg(k * 7);
    report += " A closing line much wider than the column, ending in its unit (dB)";
    Reporting dialog(report);
    dialog.Create();
    dialog.show();
    dialog.ClickApply();
    QTextEdit* box = dialog.ReportBox();
    // The closing line has no break after it, so it is itself the last block; a trailing break
    // would leave an empty block here and the checks would measure nothing.
    const QTextBlock last = box->document()->lastBlock();
    const QRect lastRect = box->cursorRect(QTextCursor(last));
    // Nothing in the test has scrolled the box down since ClickApply, so it must have gone to its
    // end by itself.
    EXPECT_GE(lastRect.top(), 0);
    EXPECT_LE(lastRect.bottom(), box->viewport()->height()) << "the last line is in view";
    QScrollBar* sideways = box->horizontalScrollBar();
    sideways->setValue(sideways->maximum());
    const qreal width = XInBox(box, last, last.length() - 1) - XInBox(box, last, 0);
    EXPECT_LE(box->cursorRect(QTextCursor(last)).left() + width, box->viewport()->width()) << "its end is reachable";
}
