// The H.264 encoder dialog on the offscreen platform running lencod84 on
// data/samples/testsrc.yuv.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QSpinBox>
#include <QTest>
#include <QPushButton>
#include <filesystem>
#include <stdexcept>

#include "modules/video/h264enc/H264EncApply.h"
#include "platform/MessageRecorder.h"
#include "tests/modules/h264enc/H264EncDialogFixture.h"
#include "ui/ChoiceGroup.h"
#include "ui/KeyPoll.h"

using namespace ostrel::h264;
using namespace ostrel::h264enc;
using ostrel::platform::Answer;
using ostrel::platform::MessageRecorder;

namespace {
const char* const kBCut = "Number of B Frames Changed - Cannot exceed number of skipped frames !";
}  // namespace

class H264EncDialog : public H264EncDialogTest {
protected:
    void SetUp() override {
        H264EncDialogTest::SetUp();
        OpenSequence(ostrel::test::SourceDir() + "/data/samples/testsrc.yuv");
    }
};

TEST_F(H264EncDialog, OnlyTheSavePageUntilAFileIsChosen) {
    EXPECT_EQ(dlg_->TotalFrames(), 10);
    EXPECT_EQ(dlg_->MacroblockCount(), 99);
    EXPECT_FALSE(dlg_->ApplyButton()->isEnabled());
    ChooseOutput(dir_.File("Coded.264"));
    EXPECT_TRUE(dlg_->ApplyButton()->isEnabled());
    EXPECT_EQ(dlg_->Params().outputFile, dir_.File("Coded.264"));  // the case kept

    // Skip 0 on the InterFrame page: B frames follow with the message.
    MessageRecorder messages;
    CH264EncSpinPage* inter = dlg_->InterFramePage();
    inter->Choices()->Button(1)->click();
    inter->Spin()->setValue(0);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{kBCut});
    EXPECT_EQ(dlg_->Params().numberBFrames, 0);
    EXPECT_EQ(dlg_->BframesPage()->values[0], 0);
    EXPECT_EQ(dlg_->Params().frameSkip, 0);
}

// "I Frames" and "B Frames" open with 0..10 and 0..1; before every step the
// range is set again from the skip, so the arrows reach the new limits
// without a click on the choice.
TEST_F(H264EncDialog, IntraPeriodAndBFramesSpinsFollowTheSkipOnEveryStep) {
    CH264EncSpinPage* intra = dlg_->IntraFramePage();
    CH264EncSpinPage* bframes = dlg_->BframesPage();
    EXPECT_EQ(std::pair(intra->Spin()->minimum(), intra->Spin()->maximum()), std::pair(0, 10));
    EXPECT_EQ(std::pair(bframes->Spin()->minimum(), bframes->Spin()->maximum()), std::pair(0, 1));
    ChooseOutput(dir_.File("Coded.264"));
    CH264EncSpinPage* inter = dlg_->InterFramePage();
    inter->Choices()->Button(1)->click();
    auto step = [](CH264EncSpinPage* page, Qt::Key key) {
        for (int i = 0; i < 12; ++i) QTest::keyClick(page->Spin(), key);
        return page->Spin()->value();
    };
    MessageRecorder messages;  // the cuts' messages when the skip goes down
    struct Case {
        int skip, bMax, intraMax;  // 10 frames: (10 - 1) / (skip + 1) frames to encode - 1
    };
    for (const Case c : {Case{3, 3, 2}, Case{9, 9, 0}, Case{1, 1, 4}, Case{0, 0, 9}}) {
        SCOPED_TRACE(c.skip);
        inter->Spin()->setValue(c.skip);
        EXPECT_EQ(step(bframes, Qt::Key_Up), c.bMax);
        EXPECT_EQ(dlg_->Params().numberBFrames, c.bMax);
        EXPECT_EQ(step(intra, Qt::Key_Up), c.intraMax);
        EXPECT_EQ(dlg_->Params().intraPeriod, c.intraMax);
    }
    EXPECT_EQ(step(intra, Qt::Key_Down), 0);
    EXPECT_EQ(dlg_->Params().intraPeriod, 0);
}

