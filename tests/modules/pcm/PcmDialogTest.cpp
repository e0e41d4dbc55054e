// CPcmDlg inside a document on the offscreen platform: pages, pending and
// applied settings, and what Apply shows.
#include <gtest/gtest.h>

#include <functional>

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTabBar>

#include "doc/DibDoc.h"
#include "doc/DibFrame.h"
#include "doc/DibView.h"
#include "doc/DocRegistry.h"
#include "modules/still/pcm/PcmApply.h"
#include "modules/still/pcm/PcmCoder.h"
#include "modules/still/pcm/dialog/PcmDlg.h"
#include "modules/still/pcm/dialog/PcmPages.h"
#include "modules/still/pcm/dialog/PcmRegistration.h"
#include "modules/still/sbc/SbcChannel.h"
#include "platform/CRuntime.h"
#include "tests/support/BmpFixture.h"
#include "tests/modules/pcm/PcmTestPictures.h"
#include "tests/support/DocTestHost.h"
#include "tests/support/TestSupport.h"
#include "ui/ChannelErrorsPage.h"
#include "ui/ChoiceGroup.h"

using namespace ostrel::test;

namespace {

// Each test writes a small bitmap, opens it as a document, launches the PCM dialog from its module
// slot and drives the real buttons. Clicks change the pending settings alone; Apply turns them
// into applied settings, a report, a result picture and a result window. The module must be
// registered before a launch. TearDown closes the document while the host window and temporary
// directory still exist, then empties the slot and resets the time and channel seed for the next
// test.
class PcmDialog : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterPcmModule();
        SbcResetChannelSeedForTesting();
    }
    void TearDown() override {
        CloseDocument(doc_);
        ostrel::doc::RegisterModule(ModuleSlot::Pcm, nullptr);
        ostrel::crt::SetTimeForTesting(std::nullopt);
        SbcResetChannelSeedForTesting();
    }

    // Opens a 24-bit grey picture as a document and launches its PCM dialog.
    CPcmDlg* Launch(const std::string& name, int w, int h, const std::vector<uint32_t>& grey) {
        BmpSpec spec;
        spec.width = w;
        spec.height = h;
        // The multiplication copies the grey value into all three colour bytes: 100 is 0x64 and
        // becomes 0x646464.
        for (uint32_t g : grey) spec.pixels.push_back(g * 0x010101u);
        const std::string path = dir_.File(name + ".bmp");
        WriteBytes(path, MakeBmp(spec));
        doc_ = new CDibDoc;
        EXPECT_TRUE(doc_->OnOpenDocument(path));
        doc_->LaunchModule(ModuleSlot::Pcm);
        // The cast gives null when the slot holds no CPcmDlg, so every caller asserts the pointer
        // before using it.
        return qobject_cast<CPcmDlg*>(doc_->ModuleDialog(ModuleSlot::Pcm));
    }

    // The newest window of the first result's chain.
    CDibFrame* NewestResult() const {
        // Follows the next links from the first result's frame to the last one; null comes back
        // when that result has no frame yet.
        CDibFrame* frame = doc_->ResultFrame(1);
        while (frame && frame->next) frame = frame->next;
        return frame;
    }

    DocHostWindow host_;
    TempDir dir_;
    CDibDoc* doc_ = nullptr;
};

TEST_F(PcmDialog, OpensWithItsPagesAndDefaults) {
    CPcmDlg* dlg = Launch("pic", 4, 4, std::vector<uint32_t>(16, 100));
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->windowTitle(), "PCM: pic");
    QTabBar* tabs = dlg->Tabs().TabBar();
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), "Bitrate");
    EXPECT_EQ(tabs->tabText(1), "Dithering");
    EXPECT_EQ(tabs->tabText(2), "Errors");

    // Checked gives a button index, not a bit count: index 0 stands for the pending 1 bit below.
    EXPECT_EQ(dlg->BitratePage()->rates->Checked(), 0);
    auto* dither = dlg->DitheringPage();
    EXPECT_FALSE(dither->steps->isEnabled());
    EXPECT_FALSE(dither->subtractDither->isEnabled());
    EXPECT_FALSE(dither->applyDither->isChecked());
    // An index of -1 means no step is marked, which goes with a pending dither step of 0.
    EXPECT_EQ(dither->steps->Checked(), -1);

    EXPECT_EQ(dlg->Pending().bits, 1);
    EXPECT_EQ(dlg->Pending().ditherStep, 0.0f);
    EXPECT_EQ(dlg->Pending().errorProbability, 0.0f);
    // Zero is no valid bit count, so it shows that nothing has been applied yet.
    EXPECT_EQ(dlg->Applied().bits, 0);
}

