// The JPEG module's dialog on the offscreen platform: its pages, the report
// box, and Apply through a real document with its result window.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSpinBox>

#include "doc/DibDoc.h"
#include "doc/DibFrame.h"
#include "doc/DibView.h"
#include "doc/DocRegistry.h"
#include "imaging/ImageHolder.h"
#include "modules/still/jpeg/dialog/JpegDlg.h"
#include "modules/still/jpeg/dialog/JpegRegistration.h"
#include "modules/still/jpeg/dialog/JpegPages.h"
#include "modules/still/jpeg/JpegDecoder.h"
#include "platform/MessageRecorder.h"
#include "platform/Settings.h"
#include "tests/modules/jpeg/jpeg_test_support.h"
#include "tests/support/DocTestHost.h"
#include "tests/support/TestSupport.h"
#include "ui/ChannelErrorsPage.h"
#include "ui/ChoiceGroup.h"

namespace {

using ostrel::test::TempDir;

// Strips the carriage returns from report text, so that it can be compared with what the report
// box gives back.
QString Plain(const std::string& text) { return QString::fromStdString(text).remove('\r'); }

class JpegDialogTest : public ::testing::Test {
protected:
    // Builds a real document around a known picture. The module is registered before the launch,
    // because the document finds the dialog through its registration. An ASSERT that fails here
    // skips the test body, but TearDown still runs.
    void SetUp() override {
        RegisterJpegModule();
        // Opening the preferences is replaced by a count, so a test can tell that it was asked for
        // without any window appearing.
        ostrel::doc::DocumentHost().settings = [this] { ++preferencesOpened; };
        savedUserDir_ = ostrel::Settings().userDir;
        ostrel::Settings().userDir = out_.Path() + "/";

        // A grey 40 x 48 picture named "ramp".
        CImageHolder holder;
        // Rows come before columns: 40 high and 48 wide, which the result's width of 48 confirms
        // later.
        holder.AllocImage(40, 48);
        // The samples are kept as floats so that a test can code the same values again outside the
        // dialog.
        source_ = ostrel::test::jpeg::Synthetic(40, 48).samples;
        std::copy(source_.begin(), source_.end(), holder.image->FloatPlane());
        CDib picture;
        holder.LumImageToDib(&picture);
        // The picture goes through a file because the document opens a path; the name "ramp" in
        // titles and results comes from that file's name.
        ASSERT_TRUE(picture.SaveDibFile(files_.File("ramp.bmp")));
        doc_ = new CDibDoc;
        ASSERT_TRUE(doc_->OnOpenDocument(files_.File("ramp.bmp")));
        doc_->LaunchModule(ModuleSlot::Jpeg);
        dialog_ = qobject_cast<CJpegDlg*>(doc_->ModuleDialog(ModuleSlot::Jpeg));
        ASSERT_NE(dialog_, nullptr);
    }
    // The document is closed while its module is still registered; only then are the registration
    // and the user folder, both shared by the whole process, put back.
    void TearDown() override {
        ostrel::test::CloseDocument(doc_);
        ostrel::doc::RegisterModule(ModuleSlot::Jpeg, nullptr);
        ostrel::Settings().userDir = savedUserDir_;
    }

