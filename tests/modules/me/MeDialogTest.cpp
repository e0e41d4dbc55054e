// CMeDlg inside a document on the offscreen platform: its pages and their
// swapping, block sizes for the picture, and Apply over a raw sequence and
// the sample BMP sequence.
#include <gtest/gtest.h>

#include <cstdio>

#include <QDir>
#include <QPushButton>
#include <QTabBar>

#include "doc/DibDoc.h"
#include "doc/DibFrame.h"
#include "modules/video/me/dialog/MeDlg.h"
#include "modules/video/me/dialog/MePages.h"
#include "modules/video/me/dialog/MeRegistration.h"
#include "platform/MessageRecorder.h"
#include "tests/support/BmpFixture.h"
#include "tests/modules/me/MeSequences.h"
#include "tests/support/DocTestHost.h"
#include "ui/KeyPoll.h"

using namespace ostrel::test;
using ostrel::platform::Answer;
using ostrel::platform::MessageRecorder;

namespace {

int Count(const QString& text, const QString& part) { return text.count(part); }

// Gives the button texts in index order, the same order that Click uses, so a list compared in a
// test also tells which index picks which choice.
QStringList Labels(const CMeChoicePage* page) {
    QStringList labels;
    for (int i = 0; i < page->Choices()->Count(); ++i) labels << page->Choices()->Button(i)->text();
    return labels;
}

// Opens a real document and reaches the dialog through it. TearDown closes the document before the
// members are destroyed, so the host window and the temporary files outlive it.
class MeDialog : public ::testing::Test {
protected:
    // The module has to be registered before Launch, which expects the document to offer it.
    void SetUp() override { RegisterMeModule(); }
    void TearDown() override {
        // The document is closed while the module is still registered, and the slot is emptied
        // afterwards so that the registration does not leak into other tests. doc_ is null here
        // when a test has closed its own document.
        CloseDocument(doc_);
        ostrel::doc::RegisterModule(ModuleSlot::MotionEstimation, nullptr);
    }

    // Replaces doc_ without closing the old document, so a test that launches more than once
    // closes the previous one first. The result is null when the slot has no dialog or one of
    // another class, hence the ASSERT_NE in the callers. EXPECT is used inside because ASSERT
    // cannot return from a function with a result.
    CMeDlg* Launch(const std::string& path) {
        doc_ = new CDibDoc;
        EXPECT_TRUE(doc_->OnOpenDocument(path));
        EXPECT_TRUE(doc_->IsModuleEnabled(ModuleSlot::MotionEstimation));
        doc_->LaunchModule(ModuleSlot::MotionEstimation);
        return qobject_cast<CMeDlg*>(doc_->ModuleDialog(ModuleSlot::MotionEstimation));
    }

    // A one-frame BMP sequence of the given size.
    std::string Sequence(int w, int h) {
        BmpSpec spec;
        spec.width = w;
        spec.height = h;
        // One grey for every pixel is enough, since these pictures are only opened for their size
        // and never estimated.
        spec.pixels.assign(static_cast<size_t>(w) * h, 0x808080u);
        char name[32];
        std::snprintf(name, sizeof name, "s%dx%d.seq", w, h);
        // The size is part of the file name, so several sequences can live side by side in one
        // temporary folder.
        const std::string path = dir_.File(name);
        WriteBytes(path, MakeBmp(spec));
        return path;
    }

    // Takes the position of the button, not the value it stands for. click() sends the signals of
    // a real click, so the dialog reacts as it does to a user; Qt ignores the call on a disabled
    // button.
    static void Click(CMeChoicePage* page, int index) { page->Choices()->Button(index)->click(); }

    DocHostWindow host_;
    TempDir dir_;
    CDibDoc* doc_ = nullptr;
};

}  // namespace

