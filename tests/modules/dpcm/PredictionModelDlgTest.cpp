// The modal "Prediction Model Selection" dialog, answered by a test handler.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPushButton>
#include <functional>

#include "modules/still/dpcm/dialog/predmodel/PredictionModelChoices.h"
#include "modules/still/dpcm/dialog/predmodel/PredictionModelDlg.h"
#include "tests/support/QtTestApp.h"
#include "ui/ChoiceGroup.h"
#include "ui/Dialogs.h"

namespace {

// A handler installed through SetModalHandlerForTesting answers the modal dialog.
// ChoosePredictionModel passes it the dialog, the handler clicks buttons as a user would and
// returns dialog.result(), and the test compares what the function then returns. The picture test
// opens no dialog and samples pixels instead. QtApp() runs first because widgets and pixmaps need
// an application object, and TearDown clears the handler so that it cannot outlive the locals it
// captured.
class PredictionModelDialog : public ::testing::Test {
protected:
    void SetUp() override { ostrel::test::QtApp(); }
    void TearDown() override { ostrel::ui::SetModalHandlerForTesting(nullptr); }
};

TEST_F(PredictionModelDialog, ReturnsTheChosenModelOrZero) {
    const struct {
        const char* what;
        std::function<void(CPredictionModelDlg&)> user;
        int result;
    } cases[] = {
        {"OK at once", [](CPredictionModelDlg& d) { d.ok->click(); }, 3},
        {"Cancel", [](CPredictionModelDlg& d) { d.cancel->click(); }, 0},
        {"model 1 then OK",
         [](CPredictionModelDlg& d) {
             d.choices->buttons->Button(0)->click();
             d.ok->click();
         },
         1},
        {"model 4 then Cancel",
         [](CPredictionModelDlg& d) {
             d.choices->buttons->Button(3)->click();
             d.cancel->click();
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int runs = 0;
        ostrel::ui::SetModalHandlerForTesting([&](QDialog& dialog) {
            ++runs;
            auto* d = qobject_cast<CPredictionModelDlg*>(&dialog);
            EXPECT_NE(d, nullptr);
            // A fatal ASSERT would need a void function, so a wrong dialog type is recorded above
            // and the handler leaves with 0 before d is used.
            if (!d) return 0;
            EXPECT_EQ(d->windowTitle(), "Prediction Model Selection");
            EXPECT_EQ(d->choices->title(), "Set a Prediction Model");
            // Checked() counts from 0, so index 2 is model 3, the result of "OK at once".
            EXPECT_EQ(d->choices->buttons->Checked(), 2);  // model 3, whatever the caller uses
            EXPECT_TRUE(d->ok->isDefault());
            EXPECT_EQ(d->ok->text(), "OK");
            EXPECT_EQ(d->cancel->text(), "Cancel");
            c.user(*d);
            return dialog.result();
        });
        EXPECT_EQ(ChoosePredictionModel(nullptr), c.result);
        // Without this count, the Cancel rows would also pass if no dialog had been shown, since
        // they expect 0.
        EXPECT_EQ(runs, 1);
    }
}

TEST_F(PredictionModelDialog, PicturesShowTheModelsNeighbours) {
    // Dark cells in the 3 x 2 grid (NW N NE / W x -): W, then N, NW, NE.
    const QImage pictures[] = {NeighbourhoodPicture(1).toImage(), NeighbourhoodPicture(2).toImage(),
                               NeighbourhoodPicture(3).toImage(), NeighbourhoodPicture(4).toImage()};
    const auto dark = [](const QImage& image, int row, int col) {
        // Cells are 12 pixels apart and sampled 3 pixels in: row 1, column 0 (W) reads x = 3, y =
        // 15.
        return qGray(image.pixel(col * 12 + 3, row * 12 + 3)) < 200;
    };
    const bool expected[4][4] = {
        // W      N      NW     NE
        {true, false, false, false},
        {true, true, false, false},
        {true, true, true, false},
        {true, true, true, true},
    };
    for (int m = 0; m < 4; ++m) {
        EXPECT_EQ(dark(pictures[m], 1, 0), expected[m][0]) << m + 1;
        EXPECT_EQ(dark(pictures[m], 0, 1), expected[m][1]) << m + 1;
        EXPECT_EQ(dark(pictures[m], 0, 0), expected[m][2]) << m + 1;
        EXPECT_EQ(dark(pictures[m], 0, 2), expected[m][3]) << m + 1;
        EXPECT_FALSE(dark(pictures[m], 1, 2)) << m + 1;  // nothing right of x
    }
}

}  // namespace