    // Declared first, so it is built before the other members and destroyed after them.
    ostrel::test::DocHostWindow host_;
    ostrel::platform::MessageRecorder messages;
    // The input picture and the dialog's user folder lie apart, so that output never lands beside
    // the input.
    TempDir files_, out_;
    std::vector<float> source_;
    std::string savedUserDir_;
    // Made with new in SetUp and handed to CloseDocument in TearDown; the fixture does not delete
    // it or the dialog.
    CDibDoc* doc_ = nullptr;
    CJpegDlg* dialog_ = nullptr;
    int preferencesOpened = 0;
};

TEST_F(JpegDialogTest, OpensWithItsPagesAndTheStandardTable) {
    EXPECT_EQ(dialog_->windowTitle(), "JPEG: ramp");
    ASSERT_EQ(dialog_->Tabs().GetItemCount(), 6);
    const char* tabs[] = {"Bitrate", "Quant", "Huffman", "Smooth", "Markers", "Errors"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(dialog_->Tabs().TabBar()->tabText(i), tabs[i]);
    EXPECT_EQ(dialog_->ReportBoxText(), Plain(JpegTableText(0)));

    // Choosing a table changes the pending settings and the report box at once, with no Apply.
    dialog_->quantPage->choices->Button(2)->click();  // Flat
    EXPECT_EQ(dialog_->pending.table, 2);
    EXPECT_EQ(dialog_->ReportBoxText(), Plain(JpegTableText(2)));
    EXPECT_TRUE(dialog_->ReportBoxText().contains("   50   50   50   50   50   50   50   50"));
}

TEST_F(JpegDialogTest, DefaultApplyNamesTitlesAndReportsTheRun) {
    dialog_->ClickApply();
    EXPECT_TRUE(messages.Empty()) << messages.Last();
    CDib& result = doc_->ResultImage(1);
    // The name strings together quality, smoothing, table, Huffman choice, markers and errors, in
    // the order in which the title spells them out.
    EXPECT_EQ(result.name, "JPG_ramp_75_No_Y_VLC_No_No");
    EXPECT_EQ(result.title, "JPG(ramp): Qlty:75 Smooth:No Quant:Y Huff:VLC Mark:No Err:No");

    // The same run on the same grey values gives the same figures.
    ostrel::test::jpeg::Picture input(40, 48);
    input.samples = source_;
    // Assigning the vector may move its storage, so the image's plane pointer is set again.
    input.image.plane[0] = input.samples.data();
    ostrel::test::jpeg::Picture recon(40, 48);
    TempDir again;
    // Coded into a folder of its own, so that this run cannot overwrite the dialog's files.
    JpegRun expected = RunJpegCoding(JpegModuleSettings{}, input.image, "ramp", again.Path(), recon.Image());
    EXPECT_EQ(dialog_->Report().toStdString(), expected.report);
    EXPECT_EQ(dialog_->ReportBoxText(), Plain(*expected.report));
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    EXPECT_TRUE(expected.report->rfind(" Encoded Bitrate\t\t:  ", 0) == 0);

    CDibFrame* frame = doc_->ResultFrame(1);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->View()->infoText.toStdString(), expected.Result(1).information);
    EXPECT_EQ(frame->View()->Picture()->GetWidth(), 48);
}

TEST_F(JpegDialogTest, BitratePageStepsByATenthFromOnePointFive) {
    CJpegBitrateDlg* page = dialog_->bitratePage;
    page->bitrateButton->click();
    EXPECT_EQ(page->edit->text(), "1.5");
    EXPECT_EQ(dialog_->pending.mode, 0);
    EXPECT_FLOAT_EQ(dialog_->pending.targetBitrate, 1.5f);

    page->spin->stepUp();
    EXPECT_EQ(page->edit->text(), "1.6");
    EXPECT_FLOAT_EQ(dialog_->pending.targetBitrate, 1.6f);
    // A hundred steps of 0.1 from 1.6 would reach 11.6; the spin control stops at 8.0.
    for (int i = 0; i < 100; ++i) page->spin->stepUp();
    EXPECT_EQ(page->edit->text(), "8.0");
    EXPECT_FLOAT_EQ(dialog_->pending.targetBitrate, 8.0f);
    page->edit->setText("3.3");  // typed text does not count in bit-rate mode
    EXPECT_FLOAT_EQ(dialog_->pending.targetBitrate, 8.0f);

    page->qualityButton->click();
    EXPECT_EQ(dialog_->pending.mode, 1);
    EXPECT_EQ(dialog_->pending.quality, 75);
    EXPECT_EQ(page->edit->text(), "75");
    page->edit->setText("140");  // typed qualities are taken as typed
    EXPECT_EQ(dialog_->pending.quality, 140);
    // Text that is no number counts as quality 0 and does not keep the last good value.
    page->edit->setText("abc");
    EXPECT_EQ(dialog_->pending.quality, 0);
}

// Switching a page on must fill in usable defaults, and switching it off must return the pending
// values to zero; in between, the values are followed through a bit-rate run into its name and
// information text.
TEST_F(JpegDialogTest, MarkersAndErrorsDefaultWhenSwitchedOn) {
    CJpegMarkersDlg* markers = dialog_->markersPage;
    CChannelErrorsPage* errors = dialog_->errorsPage;
    EXPECT_FALSE(markers->group->isEnabled());
    markers->check->click();
    errors->check->click();
    EXPECT_TRUE(markers->group->Button(1)->isChecked());
    EXPECT_EQ(dialog_->pending.restartCount, 1);
    EXPECT_EQ(dialog_->pending.restartUnit, 1);
    EXPECT_FLOAT_EQ(dialog_->pending.errorProbability, 0.00005f);

    dialog_->bitratePage->bitrateButton->click();
    dialog_->ClickApply();
    EXPECT_LE(messages.Count(), 1u);  // the channel may have broken the stream
    // In bit-rate mode the target, with two decimals, takes the place of the quality; "1r" is a
    // restart marker for each row.
    EXPECT_EQ(doc_->ResultImage(1).name, "JPG_ramp_1.50_No_Y_VLC_1r_0.00005");
    EXPECT_TRUE(dialog_->Report().startsWith(" Optimized Quality Factor\t: "));
    const QString info = doc_->ResultFrame(1)->View()->infoText;
    EXPECT_TRUE(info.contains("   Desired Bitrate\t\t\t: 1.50 (bpp)\r\n"));
    EXPECT_TRUE(info.contains("   Restart Markers\t\t: Each Row\r\n   Channel Errors Probability\t: 0.00005\r\n"));

    markers->check->click();
    errors->check->click();
    EXPECT_FALSE(markers->group->Button(1)->isChecked());
    EXPECT_EQ(dialog_->pending.restartCount, 0);
    EXPECT_EQ(dialog_->pending.restartUnit, 0);
    EXPECT_FLOAT_EQ(dialog_->pending.errorProbability, 0.0f);
}

TEST_F(JpegDialogTest, UnsetUserFolderOpensThePreferences) {
    // Cleared only after SetUp has launched the dialog, so Apply itself meets the empty folder.
    // TearDown restores the saved value.
    ostrel::Settings().userDir.clear();
    const QString before = dialog_->ReportBoxText();
    dialog_->ClickApply();
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{kJpegNoUserFolderMessage});
    EXPECT_EQ(preferencesOpened, 1);
    // An Apply that is refused leaves the old report standing and makes no result window.
    EXPECT_EQ(dialog_->ReportBoxText(), before);
    EXPECT_EQ(doc_->ResultFrame(1), nullptr);
}

}  // namespace