TEST_F(MeDialog, OpensWithSixPagesAndSwapsTheLevelVariants) {
    CMeDlg* dlg = Launch(WriteMovingYuv(dir_, "pages", 176, 144, 2));
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->windowTitle(), "Motion Estimation: pages");
    QTabBar* tabs = dlg->Tabs().TabBar();
    ASSERT_EQ(tabs->count(), 6);
    const QStringList expected = {"Hierarchy", "Search", "Block", "Max.Displ.", "N-Step", "Video"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(tabs->tabText(i), expected[i]);
    // The dialog starts with full search, which uses a displacement and no steps, so only one of
    // the two tabs is enabled.
    EXPECT_TRUE(dlg->Tabs().IsTabEnabled(kMeTabMaxDisplacement));
    EXPECT_FALSE(dlg->Tabs().IsTabEnabled(kMeTabSteps));
    EXPECT_EQ(Labels(dlg->MaxDisplacementPage()), (QStringList{"3", "7", "15", "24", "31"}));
    EXPECT_EQ(dlg->MaxDisplacementPage()->value, 15);

    // Two levels: both level pages are replaced, defaults "7 - 3" and "3 - 2".
    Click(dlg->HierarchyPage(), 1);
    // Choosing a level count swaps pages, so the test asks the dialog for the page at each use
    // instead of keeping a pointer from before the click.
    EXPECT_EQ(dlg->Settings().levels, 2);
    ASSERT_EQ(dlg->Tabs().GetPage(kMeTabMaxDisplacement), dlg->MaxDisplacementPage());
    EXPECT_EQ(Labels(dlg->MaxDisplacementPage()), (QStringList{"3 - 1", "7 - 3", "15 - 7"}));
    EXPECT_EQ(dlg->MaxDisplacementPage()->Choices()->Checked(), 1);
    EXPECT_EQ(Labels(dlg->StepsPage()), (QStringList{"2 - 1", "3 - 2", "4 - 3"}));
    EXPECT_EQ(dlg->StepsPage()->Choices()->Checked(), 1);
    // The setting is the sum over the levels, 7 + 3 = 10, while steps holds only the first number
    // of "3 - 2".
    EXPECT_EQ(dlg->Settings().maxDisplacement, 10);
    EXPECT_EQ(dlg->Settings().steps, 3);
    EXPECT_FALSE(dlg->Tabs().IsTabEnabled(kMeTabSteps));  // enabling stays as the search method set it

    // N-step search swaps the enabled tab and resets the steps to their default.
    Click(dlg->StepsPage(), 2);
    // Index 2 is "4 - 3". Moving off the default first is what makes the reset to 3 below visible.
    EXPECT_EQ(dlg->Settings().steps, 4);
    Click(dlg->SearchPage(), 2);
    EXPECT_FALSE(dlg->Tabs().IsTabEnabled(kMeTabMaxDisplacement));
    EXPECT_TRUE(dlg->Tabs().IsTabEnabled(kMeTabSteps));
    EXPECT_EQ(dlg->Settings().steps, 3);
    EXPECT_EQ(dlg->StepsPage()->Choices()->Checked(), 1);

    // N-step search is still chosen while the pages are swapped again, so the new steps page has
    // to come up enabled.
    Click(dlg->HierarchyPage(), 2);
    EXPECT_EQ(Labels(dlg->MaxDisplacementPage()), (QStringList{"7 - 3 - 1", "15 - 7 - 3"}));
    EXPECT_EQ(Labels(dlg->StepsPage()), (QStringList{"3 - 2 - 1", "4 - 3 - 2"}));
    // 7 + 3 + 1 = 11, so the first choice is the default; "15 - 7 - 3" would give 25.
    EXPECT_EQ(dlg->Settings().maxDisplacement, 11);
    EXPECT_TRUE(dlg->Tabs().IsTabEnabled(kMeTabSteps));
}

