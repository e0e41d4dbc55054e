// CVqDlg inside a document on the offscreen platform: the codebook rule
// (Bits page, tabs, Apply, codebook picture), refusals, Apply's report and
// results, and a designed codebook taken over from the design dialog.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTabBar>

#include "doc/DibDoc.h"
#include "doc/DibFrame.h"
#include "doc/DibView.h"
#include "doc/DocRegistry.h"
#include "imaging/ImageHolder.h"
#include "modules/still/sbc/SbcChannel.h"
#include "modules/still/vq/VqCodebookFile.h"
#include "modules/still/vq/VqTexts.h"
#include "modules/still/vq/dialog/VqDesignDlg.h"
#include "modules/still/vq/dialog/VqDlg.h"
#include "modules/still/vq/dialog/VqPages.h"
#include "modules/still/vq/dialog/VqRegistration.h"
#include "platform/MessageRecorder.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "tests/support/BmpFixture.h"
#include "tests/modules/vq/VqTestSupport.h"
#include "tests/support/DocTestHost.h"
#include "tests/support/TestSupport.h"
#include "ui/ChannelErrorsPage.h"
#include "ui/ChoiceGroup.h"
#include "ui/Dialogs.h"

using namespace ostrel::test;

namespace {

// Runs the vector quantization dialog in a document opened from a generated bitmap and checks what
// each codebook makes available. SetUp registers the module, Launch writes and opens the bitmap
// and returns the module's dialog, and Load answers the file request and clicks the button. A
// usable codebook opens the other tabs and Apply; an unfit one closes them again. Results are read
// from the document, where image 1 is the coded picture and image 2 the codebook picture.
// Handlers, settings and the module registration are shared by the whole process, so TearDown
// resets them.
class VqDialog : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterVqModule();
        // Restarts the channel's seed, so that a test with channel errors does not depend on the
        // tests run before it.
        SbcResetChannelSeedForTesting();
        ostrel::Settings().codebookDir = dir_.Path() + "/";
        ostrel::Settings().userDir = dir_.Path() + "/";
    }
    void TearDown() override {
        // The document is closed first, while its module, handlers and settings are still in
        // place.
        CloseDocument(doc_);
        ostrel::doc::RegisterModule(ModuleSlot::VectorQuantization, nullptr);
        ostrel::ui::SetFileHandlerForTesting(nullptr);
        ostrel::ui::SetModalHandlerForTesting(nullptr);
        ostrel::Settings() = {};
    }

    CVqDlg* Launch(const std::string& name, int w, int h) {
        BmpSpec spec;
        spec.width = w;
        spec.height = h;
        // Multiplying by 0x010101 copies the grey byte into all three colour channels: 128 is 0x80
        // and becomes 0x808080. TexturedSamples takes rows before columns, hence (h, w).
        for (float g : TexturedSamples(h, w)) spec.pixels.push_back(static_cast<uint32_t>(g) * 0x010101u);
        const std::string path = dir_.File(name + ".bmp");
        WriteBytes(path, MakeBmp(spec));
        doc_ = new CDibDoc;
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(doc_->OnOpenDocument(path));
        doc_->LaunchModule(ModuleSlot::VectorQuantization);
        // Null if the dialog is missing or of another type, so each test asserts the pointer
        // before using it.
        return qobject_cast<CVqDlg*>(doc_->ModuleDialog(ModuleSlot::VectorQuantization));
    }

    // A designed codebook saved as dir/<name>.cbk.
    std::string SaveCodebook(const std::string& name, int h, int v, int minRate, int maxRate) {
        // The training picture is 32 rows by 40 columns and independent of the document's picture,
        // so a codebook that does not fit the document can be made too.
        auto samples = TexturedSamples(32, 40);
        CImageHolder book;
        EXPECT_TRUE(VqCodebookDesign(FloatImage(samples, 32, 40), &book, ConstantDesign(h, v, minRate, maxRate, 3),
                                     nullptr));
        const std::string path = dir_.File(name + ".cbk");
        EXPECT_TRUE(VqSaveCodebook(book, path));
        return path;
    }

    // "Load Codebook" answered with path.
    void Load(CVqDlg* dlg, const std::string& path) {
        // The handler stays installed after Load returns, so it holds its own copy of path. The
        // request is kept in lastRequest_ for the tests to inspect.
        ostrel::ui::SetFileHandlerForTesting([this, path](const ostrel::ui::FileRequest& r) {
            lastRequest_ = r;
            return QString::fromStdString(path);
        });
        // click() emits its signal before it returns, so a test can check the outcome straight
        // after Load.
        dlg->CodebookPage()->loadButton->click();
    }

    // True if both tabs and Apply are on. False may mean that just one of them is off, so tests
    // that expect coding to be closed check the controls one by one.
    bool CodingEnabled(CVqDlg* dlg) {
        return dlg->Tabs().IsTabEnabled(1) && dlg->Tabs().IsTabEnabled(2) && dlg->ApplyButton()->isEnabled();
    }
    std::vector<int> EnabledRates(CVqDlg* dlg) {
        std::vector<int> rates;
        // Rate() takes the rate itself, 1..12, and not a button position counted from 0.
        for (int r = 1; r <= 12; ++r)
            if (dlg->BitsPage()->Rate(r)->isEnabled()) rates.push_back(r);
        return rates;
    }
    // Gives a list and not a single rate, so comparing it with one value also proves that no
    // second rate is checked.
    std::vector<int> CheckedRates(CVqDlg* dlg) {
        std::vector<int> rates;
        for (int r = 1; r <= 12; ++r)
            if (dlg->BitsPage()->Rate(r)->isChecked()) rates.push_back(r);
        return rates;
    }

    // Members are destroyed in reverse order, so the host window outlives the temporary folder.
    DocHostWindow host_;
    TempDir dir_;
    // Set by Launch and closed in TearDown. A second Launch in one test would overwrite the
    // pointer, and the first document would never be closed.
    CDibDoc* doc_ = nullptr;
    ostrel::ui::FileRequest lastRequest_;
};

