// CVqDesignDlg on the offscreen platform: the size chains, the Min and Max
// limits, the Apply-enable rule, the texts, and Save before OK.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include "imaging/ImageHolder.h"
#include "modules/still/vq/VqTexts.h"
#include "modules/still/vq/dialog/VqDesignDlg.h"
#include "platform/MessageRecorder.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "tests/modules/vq/VqTestSupport.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"
#include "ui/ChoiceGroup.h"
#include "ui/Dialogs.h"

using namespace ostrel::test;

namespace {

// Operates the modal codebook design dialog by running a test's callback where the user would act.
// Each test hands its callback to Run, which builds a training picture, installs a modal handler
// and calls RunDesign; the handler passes the open dialog to the callback and returns the result
// code it leaves behind. The dialog is a local of Run, so its widgets must be checked inside the
// callback, while the result and codebook_ can be checked afterwards. Enabled turns a choice group
// into the labels a user could pick, in button order.
std::vector<QString> Enabled(const CChoiceGroup* group) {
    std::vector<QString> labels;
    for (int i = 0; i < group->Count(); ++i)
        if (group->Button(i)->isEnabled()) labels.push_back(group->Button(i)->text());
    return labels;
}

class VqDesignDialog : public ::testing::Test {
protected:
    // Qt needs an application object before the first widget is constructed.
    void SetUp() override { QtApp(); }
    void TearDown() override {
        // The hooks and the settings outlive a test. The modal handler refers to Run's `inside`
        // and the file handler to a test's locals, so neither may stay installed for the next
        // test.
        ostrel::ui::SetModalHandlerForTesting(nullptr);
        ostrel::ui::SetFileHandlerForTesting(nullptr);
        ostrel::Settings() = {};
    }
    // Opens the dialog on a rows x cols training picture; `inside` runs
    // while it is open, as the user would act.
    int Run(int rows, int cols, const std::function<void(CVqDesignDlg&)>& inside) {
        samples_ = TexturedSamples(rows, cols);
        // The plane must be allocated before the copy below writes rows * cols samples into it.
        training_.AllocImage(rows, cols);
        std::copy(samples_.begin(), samples_.end(), training_.image->FloatPlane());
        // The reference form of dynamic_cast throws if some other dialog opens. If the callback
        // clicks nothing that closes the dialog, result() is still 0, which is QDialog::Rejected.
        ostrel::ui::SetModalHandlerForTesting([&inside](QDialog& d) {
            inside(dynamic_cast<CVqDesignDlg&>(d));
            return d.result();
        });
        CVqDesignDlg dlg;
        // "pic" comes back as the start of the file name that Save Codebook proposes.
        return dlg.RunDesign(&training_, &codebook_, "pic");
    }

    std::vector<float> samples_;
    // Both holders belong to the fixture, so the finished codebook is still there after the dialog
    // is gone.
    CImageHolder training_, codebook_;
};

// The expected lists fit one rule: the largest of 10, 8, 6 and 4 that divides the side ends the
// chain, and the smaller even sizes are offered too, dividing or not. For 256, 10 leaves 6 over
// and 8 fits, so 6 is on although it does not divide 256. Columns govern the horizontal group,
// rows the vertical one. The opening choice is 4 where it is offered, otherwise 2.
TEST_F(VqDesignDialog, SizeChainsFollowThePicture) {
    const struct {
        int rows, cols;
        std::vector<QString> horizontal, vertical;
        int h, v;
    } cases[] = {
        {256, 256, {"2", "4", "6", "8"}, {"2", "4", "6", "8"}, 4, 4},
        {256, 100, {"2", "4", "6", "8", "10"}, {"2", "4", "6", "8"}, 4, 4},
        {90, 90, {"2", "4", "6", "8", "10"}, {"2", "4", "6", "8", "10"}, 4, 4},
        {12, 14, {"2"}, {"2", "4", "6"}, 2, 4},  // 14: no 10, 8, 6 or 4; 12: 6 ends the chain
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + " x " + std::to_string(c.rows));
        Run(c.rows, c.cols, [&](CVqDesignDlg& d) {
            EXPECT_EQ(Enabled(d.horizontal), c.horizontal);
            EXPECT_EQ(Enabled(d.vertical), c.vertical);
            EXPECT_EQ(d.Pending().vectorWidth, c.h);
            EXPECT_EQ(d.Pending().vectorHeight, c.v);
            // Size s is button s / 2 - 1, so 4 is button 1 and 2 is button 0.
            EXPECT_EQ(d.horizontal->Checked(), c.h / 2 - 1);
            EXPECT_EQ(d.vertical->Checked(), c.v / 2 - 1);
        });
    }
}

