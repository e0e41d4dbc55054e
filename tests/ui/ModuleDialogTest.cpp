#include <gtest/gtest.h>

#include <QCheckBox>
#include <QKeyEvent>
#include <QPushButton>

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