TEST_F(VqDialog, OpensWithOnlyTheCodebookPage) {
    CVqDlg* dlg = Launch("pic", 32, 32);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->windowTitle(), "Vector Quantization: pic");
    QTabBar* tabs = dlg->Tabs().TabBar();
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), "Codebook");
    EXPECT_EQ(tabs->tabText(1), "Bits");
    EXPECT_EQ(tabs->tabText(2), "Errors");
    EXPECT_FALSE(dlg->Tabs().IsTabEnabled(1));
    EXPECT_FALSE(dlg->Tabs().IsTabEnabled(2));
    EXPECT_FALSE(dlg->ApplyButton()->isEnabled());
    EXPECT_EQ(dlg->CodebookPage()->loadButton->text(), "Load Codebook");
    EXPECT_EQ(dlg->CodebookPage()->createButton->text(), "Create Codebook");
    EXPECT_EQ(dlg->BitsPage()->group->title(), "Set Bits per 4x4 Vector");
    // -1 stands for "none" in both values: no bits can be chosen without a codebook, and nothing
    // has been applied.
    EXPECT_EQ(dlg->PendingBits(), -1);
    EXPECT_EQ(dlg->AppliedProbability(), -1.0f);
}

TEST_F(VqDialog, LoadedCodebookSetsTheBitsPageAndShowsItsPicture) {
    CVqDlg* dlg = Launch("pic", 32, 32);
    ASSERT_NE(dlg, nullptr);
    Load(dlg, SaveCodebook("book48", 4, 8, 1, 8));
    EXPECT_EQ(lastRequest_.kind, ostrel::ui::FileRequest::Open);
    EXPECT_EQ(lastRequest_.title, "Select a VQ Codebook");
    EXPECT_EQ(lastRequest_.folder.toStdString(), dir_.Path() + "/");
    EXPECT_EQ(lastRequest_.fileName, "*.cbk");
    EXPECT_EQ(dlg->BitsPage()->group->title(), "Set Bits per 4x8 Vector");
    EXPECT_EQ(EnabledRates(dlg), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    // The expected choices fit (minRate + maxRate) / 2 in whole numbers: 1..8 gives 4, 3..3 gives
    // 3, and 1..5 in a later test gives 3.
    EXPECT_EQ(CheckedRates(dlg), std::vector<int>{4});
    EXPECT_EQ(dlg->PendingBits(), 4);
    EXPECT_TRUE(CodingEnabled(dlg));
    // The title takes the file's name without folder and extension.
    EXPECT_EQ(doc_->ResultImage(2).title, "CODEBOOK IMAGE: book48");
    ASSERT_NE(doc_->ResultFrame(2), nullptr);

    // Rates 3..3 with 16x16 vectors: only "3", and the label stays.
    Load(dlg, SaveCodebook("book16", 16, 16, 3, 3));
    EXPECT_EQ(dlg->BitsPage()->group->title(), "Set Bits per 4x8 Vector");
    EXPECT_EQ(EnabledRates(dlg), std::vector<int>{3});
    EXPECT_EQ(CheckedRates(dlg), std::vector<int>{3});
    EXPECT_EQ(dlg->PendingBits(), 3);
}

TEST_F(VqDialog, ApplyReportsAndNamesTheResult) {
    CVqDlg* dlg = Launch("pic", 32, 32);
    ASSERT_NE(dlg, nullptr);
    Load(dlg, SaveCodebook("book", 4, 4, 1, 8));
    dlg->ClickApply();
    const std::string report = dlg->Report().toStdString();
    // The page has chosen 4 bits from rates 1..8, and 4 bits for a vector of 4 * 4 = 16 pixels are
    // 0.25 bits per pixel.
    EXPECT_EQ(report.rfind(std::string(67, '-') + "\r\n  Coded Bitrate\t\t: 0.25 (bpp)\r\n", 0), 0u) << report;
    EXPECT_EQ(doc_->ResultImage(1).name, "VQ_pic_4_No");
    EXPECT_EQ(doc_->ResultImage(1).title, "VQ(pic): Bits:4 Errors:No");
    EXPECT_EQ(doc_->ResultImage(2).title, "CODEBOOK IMAGE: book");
    CDibFrame* result = doc_->ResultFrame(1);
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->View()->infoText.startsWith(
        "VECTOR QUANTIZATION ENCODED pic image\r\n   Number of Bits per Vector\t: 4\r\n   No Channel Errors Simulated"));
    // The pending bits equal the applied ones and no errors are simulated, so there is nothing new
    // to apply.
    EXPECT_FALSE(dlg->ApplyButton()->isEnabled());
    EXPECT_EQ(dlg->AppliedBits(), 4);

    // Each Apply appends; with channel errors Apply stays offered.
    dlg->BitsPage()->Rate(6)->click();
    dlg->ErrorsPage()->check->click();
    EXPECT_TRUE(dlg->ApplyButton()->isEnabled());
    dlg->ClickApply();
    // The whole first report must still stand at the front of the new one.
    EXPECT_EQ(dlg->Report().toStdString().rfind(report, 0), 0u);
    EXPECT_GT(dlg->Report().size(), static_cast<qsizetype>(report.size()));
    // The name keeps just the digits after the point, so 0.005 becomes 005, while the title shows
    // the full number.
    EXPECT_EQ(doc_->ResultImage(1).name, "VQ_pic_6_005");
    EXPECT_EQ(doc_->ResultImage(1).title, "VQ(pic): Bits:6 Errors:0.005");
    EXPECT_TRUE(dlg->ApplyButton()->isEnabled());
}