TEST_F(PcmDialog, PageClicksSetThePendingSettings) {
    CPcmDlg* dlg = Launch("pic", 4, 4, std::vector<uint32_t>(16, 100));
    ASSERT_NE(dlg, nullptr);
    auto* bitrate = dlg->BitratePage();
    // Button k selects k + 1 bits, so buttons 2 and 6 give 3 and 7.
    bitrate->rates->Button(2)->click();
    EXPECT_EQ(dlg->Pending().bits, 3);
    bitrate->rates->Button(6)->click();
    EXPECT_EQ(dlg->Pending().bits, 7);

    auto* dither = dlg->DitheringPage();
    // Switching dither on enables the group and marks a default step at once, so the pending step
    // is never 0 while the box is checked.
    dither->applyDither->click();
    EXPECT_TRUE(dither->steps->isEnabled());
    EXPECT_TRUE(dither->subtractDither->isEnabled());
    EXPECT_EQ(dither->steps->Checked(), 1);  // "1.0"
    EXPECT_EQ(dlg->Pending().ditherStep, 1.0f);
    EXPECT_EQ(dlg->Pending().subtractDither, 0);
    dither->steps->Button(3)->click();
    dither->subtractDither->click();
    EXPECT_EQ(dlg->Pending().ditherStep, 2.0f);
    EXPECT_EQ(dlg->Pending().subtractDither, 1);
    // Off again: no dither, and "Subtract Dither" keeps its mark, disabled.
    dither->applyDither->click();
    EXPECT_EQ(dlg->Pending().ditherStep, 0.0f);
    EXPECT_EQ(dither->steps->Checked(), -1);
    EXPECT_TRUE(dither->subtractDither->isChecked());
    EXPECT_FALSE(dither->subtractDither->isEnabled());
    EXPECT_FALSE(dither->steps->Button(0)->isEnabled());

    auto* errors = dlg->ErrorsPage();
    // Checking the box alone already picks a probability, 0.005; button 3 then replaces it, and
    // unchecking returns it to 0.
    errors->check->click();
    EXPECT_EQ(dlg->Pending().errorProbability, 0.005f);
    errors->group->Button(3)->click();
    EXPECT_EQ(dlg->Pending().errorProbability, 0.0001f);
    errors->check->click();
    EXPECT_EQ(dlg->Pending().errorProbability, 0.0f);
    EXPECT_EQ(dlg->Applied().bits, 0);  // nothing applied yet
}

TEST_F(PcmDialog, ApplyShowsTheReportAndTheResultWindow) {
    CPcmDlg* dlg = Launch("fixture", 2, 2, {127, 128, 129, 255});
    ASSERT_NE(dlg, nullptr);
    dlg->ClickApply();
    // The core test expects the same text from PcmApply for this picture, so the dialog must pass
    // the report on unchanged.
    EXPECT_EQ(dlg->Report().toStdString(), kFixtureReport);
    EXPECT_TRUE(dlg->ReportBoxText().contains("PCM CODING RESULTS:"));
    CDib& result = doc_->ResultImage(1);
    EXPECT_EQ(result.name, "PCM_fixture_1_No_No");
    EXPECT_EQ(result.title, "PCM(fixture): Bitr:1 Dith:No Errors:No");
    EXPECT_EQ(GreyValues(result), (std::vector<int>{64, 64, 192, 192}));
    CDibFrame* window = NewestResult();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->View()->infoText.startsWith("PCM ENCODED fixture image\r\n   Bitrate\t\t\t\t: 1\r\n"));
    EXPECT_EQ(dlg->Applied().bits, 1);
}

