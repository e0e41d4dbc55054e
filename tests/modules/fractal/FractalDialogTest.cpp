// The fractal module's dialog on the offscreen platform: its pages, the Size
// page's limits, and Apply through a real document with its result window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>

#include "doc/DibDoc.h"
#include "doc/DibFrame.h"
#include "doc/DibView.h"
#include "doc/DocRegistry.h"
#include "imaging/ImageHolder.h"
#include "modules/still/fractal/FractalEncoder.h"
#include "modules/still/fractal/dialog/FractalDlg.h"
#include "modules/still/fractal/dialog/FractalPages.h"
#include "modules/still/fractal/dialog/FractalRegistration.h"
#include "platform/MessageRecorder.h"
#include "platform/Settings.h"
#include "tests/modules/jpeg/jpeg_test_support.h"
#include "tests/support/DocTestHost.h"
#include "tests/support/TestSupport.h"
#include "ui/ChoiceGroup.h"

namespace {

using ostrel::test::TempDir;

// The enabled buttons of a row, as their texts.
QStringList Enabled(const CChoiceGroup* row) {
    QStringList texts;
    for (int i = 0; i < row->Count(); ++i)
        if (row->Button(i)->isEnabled()) texts << row->Button(i)->text();
    return texts;
}

// The checked index goes straight into Button(), so the row must have a checked button.
QString CheckedText(const CChoiceGroup* row) { return row->Button(row->Checked())->text(); }

// Runs the module inside a real document. Open() builds the picture, the document and the dialog,
// the tests then drive the dialog's pages, and the recorder collects whatever messages the run
// shows. TearDown runs before the members are destroyed, so the document is closed while the host
// window and the temporary folders still exist.
class FractalDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterFractalModule();
        ostrel::doc::DocumentHost().settings = [this] { ++preferencesOpened; };
        // The settings outlive a single test, so the old folder is kept for TearDown and the
        // encoder's output goes to a temporary folder meanwhile.
        savedUserDir_ = ostrel::Settings().userDir;
        ostrel::Settings().userDir = out_.Path() + "/";
    }
    void TearDown() override {
        ostrel::test::CloseDocument(doc_);
        ostrel::doc::RegisterModule(ModuleSlot::Fractal, nullptr);
        ostrel::Settings().userDir = savedUserDir_;
    }

    // Opens a rows x cols picture named "pic" and the module's dialog on it.
    CFractalDlg* Open(int rows, int cols) {
        // The picture takes the way through a BMP file because the document gets its name from
        // there, and titles and result names such as "FIC_pic" are built on it. The result is null
        // when the launched dialog is missing or of another type. Each call overwrites doc_, so an
        // earlier document must be closed first.
        CImageHolder holder;
        holder.AllocImage(rows, cols);
        const std::vector<float> samples = ostrel::test::jpeg::Synthetic(rows, cols).samples;
        std::copy(samples.begin(), samples.end(), holder.image->FloatPlane());
        CDib picture;
        holder.LumImageToDib(&picture);
        EXPECT_TRUE(picture.SaveDibFile(files_.File("pic.bmp")));
        doc_ = new CDibDoc;
        EXPECT_TRUE(doc_->OnOpenDocument(files_.File("pic.bmp")));
        doc_->LaunchModule(ModuleSlot::Fractal);
        return qobject_cast<CFractalDlg*>(doc_->ModuleDialog(ModuleSlot::Fractal));
    }

    ostrel::test::DocHostWindow host_;
    ostrel::platform::MessageRecorder messages;
    TempDir files_, out_;
    std::string savedUserDir_;
    CDibDoc* doc_ = nullptr;
    int preferencesOpened = 0;
};