TEST_F(VqDialog, UnfitAndDamagedCodebooksAreRefused) {
    // 250 = 2 * 125 suits 2x2 vectors, but 250 = 4 * 62 + 2 does not suit 4x4.
    CVqDlg* dlg = Launch("odd", 250, 250);
    ASSERT_NE(dlg, nullptr);
    Load(dlg, SaveCodebook("two", 2, 2, 1, 4));
    ASSERT_TRUE(CodingEnabled(dlg));

    // A damaged file: its message, and the codebook in force still codes.
    ostrel::test::WriteText(dir_.File("broken.cbk"), "BM but nothing more");
    {
        ostrel::platform::MessageRecorder messages;
        Load(dlg, dir_.File("broken.cbk"));
        EXPECT_EQ(messages.Count(), 1u);
    }
    EXPECT_TRUE(CodingEnabled(dlg));
    dlg->ClickApply();
    // The 2 is the rate chosen when "two" was loaded, (1 + 4) / 2 = 2, so the failed load changed
    // neither the codebook nor the rate.
    EXPECT_EQ(doc_->ResultImage(1).name, "VQ_odd_2_No");

    // 4x4 vectors do not divide 250: refused, and coding is off again.
    ostrel::platform::MessageRecorder messages;
    Load(dlg, SaveCodebook("four", 4, 4, 1, 8));
    // Comparing the whole list also proves that making and saving the codebook reported nothing.
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{
                                    "The selected Codebook can't be used to encode this image\r\nImage's number of rows "
                                    "and columns must be multiple\r\nof codebook's vectors height and width!\r\n\r\n"
                                    "Please Select another Codebook!"});
    EXPECT_FALSE(dlg->Tabs().IsTabEnabled(1));
    EXPECT_FALSE(dlg->Tabs().IsTabEnabled(2));
    EXPECT_FALSE(dlg->ApplyButton()->isEnabled());
}

