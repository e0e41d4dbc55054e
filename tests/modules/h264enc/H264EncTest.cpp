// The H.264 encoder dialog on the offscreen platform running lencod84 on
// data/samples/testsrc.yuv.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QSpinBox>
#include <QTest>
#include <QPushButton>
#include <filesystem>

#include "doc/DibDoc.h"
#include "modules/video/h264/H264CodecPaths.h"
#include "modules/video/h264enc/H264EncApply.h"
#include "modules/video/h264enc/dialog/H264EncDlg.h"
#include "modules/video/h264enc/dialog/H264EncPages.h"
#include "modules/video/h264enc/dialog/H264EncRegistration.h"
#include "platform/MessageRecorder.h"
#include "platform/Settings.h"
#include "tests/support/TestSupport.h"
#include "tests/support/DocTestHost.h"
#include "ui/ChoiceGroup.h"
#include "ui/Dialogs.h"
#include "ui/KeyPoll.h"

using namespace ostrel::h264;
using namespace ostrel::h264enc;
using ostrel::platform::Answer;
using ostrel::platform::MessageRecorder;

namespace {
const char* const kBCut = "Number of B Frames Changed - Cannot exceed number of skipped frames !";
}  // namespace

class H264EncDialog : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterH264EncModule();
        saved_ = ostrel::Settings();
        ostrel::Settings().h264EncExePath.clear();
        ostrel::Settings().h264EncCftPath.clear();
        ostrel::Settings().userDir = dir_.Path();
        SetProgramDirForTesting(OSTREL_H264_PROGRAM_DIR);
        doc_ = new CDibDoc;
        ASSERT_TRUE(doc_->OnOpenDocument(ostrel::test::SourceDir() + "/data/samples/testsrc.yuv"));
        doc_->LaunchModule(ModuleSlot::H264Encoder);
        dlg_ = static_cast<CH264EncDlg*>(doc_->ModuleDialog(ModuleSlot::H264Encoder));
        ASSERT_TRUE(dlg_);
    }
    void TearDown() override {
        ostrel::test::CloseDocument(doc_);
        ostrel::ui::SetFileHandlerForTesting(nullptr);
        SetProgramDirForTesting("");
        ostrel::Settings() = saved_;
    }
    void ChooseOutput(const std::string& path) {
        ostrel::ui::SetFileHandlerForTesting([path](const ostrel::ui::FileRequest& r) {
            return r.title == "Save the H.264 Video Stream As ..." ? QString::fromStdString(path) : QString();
        });
        dlg_->SavePage()->SaveButton()->click();
    }

    ostrel::test::DocHostWindow host_;
    ostrel::test::TempDir dir_;
    ostrel::UserSettings saved_;
    CDibDoc* doc_ = nullptr;
    CH264EncDlg* dlg_ = nullptr;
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
    EXPECT_EQ(dlg_->LastRun().figures.frames, 5);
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