TEST_F(FractalDialogTest, OpensWithItsPagesTextsAndDefaults) {
    CFractalDlg* dialog = Open(64, 64);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Fractal Image Coding: pic");
    ASSERT_EQ(dialog->Tabs().GetItemCount(), 4);
    const char* tabs[] = {"Size", "Threshold", "Bits", "Iterations"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dialog->Tabs().TabBar()->tabText(i), tabs[i]);
    EXPECT_NE(dialog->findChild<QGroupBox*>(), nullptr);
    QStringList titles;
    for (const QGroupBox* box : dialog->findChildren<QGroupBox*>()) titles << box->title();
    for (const char* title : {"Set Fractal Coding Parameters", "Set Block Size", "Max", "Min",
                              "Set rms Threshold for Splitting", "Set Number of Bits", "Scaling", "Offset",
                              "Set Number of Rec. Iterations"})
        EXPECT_TRUE(titles.contains(title)) << title;

    EXPECT_EQ(CheckedText(dialog->sizePage->maxRow), "16");
    EXPECT_EQ(CheckedText(dialog->sizePage->minRow), "4");
    EXPECT_EQ(CheckedText(dialog->bitsPage->scalingRow), "4");
    EXPECT_EQ(CheckedText(dialog->bitsPage->offsetRow), "6");
    EXPECT_EQ(dialog->bitsPage->scalingRow->Count(), 8);
    // Both pages pair an edit field with a spin box through the same base class, so one loop
    // checks that the two controls start out in agreement.
    for (CFractalNumberPage* page : {static_cast<CFractalNumberPage*>(dialog->thresholdPage),
                                     static_cast<CFractalNumberPage*>(dialog->iterationsPage)}) {
        EXPECT_EQ(page->edit->text(), "8");
        EXPECT_EQ(page->spin->value(), 8);
    }
    EXPECT_EQ(dialog->thresholdPage->spin->minimum(), 2);
    EXPECT_EQ(dialog->thresholdPage->spin->maximum(), 50);
    EXPECT_EQ(dialog->iterationsPage->spin->minimum(), 1);
    EXPECT_EQ(dialog->iterationsPage->spin->maximum(), 20);
    const FractalSettings defaults;
    // SameEncoding is compared with default settings, and the iteration count is checked
    // separately: changing it alone needs no new encoding, as the Apply test shows.
    EXPECT_TRUE(dialog->pending.SameEncoding(defaults));
    EXPECT_EQ(dialog->pending.iterations, 8);
}

TEST_F(FractalDialogTest, SizeLimitsFollowThePictureAndEachOther) {
    struct Case {
        int side;
        QStringList max, min;      // enabled on opening
        const char *checkedMax, *checkedMin;
    };
    // The largest maximum here is half the side, up to 128: side 64 gives 32, side 16 gives 8. The
    // rows also limit each other: with Min at 4 the maximum 2 is disabled, and with Max at 16 the
    // minimum stops at 16. For side 4 only 2 is left, so both defaults drop to it.
    const Case cases[] = {
        {512, {"4", "8", "16", "32", "64", "128"}, {"2", "4", "8", "16"}, "16", "4"},
        {64, {"4", "8", "16", "32"}, {"2", "4", "8", "16"}, "16", "4"},
        {16, {"4", "8"}, {"2", "4", "8"}, "8", "4"},  // 16 is not offered: the largest maximum
        {4, {"2"}, {"2"}, "2", "2"},
    };
    for (const Case& c : cases) {
        CFractalDlg* dialog = Open(c.side, c.side);
        ASSERT_NE(dialog, nullptr);
        CFractalSizeDlg* size = dialog->sizePage;
        EXPECT_EQ(Enabled(size->maxRow), c.max) << c.side;
        EXPECT_EQ(Enabled(size->minRow), c.min) << c.side;
        EXPECT_EQ(CheckedText(size->maxRow), c.checkedMax) << c.side;
        EXPECT_EQ(CheckedText(size->minRow), c.checkedMin) << c.side;
        EXPECT_EQ(dialog->pending.maxBlock, QString(c.checkedMax).toInt());
        EXPECT_EQ(dialog->pending.minBlock, QString(c.checkedMin).toInt());
        ostrel::test::CloseDocument(doc_);
        // Cleared so that TearDown does not close the same document again if the next Open or
        // assertion ends the test early.
        doc_ = nullptr;
    }

    CFractalDlg* dialog = Open(512, 512);
    CFractalSizeDlg* size = dialog->sizePage;
    // The rows start at 2 and double, so index 5 is 2 << 5 = 64 and, in the Min row, index 4 is
    // 32. Raising Max first is what enables Min 32, which in turn disables the maxima 4, 8 and 16.
    size->maxRow->Button(5)->click();  // Max 64
    EXPECT_EQ(dialog->pending.maxBlock, 64);
    EXPECT_EQ(Enabled(size->minRow), QStringList({"2", "4", "8", "16", "32", "64"}));
    size->minRow->Button(4)->click();  // Min 32
    EXPECT_EQ(dialog->pending.minBlock, 32);
    EXPECT_EQ(Enabled(size->maxRow), QStringList({"32", "64", "128"}));
    EXPECT_TRUE(dialog->ApplyButton()->isEnabled());

    // An already selected button sends nothing: the pending value set
    // behind the page's back stays.
    dialog->pending.minBlock = 2;
    // Min 32 is already checked. Had this click been sent, it would have put 32 back over the 2.
    size->minRow->Button(4)->click();
    dialog->bitsPage->offsetRow->Button(5)->click();  // "6", the default
    dialog->pending.offsetBits = 1;
    dialog->bitsPage->offsetRow->Button(5)->click();
    EXPECT_EQ(dialog->pending.minBlock, 2);
    EXPECT_EQ(dialog->pending.offsetBits, 1);
    // The bit rows start at 1, so index 7 means 8 bits and index 0 means 1 bit.
    dialog->bitsPage->offsetRow->Button(7)->click();
    dialog->bitsPage->scalingRow->Button(0)->click();
    EXPECT_EQ(dialog->pending.offsetBits, 8);
    EXPECT_EQ(dialog->pending.scaleBits, 1);
}

