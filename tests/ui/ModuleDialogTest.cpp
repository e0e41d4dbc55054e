#include <gtest/gtest.h>

#include <QCheckBox>
#include <QKeyEvent>
#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <set>

#include "tests/support/QtTestApp.h"
#include "ui/ModuleDialog.h"
#include "ui/PageMessages.h"

using ostrel::test::QtApp;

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

TEST(ModuleDialog, PagesReportAndApplyFillsTheReportBox) {
    QtApp();
    Counting dialog;
    dialog.Create();
    dialog.show();
    dialog.check->click();
    EXPECT_EQ(dialog.messages, std::vector<int>{WM_APP + 3});
    dialog.ApplyButton()->click();
    dialog.ClickApply();
    EXPECT_EQ(dialog.applied, 2);
    EXPECT_EQ(dialog.ReportBoxText(), "run 2\nline two");
    // Enter never ends the dialog.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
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

// Where the text after the last tab of a block starts, as the box lays it out.
qreal AfterLastTab(QPlainTextEdit* box, const QTextBlock& block) {
    box->document()->documentLayout()->blockBoundingRect(block);  // lays the block out
    const QTextLine line = block.layout()->lineAt(0);
    return line.cursorToX(block.text().lastIndexOf('\t') + 1);
}
}  // namespace

TEST(ModuleDialog, ReportLinesNeverBreakAndTheirTabColumnsLineUp) {
    QtApp();
    // A bit-allocation table as the subband and DCT modules write it, under
    // a head of labelled figures with tabs before their colons.
    QString report = "DCT CODING RESULTS:\r\n   Target Bitrate\t\t\t: 1.00 (bpp)\r\n"
                     "   Signal-to-Noise Ratio\t\t: 31.4 (dB)\r\n   PSNR\t\t\t\t: 36.0 (dB)\r\n"
                     "  #sb     variance     #lev     rate     dist\r\n";
    for (int k = 1; k <= 64; ++k)
        report += QString::asprintf("   %2d      %8.2f\t%3d    %6.2f   %6.2f\r\n", k, 12345.67 / (k * k), 2 * k,
                                    5.0 / k, 100.0 / k);
    Reporting dialog(report);
    dialog.Create();
    dialog.show();
    dialog.ClickApply();
    QPlainTextEdit* box = dialog.ReportBox();
    EXPECT_GT(box->horizontalScrollBar()->maximum(), 0) << "a wider line scrolls sideways";
    std::set<int> heads, rows;
    for (QTextBlock block = box->document()->begin(); block.isValid(); block = block.next()) {
        box->document()->documentLayout()->blockBoundingRect(block);
        EXPECT_LE(block.layout()->lineCount(), 1) << block.text().toStdString();
        if (!block.text().contains('\t')) continue;
        (block.text().contains(':') ? heads : rows).insert(qRound(AfterLastTab(box, block)));
    }
    EXPECT_EQ(heads.size(), 1u) << "the colons line up";
    EXPECT_EQ(rows.size(), 1u) << "the table's columns line up";
}
