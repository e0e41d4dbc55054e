// CDpcmDlg inside a document on the offscreen platform: pages and their
// texts, the Levels page following the bit count, pending and applied
// settings, and what Apply shows or refuses.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QTabBar>

#include "doc/DibDoc.h"
#include "doc/DibFrame.h"
#include "doc/DibView.h"
#include "doc/DocRegistry.h"
#include "modules/still/dpcm/DpcmApply.h"
#include "modules/still/dpcm/DpcmCoder.h"
#include "modules/still/dpcm/dialog/DpcmDlg.h"
#include "modules/still/dpcm/dialog/DpcmPages.h"
#include "modules/still/dpcm/dialog/DpcmRegistration.h"
#include "modules/still/dpcm/dialog/predmodel/PredictionModelChoices.h"
#include "modules/still/sbc/SbcChannel.h"
#include "platform/MessageRecorder.h"
#include "platform/Settings.h"
#include "tests/support/BmpFixture.h"
#include "tests/modules/pcm/PcmTestPictures.h"
#include "tests/support/DocTestHost.h"
#include "tests/support/TestSupport.h"
#include "ui/ChannelErrorsPage.h"
#include "ui/ChoiceGroup.h"

using namespace ostrel::test;

namespace {

// Lists the texts in button index order, the same index that Checked() and Button() use.
QStringList Captions(const CChoiceGroup* group) {
    QStringList texts;
    for (int i = 0; i < group->Count(); ++i) texts << group->Button(i)->text();
    return texts;
}

class DpcmDialog : public ::testing::Test {
protected:
    // The settings are global and the tests change the tables folder, so a copy is taken before
    // the first change and put back in TearDown.
    void SetUp() override {
        RegisterDpcmModule();
        SbcResetChannelSeedForTesting();
        saved_ = ostrel::Settings();
        ostrel::Settings().tableDir = SourceDir() + "/data/tables/";
    }
    // The document goes first, while its module is still registered and the settings it ran with
    // are still in force; only then are the slot and the settings put back.
    void TearDown() override {
        CloseDocument(doc_);
        ostrel::doc::RegisterModule(ModuleSlot::Dpcm, nullptr);
        ostrel::Settings() = saved_;
        SbcResetChannelSeedForTesting();
    }

    // Writes the grey values to a BMP, opens it as a document and starts the module on it. The
    // result is null if no dialog of this type came up, so callers assert on it before use. doc_
    // keeps one document for TearDown to close, so call this once per test.
    CDpcmDlg* Launch(const std::string& name, int w, int h, const std::vector<uint32_t>& grey) {
        BmpSpec spec;
        spec.width = w;
        spec.height = h;
        // The multiplication copies the grey byte into all three colour channels: 100 = 0x64
        // becomes 0x646464. Values must stay below 256 or they would spill into the next channel.
        for (uint32_t g : grey) spec.pixels.push_back(g * 0x010101u);
        const std::string path = dir_.File(name + ".bmp");
        WriteBytes(path, MakeBmp(spec));
        doc_ = new CDibDoc;
        EXPECT_TRUE(doc_->OnOpenDocument(path));
        doc_->LaunchModule(ModuleSlot::Dpcm);
        return qobject_cast<CDpcmDlg*>(doc_->ModuleDialog(ModuleSlot::Dpcm));
    }

    // Despite the name the values jump: k = 5 gives 205 and k = 6 gives 42. All lie within
    // 20..219, and the picture has real variance to predict from.
    static std::vector<uint32_t> Ramp() {
        std::vector<uint32_t> ramp(64);
        for (size_t k = 0; k < ramp.size(); ++k) ramp[k] = static_cast<uint32_t>((k * 37) % 200 + 20);
        return ramp;
    }