TEST_F(VqDialog, DesignedCodebookIsTakenOnlyWithOk) {
    CVqDlg* dlg = Launch("pic", 32, 32);
    ASSERT_NE(dlg, nullptr);
    // Accepts the file name the dialog proposes and places it in the test's folder.
    ostrel::ui::SetFileHandlerForTesting([this](const ostrel::ui::FileRequest& r) {
        return QString::fromStdString(dir_.File(r.fileName.toStdString()));
    });
    bool ok = false;
    // `ok` is captured by reference, so one handler plays both runs: false leaves after Apply,
    // true goes on to Save and OK.
    ostrel::ui::SetModalHandlerForTesting([&ok](QDialog& d) {
        auto& design = dynamic_cast<CVqDesignDlg&>(d);
        design.initialisations->Button(0)->click();  // Constant
        design.maxRates->Button(4)->click();          // rates 1..5
        design.applyButton->click();
        // The design is finished at this point, so an empty codebook afterwards shows that
        // Rejected discards it.
        if (!ok) return static_cast<int>(QDialog::Rejected);
        design.saveButton->click();
        design.okButton->click();
        return d.result();
    });
    dlg->CodebookPage()->createButton->click();  // cancelled: nothing changes
    EXPECT_EQ(dlg->CodebookPage()->codebook.image, nullptr);
    EXPECT_FALSE(dlg->ApplyButton()->isEnabled());

    ok = true;
    dlg->CodebookPage()->createButton->click();
    ASSERT_NE(dlg->CodebookPage()->codebook.image, nullptr);
    // The sizes were left at 4x4 and Min at 1; Max was clicked to 5.
    EXPECT_TRUE(ostrel::platform::FileExists(dir_.File("pic_4x4_min1_max5.cbk")));
    EXPECT_EQ(EnabledRates(dlg), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(CheckedRates(dlg), std::vector<int>{3});
    EXPECT_TRUE(CodingEnabled(dlg));
    // The codebook came from the design dialog and not through Load Codebook, so neither text uses
    // the saved file's name.
    EXPECT_EQ(doc_->ResultImage(2).name, "No_name_codebook");
    EXPECT_EQ(doc_->ResultImage(2).title, "CODEBOOK IMAGE for pic");
    dlg->ClickApply();
    EXPECT_EQ(doc_->ResultImage(1).name, "VQ_pic_3_No");
}

}  // namespace