TEST_F(VqDesignDialog, OpensWithItsTextsAndDefaults) {
    Run(16, 16, [](CVqDesignDlg& d) {
        EXPECT_EQ(d.windowTitle(), "Codebook Design");
        EXPECT_EQ(d.horizontal->title(), "Set Horizontal Size");
        EXPECT_EQ(d.vertical->title(), "Set Vertical Size");
        EXPECT_EQ(d.minRates->title(), "Min");
        EXPECT_EQ(d.maxRates->title(), "Max");
        EXPECT_EQ(qobject_cast<QGroupBox*>(d.minRates->parentWidget())->title(), "Set Rate per Vector");
        EXPECT_EQ(d.iterations->title(), "Set Maximum Number of iterations");
        EXPECT_EQ(d.thresholds->title(), "Set Convergence Threshold");
        EXPECT_EQ(d.initialisations->title(), "Set Vector Initialization");
        EXPECT_EQ(d.thresholds->Button(3)->text(), "0.001");
        EXPECT_EQ(d.initialisations->Button(1)->text(), "Random");
        EXPECT_EQ(d.applyButton->text(), "Apply");
        EXPECT_EQ(d.saveButton->text(), "Save Codebook");
        EXPECT_EQ(d.okButton->text(), "OK");
        EXPECT_EQ(d.cancelButton->text(), "Cancel");
        // In order: width, height, Min, Max, iteration limit, threshold, initialisation. The
        // Checked() lines below name the same values by position, for example 20 iterations as
        // button 1.
        EXPECT_EQ(d.Pending(), (VqDesignSettings{4, 4, 1, 8, 20, 0.01f, kVqRandomStart}));
        EXPECT_EQ(d.minRates->Checked(), 0);
        EXPECT_EQ(d.maxRates->Checked(), 7);
        EXPECT_EQ(d.iterations->Checked(), 1);
        EXPECT_EQ(d.thresholds->Checked(), 2);
        EXPECT_EQ(d.initialisations->Checked(), 1);
        // Min stops at 8 because Max is 8, while Max offers all 12 because Min is 1.
        EXPECT_EQ(Enabled(d.minRates), (std::vector<QString>{"1", "2", "3", "4", "5", "6", "7", "8"}));
        EXPECT_EQ(Enabled(d.maxRates).size(), 12u);
        EXPECT_TRUE(d.applyButton->isEnabled());
        // Save waits for a finished design and OK waits for a save, so both start disabled.
        EXPECT_FALSE(d.saveButton->isEnabled());
        EXPECT_FALSE(d.okButton->isEnabled());
        EXPECT_TRUE(d.progress->isReadOnly());
        EXPECT_TRUE(d.progress->toPlainText().isEmpty());
    });
}