    // Members are destroyed in reverse order, so the host window outlives the temporary folder;
    // the document is already closed by then.
    DocHostWindow host_;
    TempDir dir_;
    CDibDoc* doc_ = nullptr;
    ostrel::UserSettings saved_;
};

TEST_F(DpcmDialog, OpensWithItsPagesTextsAndDefaults) {
    CDpcmDlg* dlg = Launch("pic", 4, 4, std::vector<uint32_t>(16, 100));
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->windowTitle(), "DPCM: pic");
    QTabBar* tabs = dlg->Tabs().TabBar();
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(0), "Model");
    EXPECT_EQ(tabs->tabText(1), "Bitrate");
    EXPECT_EQ(tabs->tabText(2), "Levels");
    EXPECT_EQ(tabs->tabText(3), "Errors");

    const CPredictionModelChoices* model = dlg->ModelPage()->choices;
    EXPECT_EQ(model->title(), "Set the Prediction Model");
    EXPECT_EQ(Captions(model->buttons), (QStringList{"1", "2", "3", "4"}));
    // Checked() counts from zero, so button 2 is model 3; in the same way button 1 is 2 bits on
    // the Bitrate page and 4 levels on the Levels page.
    EXPECT_EQ(model->buttons->Checked(), 2);
    EXPECT_EQ(model->findChildren<QLabel*>().size(), 4);  // one neighbourhood picture per model

    const CChoiceGroup* rates = dlg->BitratePage()->rates;
    EXPECT_EQ(rates->title(), "Set DPCM Bitrate");
    EXPECT_EQ(Captions(rates), (QStringList{"1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(rates->Checked(), 1);

    const CChoiceGroup* levels = dlg->LevelsPage()->levels;
    EXPECT_EQ(levels->title(), "Set Number of Levels");
    EXPECT_EQ(Captions(levels), (QStringList{"3", "4"}));
    EXPECT_EQ(levels->Checked(), 1);
    EXPECT_TRUE(levels->Button(0)->isEnabled());

    const CChannelErrorsPage* errors = dlg->ErrorsPage();
    EXPECT_EQ(errors->group->title(), "Set Channel Errors Probability");
    EXPECT_EQ(Captions(errors->group), (QStringList{".005", ".001", ".0005", ".0001"}));

    EXPECT_EQ(dlg->Pending().model, 3);
    EXPECT_EQ(dlg->Pending().bits, 2);
    EXPECT_EQ(dlg->Pending().levels, 4);
    // The probability is 0 until the check box is ticked, whatever button the group shows.
    EXPECT_EQ(dlg->Pending().errorProbability, 0.0f);
    // Zero bits and zero levels are not settings a user can choose, so they tell "never applied"
    // apart from a real run.
    EXPECT_EQ(dlg->Applied().bits, 0);
    EXPECT_EQ(dlg->Applied().levels, 0);
}

TEST_F(DpcmDialog, LevelsFollowTheBitCount) {
    CDpcmDlg* dlg = Launch("pic", 4, 4, std::vector<uint32_t>(16, 100));
    ASSERT_NE(dlg, nullptr);
    CChoiceGroup* rates = dlg->BitratePage()->rates;
    CChoiceGroup* levels = dlg->LevelsPage()->levels;
    // The steps run in order on one dialog, and each starts from the state the last one left. A
    // new bit count relabels the two buttons as 2^b - 1 and 2^b and keeps the checked position:
    // with the first button checked, going from 3 to 4 bits moves from 7 to 15. Passing through
    // one bit forces the second button, so the next step, 5 bits, gives 32 and not 31.
    const struct {
        int bitsButton;   // -1: none
        int levelButton;  // -1: none
        QStringList captions;
        bool enabled;
        int checked, count;
    } steps[] = {
        {0, -1, {"1", "2"}, false, 1, 2},   // b = 1: "2" checked, both disabled
        {2, -1, {"7", "8"}, true, 1, 8},    // 1 -> 3 keeps the second button
        {-1, 0, {"7", "8"}, true, 0, 7},    // the first gives 2^b - 1
        {3, -1, {"15", "16"}, true, 0, 15}, // the check mark stays
        {5, -1, {"63", "64"}, true, 0, 63},
        {0, -1, {"1", "2"}, false, 1, 2},   // b = 1 checks "2" again
        {4, -1, {"31", "32"}, true, 1, 32},
        {1, 0, {"3", "4"}, true, 0, 3},
    };
    for (const auto& s : steps) {
        // The bit count is clicked before the level, so in the last step, which has both, the
        // level button already belongs to the 2-bit captions.
        if (s.bitsButton >= 0) rates->Button(s.bitsButton)->click();
        if (s.levelButton >= 0) levels->Button(s.levelButton)->click();
        SCOPED_TRACE(s.captions.join("/").toStdString());
        EXPECT_EQ(Captions(levels), s.captions);
        EXPECT_EQ(levels->Button(0)->isEnabled(), s.enabled);
        EXPECT_EQ(levels->Button(1)->isEnabled(), s.enabled);
        EXPECT_EQ(levels->Checked(), s.checked);
        EXPECT_EQ(dlg->Pending().levels, s.count);
    }
}

TEST_F(DpcmDialog, ModelAndErrorsPagesSetThePendingSettings) {
    CDpcmDlg* dlg = Launch("pic", 4, 4, std::vector<uint32_t>(16, 100));
    ASSERT_NE(dlg, nullptr);
    CChoiceGroup* models = dlg->ModelPage()->choices->buttons;
    models->Button(0)->click();
    EXPECT_EQ(dlg->Pending().model, 1);
    models->Button(3)->click();
    EXPECT_EQ(dlg->Pending().model, 4);

    CChannelErrorsPage* errors = dlg->ErrorsPage();
    // Ticking the box takes the probability of the button already checked, .005. Choosing button 2
    // changes it to .0005, and clearing the box returns it to 0.
    errors->check->click();
    EXPECT_EQ(dlg->Pending().errorProbability, 0.005f);
    errors->group->Button(2)->click();
    EXPECT_EQ(dlg->Pending().errorProbability, 0.0005f);
    errors->check->click();
    EXPECT_EQ(dlg->Pending().errorProbability, 0.0f);
    EXPECT_EQ(dlg->Applied().model, 0);  // nothing applied yet
}

TEST_F(DpcmDialog, ApplyShowsBothPicturesAndTheReport) {
    CDpcmDlg* dlg = Launch("ramp", 8, 8, Ramp());
    ASSERT_NE(dlg, nullptr);
    dlg->BitratePage()->rates->Button(2)->click();  // b = 3, L = 8
    dlg->ModelPage()->choices->buttons->Button(0)->click();
    ostrel::platform::MessageRecorder messages;
    dlg->ClickApply();
    EXPECT_TRUE(messages.Empty()) << messages.Last();

    // The same run is made directly with the settings the dialog reports as applied, so the dialog
    // must add nothing of its own. No channel errors are set, so the two runs can be compared
    // sample by sample.
    CDib expectedDecoded, expectedError;
    const auto expected = DpcmApply(dlg->Applied(), *doc_->StartImage(), ostrel::Settings().tableDir,
                                       &expectedDecoded, &expectedError);
    // The expected report is optional; if the direct run had none, this comparison would fail
    // instead of matching an empty text.
    EXPECT_EQ(dlg->Report().toStdString(), expected.report);
    EXPECT_TRUE(dlg->ReportBoxText().contains("DPCM CODING RESULTS:"));
    EXPECT_EQ(dlg->Applied().bits, 3);
    EXPECT_EQ(dlg->Applied().levels, 8);
    EXPECT_EQ(dlg->Applied().model, 1);

    EXPECT_EQ(doc_->ResultImage(1).name, "DPCM_ramp_3_8_No");
    EXPECT_EQ(doc_->ResultImage(1).title, "DPCM(ramp) Bitr:3 Levels:8 Errors:No");
    EXPECT_EQ(doc_->ResultImage(2).name, "DPCM_ramp_pred");
    EXPECT_EQ(doc_->ResultImage(2).title, "DPCM: PRED.ERROR(ramp) Bitr:3 Levels:8 Errors:No");
    EXPECT_EQ(GreyValues(doc_->ResultImage(1)), GreyValues(expectedDecoded));
    EXPECT_EQ(GreyValues(doc_->ResultImage(2)), GreyValues(expectedError));
    // The frames are asserted before their views are read, since a missing one would otherwise be
    // dereferenced.
    ASSERT_NE(doc_->ResultFrame(1), nullptr);
    ASSERT_NE(doc_->ResultFrame(2), nullptr);
    EXPECT_EQ(doc_->ResultFrame(1)->View()->infoText.toStdString(), expected.Result(1).information);
    EXPECT_EQ(doc_->ResultFrame(2)->View()->infoText.toStdString(), expected.Result(2).information);
}

TEST_F(DpcmDialog, ApplyWithoutTablesEndsWithoutAResult) {
    CDpcmDlg* dlg = Launch("ramp", 8, 8, Ramp());
    ASSERT_NE(dlg, nullptr);
    TempDir emptyTables;
    // Only the run with no folder set opens the preferences; a folder that lacks the quantizer
    // file gives the reader's message and nothing more. Both cases use one dialog, so the first
    // refusal must not block the second Apply.
    const struct {
        std::string tables;
        int preferencesOpened;
    } cases[] = {{"", 1}, {emptyTables.Path() + "/", 0}};
    for (const auto& c : cases) {
        ostrel::Settings().tableDir = c.tables;
        int opened = 0;
        // The counter lives for one pass and is captured by reference, so the callback is set anew
        // each time.
        ostrel::doc::DocumentHost().settings = [&opened] { ++opened; };
        ostrel::platform::MessageRecorder messages;
        dlg->ClickApply();
        ASSERT_EQ(messages.Count(), 1u);
        if (c.tables.empty())
            EXPECT_EQ(messages.Last(), "Sorry: No Tables Directory Selected.\r\nPlease set the Tables Directory path!");
        else
            EXPECT_NE(messages.Last().find("mlqpw_gg100_0004.sqt"), std::string::npos) << messages.Last();
        EXPECT_EQ(opened, c.preferencesOpened);
        // A refused Apply must leave no result window and no report text behind.
        EXPECT_EQ(doc_->ResultFrame(1), nullptr);
        EXPECT_EQ(doc_->ResultFrame(2), nullptr);
        EXPECT_TRUE(dlg->Report().isEmpty());
    }
}

}  // namespace