TEST_F(FractalDialogTest, TypedNumbersAreUsedAsTyped) {
    CFractalDlg* dialog = Open(64, 64);
    // 99 lies above the spin box's maximum of 50 and still reaches pending, so the range binds the
    // arrows but not typed text. Text that is no number counts as 0.
    dialog->thresholdPage->edit->setText("99");
    EXPECT_EQ(dialog->pending.threshold, 99);
    dialog->thresholdPage->edit->setText("abc");
    EXPECT_EQ(dialog->pending.threshold, 0);
    // In this direction the spin box writes the edit field, and pending follows.
    dialog->thresholdPage->spin->setValue(12);
    EXPECT_EQ(dialog->thresholdPage->edit->text(), "12");
    EXPECT_EQ(dialog->pending.threshold, 12);
    dialog->iterationsPage->edit->setText("0");
    EXPECT_EQ(dialog->pending.iterations, 0);
    dialog->iterationsPage->spin->setValue(20);
    dialog->iterationsPage->spin->stepBy(1);  // the spin stops at its range
    EXPECT_EQ(dialog->pending.iterations, 20);
}

TEST_F(FractalDialogTest, ApplyShowsTheReconstructionAndThenOnlyDecodes) {
    CFractalDlg* dialog = Open(64, 64);
    dialog->ClickApply();
    EXPECT_TRUE(messages.Empty()) << messages.Last();
    CDib& result = doc_->ResultImage(1);
    // The numbers are Min 4, Max 16, threshold 8, scaling 4 bits, offset 6 bits and 8 iterations.
    EXPECT_EQ(result.name, "FIC_pic_4_16_8_4_6_8");
    EXPECT_EQ(result.title, "FIC(pic): MinSz:4 MaxSz:16 Acc:8 Scal:4 Off:6 Iter:8");
    EXPECT_TRUE(dialog->Report().startsWith("  Coded Bitrate\t\t:"));
    CDibFrame* frame = doc_->ResultFrame(1);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->View()->infoText.startsWith("FRACTAL ENCODED pic image\r\n"));
    EXPECT_TRUE(frame->View()->infoText.contains("   Coded Bitrate\t\t\t: "));

    // Only the iteration count changes, so the coded file from the first Apply is decoded again.
    // The report then opens with the error instead of the bitrate, and the result's name carries
    // no parameters.
    dialog->iterationsPage->edit->setText("3");
    dialog->ClickApply();
    EXPECT_TRUE(dialog->Report().startsWith("  Mean Square Error\t\t:"));
    EXPECT_EQ(doc_->ResultImage(1).name, "FIC_pic");
    EXPECT_TRUE(messages.Empty());
}

TEST_F(FractalDialogTest, RefusedRunsShowNothingNew) {
    // Eight rows allow a maximum block of 4, half the short side, so the dialog opens with 4 / 4
    // and the refusal comes only on Apply. FractalParameterFault takes the width first, hence 4096
    // before 8.
    CFractalDlg* dialog = Open(8, 4096);
    ASSERT_NE(dialog, nullptr);
    dialog->ClickApply();
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{FractalParameterFault(4096, 8, 4, 4, 4, 6)});
    EXPECT_EQ(doc_->ResultFrame(1), nullptr);
    EXPECT_TRUE(dialog->ReportBoxText().isEmpty());

    messages.Clear();
    // The picture is still one the encoder refuses, yet only the folder message is expected: the
    // missing user folder is found before the parameters are judged. The preferences open once,
    // counted by the callback set in SetUp.
    ostrel::Settings().userDir.clear();
    dialog->ClickApply();
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{kFractalNoUserFolderMessage});
    EXPECT_EQ(preferencesOpened, 1);
    EXPECT_EQ(doc_->ResultFrame(1), nullptr);
}

}  // namespace