TEST_F(MeDialog, BlockSizesFollowThePictureSize) {
    struct Case {
        int w, h;
        bool b16, b8, b4;
        int chosen;
    };
    // A block size is offered when it divides both sides. 176 and 144 are 11 and 9 times 16; 180
    // is 45 times 4 but no multiple of 8; 178 and 146 are only even. The dialog starts at 8 where
    // that is offered, even though 16 is too, and otherwise at the largest size left.
    const Case cases[] = {{176, 144, true, true, true, 8}, {180, 144, false, false, true, 4}, {178, 146, false, false, false, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        CMeDlg* dlg = Launch(Sequence(c.w, c.h));
        ASSERT_NE(dlg, nullptr);
        // IsChoiceEnabled is asked by block size, whereas Click goes by button index.
        EXPECT_EQ(dlg->BlockPage()->IsChoiceEnabled(16), c.b16);
        EXPECT_EQ(dlg->BlockPage()->IsChoiceEnabled(8), c.b8);
        EXPECT_EQ(dlg->BlockPage()->IsChoiceEnabled(4), c.b4);
        EXPECT_TRUE(dlg->BlockPage()->IsChoiceEnabled(2));
        EXPECT_EQ(dlg->BlockPage()->value, c.chosen);
        EXPECT_EQ(dlg->Settings().blockSize, c.chosen);
        // Each case needs its own document, and the pointer is cleared so that TearDown does not
        // close this one a second time.
        CloseDocument(doc_);
        doc_ = nullptr;
    }
}

TEST_F(MeDialog, ApplyOverARawSequenceShowsTheTableAndTheThreeResults) {
    CMeDlg* dlg = Launch(WriteMovingYuv(dir_, "moving", 176, 144, 6));
    ASSERT_NE(dlg, nullptr);
    MessageRecorder messages;
    dlg->ClickApply();
    EXPECT_TRUE(messages.Empty()) << messages.Last();
    const QString report = dlg->Report();
    EXPECT_TRUE(report.startsWith("Frame          Variances                  Vector\r\n")) << report.toStdString();
    // The box shows plain line feeds while Report() keeps CR LF, so the text is converted before
    // comparing. The copy made by QString(report) matters because replace() changes the string it
    // is called on.
    EXPECT_EQ(dlg->ReportBoxText(), QString(report).replace("\r\n", "\n"));
    EXPECT_EQ(Count(report, "\r\n"), 2 + 5);  // one row per frame, first pass only
    // The pictures keep what was displayed last, which is frame 6 of the last pass.
    EXPECT_EQ(doc_->ResultImage(1).title, "MOT.COMP. (moving6): BF_8x8_15");
    EXPECT_EQ(doc_->ResultImage(2).name, "ME_moving_BF_8x8_15_FD");
    EXPECT_EQ(doc_->ResultImage(3).title, "MC FRAME DIFF. (moving6): BF_8x8_15");
    // Checked with ASSERT because the lines after it read through these frames.
    for (int k = 1; k <= 3; ++k) ASSERT_NE(doc_->ResultFrame(k), nullptr) << k;
    EXPECT_EQ(doc_->ResultFrame(2)->windowTitle(), "FRAME DIFF. (moving6): BF_8x8_15");
    EXPECT_EQ(doc_->ResultFrame(1)->next, nullptr);  // one reused window, no cascade

    // Show Again is enabled after the run, replays without touching the
    // report, and any settings change disables it.
    QPushButton* again = dlg->VideoPage()->ShowAgainButton();
    EXPECT_TRUE(again->isEnabled());
    again->click();
    EXPECT_EQ(dlg->Report(), report);
    EXPECT_EQ(dlg->Session().StoredCount(), 5);
    // Index 3 is the 16x16 block, as the title of the next run shows. The change also means the
    // stored fields no longer fit the settings.
    Click(dlg->BlockPage(), 3);
    EXPECT_FALSE(again->isEnabled());
    EXPECT_TRUE(dlg->ApplyButton()->isEnabled());

    // A key during the run, answered No, ends the pass after frame 2.
    ostrel::ui::InjectKeyPressForTesting();
    // The key press is already waiting when Apply starts, and the answer has to be queued as well
    // because the question comes up inside ClickApply.
    messages.QueueAnswer(Answer::No);
    dlg->ClickApply();
    EXPECT_EQ(messages.Last(), "Motion estimation interrupted by User\nContinue with rest of sequence?");
    EXPECT_EQ(Count(dlg->Report(), "\r\n"), 2 + 1);
    // The remaining loops can replay only the one stored field, so the pictures still show frame 2
    // at the end.
    EXPECT_EQ(doc_->ResultImage(1).title, "MOT.COMP. (moving2): BF_16x16_15");
}

TEST_F(MeDialog, ApplyOverTheSampleBmpSequence) {
    CMeDlg* dlg = Launch(SourceDir() + "/data/samples/walk.seq");
    ASSERT_NE(dlg, nullptr);
    MessageRecorder messages;
    Click(dlg->HierarchyPage(), 1);  // two levels, "7 - 3", 8x8
    dlg->ClickApply();
    EXPECT_TRUE(messages.Empty()) << messages.Last();
    const QString report = dlg->Report();
    EXPECT_TRUE(report.startsWith("Hierarchical Motion Estimation Parameters")) << report.toStdString();
    EXPECT_FALSE(report.contains("Maximum displacement"));
    // The hierarchical head has line ends of its own, so rows are counted by how they begin: a
    // line end followed by "(0", which holds for frame numbers below 10.
    EXPECT_EQ(Count(report, "\r\n(0"), 5);  // rows of frames 2..6
    EXPECT_TRUE(report.contains("(06)   "));
    // BMP frames carry their number in the picture's own name.
    EXPECT_EQ(doc_->ResultImage(1).title, "MOT.COMP. (walk6): H_BF_8x8_10");
    EXPECT_EQ(doc_->ResultImage(1).name, "ME_walk6_H_BF_8x8_10_MC");
    EXPECT_EQ(doc_->StartImage()->name, "walk");  // back at frame 1

    // N-step with one level and four steps reports its reach, 15.
    Click(dlg->HierarchyPage(), 0);
    Click(dlg->SearchPage(), 2);
    dlg->ClickApply();
    // Going back to one level brings back the default of four steps, whose step lengths 8, 4, 2
    // and 1 add up to 15.
    EXPECT_TRUE(dlg->Report().startsWith("Maximum displacement\t: 15\r\n\r\nFrame")) << dlg->Report().toStdString();
    EXPECT_EQ(doc_->ResultImage(3).name, "ME_walk6_NS_8x8_4_MCFD");
}

TEST_F(MeDialog, AFrameOfAnotherSizeEndsThePass) {
    auto write = [&](const std::string& path, int w, int h) {
        BmpSpec spec;
        spec.width = w;
        spec.height = h;
        // Multiplying by 0x010101 puts the same value in all three colour bytes, giving a grey.
        // For i = 10 the value is 370 % 251 = 119, so the pixel is 0x777777. The pattern changes
        // from pixel to pixel, so the blocks are not flat.
        for (int i = 0; i < w * h; ++i) spec.pixels.push_back((i * 37 % 251) * 0x010101u);
        WriteBytes(path, MakeBmp(spec));
    };
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir_.File("odd"))));
    // The .seq file is itself frame 1; the later frames are numbered from 2 in a folder with the
    // sequence's name. Frame 3 is wider, so frame 2 can still be estimated before the sizes
    // differ.
    write(dir_.File("odd.seq"), 32, 32);
    write(dir_.File("odd/odd2.bmp"), 32, 32);
    write(dir_.File("odd/odd3.bmp"), 48, 32);
    CMeDlg* dlg = Launch(dir_.File("odd.seq"));
    ASSERT_NE(dlg, nullptr);
    MessageRecorder messages;
    dlg->VideoPage()->Choices()->Button(1)->click();  // loops 1
    dlg->ClickApply();
    // The mismatch is reported once and the run ends by itself, without a question to answer.
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Last(), "OnMeApply - Frame 3 (48 x 32) is not as large as the first frame (32 x 32); the pass ends there");
    EXPECT_EQ(Count(dlg->Report(), "\r\n(0"), 1);  // frame 2 only
    EXPECT_EQ(doc_->StartImage()->GetWidth(), 32);  // back at frame 1
}