TEST_F(PcmDialog, ApplyUsesEachPagesSettings) {
    std::vector<uint32_t> ramp(64);
    for (size_t k = 0; k < ramp.size(); ++k) ramp[k] = static_cast<uint32_t>(k * 4);
    CPcmDlg* dlg = Launch("ramp", 8, 8, ramp);
    ASSERT_NE(dlg, nullptr);
    // The time stays fixed for the whole test, so the reference run below draws the same dither as
    // the dialog's run.
    ostrel::crt::SetTimeForTesting(1234);

    struct Case {
        std::function<void()> clicks;
        const char *name, *title, *infoHead;
        int levels;
    };
    // The cases build on each other and must run in this order. The second keeps the 2 bits
    // clicked in the first, and the third clicks the dither box again to switch off what the
    // second switched on. The lambdas run only when the loop calls them.
    const Case cases[] = {
        {[&] { dlg->BitratePage()->rates->Button(1)->click(); }, "PCM_ramp_2_No_No",
         "PCM(ramp): Bitr:2 Dith:No Errors:No",
         "PCM ENCODED ramp image\r\n   Bitrate\t\t\t\t: 2\r\n   No Dithering applied\r\n"
         "   No Channel Errors Simulated\r\n\r\n   \r\n",
         4},
        {[&] {
             dlg->DitheringPage()->applyDither->click();
             dlg->DitheringPage()->steps->Button(2)->click();
             dlg->DitheringPage()->subtractDither->click();
         },
         "PCM_ramp_2_15_No", "PCM(ramp): Bitr:2 Dith:1.5 Errors:No",
         "PCM ENCODED ramp image\r\n   Bitrate\t\t\t\t: 2\r\n   Dithering Stepsize\t\t: 1.50\r\n"
         "   No Channel Errors Simulated\r\n\r\n   Dithering is subtracted from encoded image\r\n",
         4},
        {[&] {
             dlg->BitratePage()->rates->Button(4)->click();
             dlg->DitheringPage()->applyDither->click();  // off again
             dlg->ErrorsPage()->check->click();
             dlg->ErrorsPage()->group->Button(1)->click();
         },
         "PCM_ramp_5_No_001", "PCM(ramp): Bitr:5 Dith:No Errors:0.001",
         "PCM ENCODED ramp image\r\n   Bitrate\t\t\t\t: 5\r\n   No Dithering applied\r\n"
         "   Channel Errors Probability\t: 0.0010\r\n\r\n   \r\n",
         32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.clicks();
        dlg->ClickApply();
        // The dialog shows exactly what the core gives for the applied
        // settings. Dither reseeds with the time; the channel seeded itself
        // with it on first use.
        CDib expectedPicture;
        ostrel::ModuleRun<PcmFigures> expected;
        // Only the third case has channel errors, so its Apply is the channel's first use and
        // starts from seed 1234. The reference run is the second use and gets no seeding of its
        // own, so the generator is put back here; otherwise it would flip other bits. An earlier
        // case with errors would upset this match.
        ostrel::crt::Srand(1234);
        expected = PcmApply(dlg->Applied(), *doc_->StartImage(), &expectedPicture);
    ASSERT_TRUE(expected.Done());
        EXPECT_EQ(dlg->Report().toStdString(), expected.report);
        // The level count is 2 to the power of the bits: 4 for the two 2-bit cases and 32 for 5
        // bits.
        EXPECT_TRUE(dlg->Report().startsWith(
            QString("Selected Uniform Quantizer:\r\n   Quantizer #levels                : %1 \r\n").arg(c.levels)));
        EXPECT_EQ(doc_->ResultImage(1).name, c.name);
        EXPECT_EQ(doc_->ResultImage(1).title, c.title);
        // The text is read from the last frame in the chain, so a window from an earlier case is
        // not mistaken for this one.
        CDibFrame* window = NewestResult();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->View()->infoText.startsWith(c.infoHead)) << window->View()->infoText.toStdString();
    }
}

}  // namespace