TEST_F(H264EncDialog, EncodesTheSequenceWithTheRealEncoder) {
    ChooseOutput(dir_.File("Coded.264"));
    MessageRecorder messages;
    messages.QueueAnswer(Answer::Yes);
    ostrel::ui::InjectKeyPressForTesting();
    dlg_->ClickApply();
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{"H.264 Encoder interrupted by User\nContinue with rest of sequence?"});
    const std::string report = dlg_->Report().toStdString();
    EXPECT_EQ(report.rfind("Input File : testsrc\r\nSize : 144x176\r\nNumber of Frames : 10 Frames\r\n"
                           "Frames To Be Encoded : 5\r\nSaving To : Coded.264\r\n\r\nStarting To Encode",
                           0),
              0u)
        << report;
    EXPECT_EQ(report.substr(report.size() - 20), "\r\nEncoder Finished !");
    // Skip 1, one B frame: the 5 P and I pictures and the 4 frames between them.
    EXPECT_EQ(dlg_->LastRun().figures.frames, 9);
    EXPECT_EQ(dlg_->Params().framesToBeEncoded, 10);  // the total again
    EXPECT_GT(std::filesystem::file_size(dir_.File("Coded.264")), 100u);
}

TEST_F(H264EncDialog, NoEncoderChosen) {
    ChooseOutput(dir_.File("x.264"));
    ostrel::Settings().h264EncExePath = dir_.File("missing");
    MessageRecorder messages;
    dlg_->ClickApply();
    EXPECT_EQ(messages.Last(), "You must select a encoder for coding the stream.");
    EXPECT_EQ(dlg_->LastRun().status, ostrel::RunStatus::Failed);
}

// The check boxes' long texts wrap on labels beside them; a click on a text
// clicks its box, and the flag follows.
TEST_F(H264EncDialog, AClickOnACheckBoxTextClicksTheBox) {
    CH264EncChecksPage* page = dlg_->IntraFrameContPage();
    QLabel* text = nullptr;
    for (QLabel* l : page->findChildren<QLabel*>())
        if (l->text() == "Use hadamard trans. in DC trans.") text = l;
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->buddy(), static_cast<QWidget*>(page->boxes.at(0)));
    ASSERT_TRUE(page->boxes.at(0)->isChecked());
    ChooseOutput(dir_.File("Coded.264"));  // the pages open once a file is chosen
    QTest::mouseClick(text, Qt::LeftButton);
    EXPECT_FALSE(page->boxes.at(0)->isChecked());
    EXPECT_EQ(dlg_->Params().useHadamard, 0);
}

// The module fails while lencod84 still codes (held at its fourth picture):
// a frame it cannot show in the start picture (one wider than the stream),
// or an exception from the start window. Its teardown asks lencod84 to
// discard its work: the old stream stays and no temporary is left.
TEST_F(H264EncDialogTest, ARunThatFailsMidwayLeavesTheOldStream) {
    const std::string stream = dir_.File("Coded.264");
    setenv("LENCOD84_TEST_STALL_AFTER", "3", 1);
    struct Case {
        const char* what;
        int startWidth;
        bool windowThrows;
    };
    for (const Case& c : {Case{"a frame it cannot show", 192, false}, Case{"an exception", 176, true}}) {
        SCOPED_TRACE(c.what);
        ostrel::test::WriteText(stream, "old");
        CDib start;
        ASSERT_TRUE(start.Allocate24Bit(c.startWidth, 144));
        H264EncoderParams params;
        params.inputFile = ostrel::test::SourceDir() + "/data/samples/testsrc.yuv";
        params.outputFile = stream;
        params.sourceWidth = 176;
        params.sourceHeight = 144;
        params.framesToBeEncoded = 10;
        params.frameSkip = params.numberBFrames = 0;
        H264EncHooks hooks;
        hooks.codecPath = [](Codec, CodecFileKind kind) {
            return std::string(OSTREL_H264_PROGRAM_DIR) + (kind == CodecFileKind::Executable ? "/lencod84" : "/lencod84.cft");
        };
        hooks.showFrame = [&](int, int, const std::string& type) {
            if (c.windowThrows && !type.empty()) throw std::runtime_error("the window is gone");
        };
        if (c.windowThrows) {
            EXPECT_THROW(H264EncApply(start, params, "Coded.264", hooks), std::runtime_error);
        } else {
            MessageRecorder messages;
            const auto run = H264EncApply(start, params, "Coded.264", hooks);
            EXPECT_EQ(run.status, ostrel::RunStatus::Failed);
            EXPECT_EQ(run.figures.failure.rfind("SEQ_HDR doesn't fit the start image", 0), 0u) << run.figures.failure;
        }
        const std::string kept = ostrel::test::ReadText(stream);
        EXPECT_TRUE(kept == "old") << "a stream of " << kept.size() << " bytes replaced the old one";
        EXPECT_EQ(ostrel::test::FolderEntries(dir_.Path()), std::vector<std::string>{"Coded.264"});
    }
    unsetenv("LENCOD84_TEST_STALL_AFTER");
}