// Each group limits the other: Max m leaves Min 1..m, and Min n leaves Max n..12. Button i stands
// for rate i + 1, so Button(4) is 5.
TEST_F(VqDesignDialog, MinNeverExceedsMax) {
    Run(16, 16, [](CVqDesignDlg& d) {
        d.maxRates->Button(4)->click();  // Max 5
        EXPECT_EQ(Enabled(d.minRates), (std::vector<QString>{"1", "2", "3", "4", "5"}));
        d.minRates->Button(2)->click();  // Min 3
        EXPECT_EQ(Enabled(d.maxRates), (std::vector<QString>{"3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}));
        d.maxRates->Button(11)->click();  // Max 12 opens every Min
        EXPECT_EQ(Enabled(d.minRates).size(), 12u);
        EXPECT_EQ(d.Pending().minRate, 3);
        EXPECT_EQ(d.Pending().maxRate, 12);
    });
}

TEST_F(VqDesignDialog, ApplyIsOfferedWhenASettingDiffersFromTheLastDesign) {
    Run(16, 16, [](CVqDesignDlg& d) {
        d.initialisations->Button(0)->click();
        d.maxRates->Button(1)->click();  // rates 1..2
        d.applyButton->click();
        EXPECT_EQ(d.Last(), d.Pending());
        EXPECT_FALSE(d.applyButton->isEnabled());
        EXPECT_TRUE(d.saveButton->isEnabled());
        EXPECT_FALSE(d.okButton->isEnabled());
        // Each rate replaces the progress text, so after rates 1..2 it begins with rate 2 and its
        // 2^2 = 4 codevectors. rfind with position 0 is a starts-with test.
        const std::string text = d.progress->toPlainText().toStdString();
        EXPECT_EQ(text.rfind(" Bitrate :2\tNumber of vectors :4", 0), 0u) << text;
        EXPECT_NE(text.find(" New Codebook creation completed"), std::string::npos);

        d.iterations->Button(1)->click();  // the same 20
        EXPECT_FALSE(d.applyButton->isEnabled());
        d.iterations->Button(0)->click();  // 10: differs
        EXPECT_TRUE(d.applyButton->isEnabled());
        d.iterations->Button(1)->click();  // back to the last design's
        EXPECT_FALSE(d.applyButton->isEnabled());
        d.thresholds->Button(0)->click();
        EXPECT_TRUE(d.applyButton->isEnabled());
        // Button 2 is the 0.01 the design was made with, so going back to it withdraws the offer.
        d.thresholds->Button(2)->click();
        EXPECT_FALSE(d.applyButton->isEnabled());

        // Max "11" and "12" offer Apply whatever the other settings are.
        d.maxRates->Button(11)->click();
        d.maxRates->Button(1)->click();
        EXPECT_FALSE(d.applyButton->isEnabled());
        d.maxRates->Button(10)->click();
        EXPECT_TRUE(d.applyButton->isEnabled());
        d.maxRates->Button(1)->click();
        d.minRates->Button(0)->click();
        EXPECT_FALSE(d.applyButton->isEnabled());
    });
}

TEST_F(VqDesignDialog, OkIsOfferedOnlyAfterASuccessfulSave) {
    TempDir dir;
    ostrel::Settings().userDir = dir.Path() + "/";
    std::vector<ostrel::ui::FileRequest> requests;
    // This folder does not exist, so the first save must fail. The handler captures `answer` by
    // reference, which lets the callback redirect the second save.
    std::string answer = dir.File("no/such/folder.cbk");
    ostrel::ui::SetFileHandlerForTesting([&](const ostrel::ui::FileRequest& r) {
        requests.push_back(r);
        return QString::fromStdString(answer);
    });
    const int result = Run(16, 24, [&](CVqDesignDlg& d) {
        d.horizontal->Button(0)->click();  // 2
        d.minRates->Button(1)->click();    // 2
        d.maxRates->Button(2)->click();    // 3
        d.applyButton->click();
        {
            // The recorder's block ends before the second save, so the count covers the failed one
            // alone.
            ostrel::platform::MessageRecorder messages;
            d.saveButton->click();  // fails: OK stays off
            EXPECT_EQ(messages.Count(), 1u);
        }
        EXPECT_FALSE(d.okButton->isEnabled());
        answer = dir.File("mine.cbk");
        d.saveButton->click();
        EXPECT_TRUE(d.okButton->isEnabled());
        d.okButton->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    // ASSERT, because the checks below index the first request. The failed and the successful save
    // each asked for a file.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].kind, ostrel::ui::FileRequest::Save);
    EXPECT_EQ(requests[0].title, "Save the Current Codebook As...");
    EXPECT_EQ(requests[0].folder.toStdString(), dir.Path() + "/");
    // Picture name, width x height, then the rates: width 2 was clicked, height 4 is the default.
    EXPECT_EQ(requests[0].fileName, "pic_2x4_min2_max3.cbk");
    EXPECT_EQ(requests[0].filter, "Codebook File (*.cbk)");
    EXPECT_FALSE(requests[0].confirmOverwrite);
    EXPECT_TRUE(ostrel::platform::FileExists(dir.File("mine.cbk")));
    ASSERT_NE(codebook_.image, nullptr);
    // The first sample of a codebook picture is its vector width, here 2.
    EXPECT_EQ(codebook_.image->FloatPlane()[0], 2.0f);
}

}  // namespace
