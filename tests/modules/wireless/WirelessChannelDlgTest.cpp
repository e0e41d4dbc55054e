// CWirelessChannelDlg on the offscreen platform: its texts and enabling,
// the VBR warning on the first Apply only, the report, a received file
// that cannot be written and an input that cannot be read.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>

#include "modules/video/wireless/dialog/WirelessChannelDlg.h"
#include "platform/CRuntime.h"
#include "platform/MessageRecorder.h"
#include "ui/ReportBox.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/ReportBoxProbe.h"
#include "tests/support/TestSupport.h"

using namespace ostrel::test;

namespace {

class WirelessDialog : public ::testing::Test {
protected:
    void SetUp() override {
        ostrel::crt::SetTimeForTesting(1700000000);
        WriteBytes(dir_.File("in.mpg"), std::vector<uint8_t>(3000, 0x5A));
        dlg_.m_inputPath = dir_.File("in.mpg");
        dlg_.m_outputPath = dir_.File("in_WRLS.mpg");
    }
    void TearDown() override { ostrel::crt::SetTimeForTesting(std::nullopt); }
    bool qt_ = (QtApp(), true);  // before any widget
    TempDir dir_;
    CWirelessChannelDlg dlg_;
};

}  // namespace

TEST_F(WirelessDialog, OpensWithItsDefaultsAndEnablesByProtocolAndModel) {
    EXPECT_EQ(dlg_.windowTitle(), "Channel and Protocol Model for Wireless Transmission");
    EXPECT_TRUE(dlg_.HiperlanButton()->isChecked());
    EXPECT_EQ(dlg_.HiperlanButton()->text(), "HiperLAN\n20Mbs");
    EXPECT_EQ(dlg_.GprsButton()->text(), "GPRS\n");
    EXPECT_EQ(dlg_.RandomButton()->text(), "Random\nBit Errors");
    EXPECT_EQ(dlg_.GilbertElliottButton()->text(), "Gilbert-Elliot");
    EXPECT_EQ(dlg_.AlignmentBox()->text(), "Use RTP/Startcode alignment");
    EXPECT_TRUE(dlg_.SchemeButton(1)->isChecked());
    EXPECT_FALSE(dlg_.SchemeButton(1)->isEnabled());
    EXPECT_TRUE(dlg_.UsersEdit()->isEnabled());
    EXPECT_FALSE(dlg_.FadeEdit()->isEnabled());
    EXPECT_TRUE(dlg_.ErrorEdit()->isEnabled());
    EXPECT_FALSE(dlg_.DecodeButton()->isEnabled());
    EXPECT_EQ(dlg_.DecodeButton()->text(), "Decode Stream");
    EXPECT_EQ(dlg_.UsersEdit()->text(), "1");
    EXPECT_EQ(dlg_.ErrorEdit()->text(), "1e-05");
    EXPECT_EQ(dlg_.FadeEdit()->text(), "0.01");

    QStringList texts;
    for (auto* box : dlg_.findChildren<QGroupBox*>()) texts << box->title();
    for (auto* label : dlg_.findChildren<QLabel*>()) texts << label->text();
    texts.sort();
    EXPECT_EQ(texts, QStringList({"Coding Scheme:", "GPRS", "HiperLAN", "Number of users:", "P(bad/good):",
                                  "P(error) in Fade:", "P(error):", "P(good/bad):", "Physical Channel", "Protocol",
                                  "Set Channel and Protocol Model Parameters"}));

    dlg_.GprsButton()->click();
    EXPECT_EQ(dlg_.m_settings.protocol, 0);
    EXPECT_TRUE(dlg_.SchemeButton(4)->isEnabled());
    EXPECT_FALSE(dlg_.UsersEdit()->isEnabled());
    dlg_.SchemeButton(4)->click();
    EXPECT_EQ(dlg_.m_settings.codingScheme, 4);
    dlg_.GilbertElliottButton()->click();
    EXPECT_EQ(dlg_.m_settings.errorModel, 2);
    EXPECT_TRUE(dlg_.GoodBadEdit()->isEnabled());
    dlg_.AlignmentBox()->click();
    EXPECT_EQ(dlg_.m_settings.alignment, 1);
}

TEST_F(WirelessDialog, RangesAreCheckedWithTheirMessages) {
    ostrel::platform::MessageRecorder messages;
    dlg_.UsersEdit()->setText("1001");
    EXPECT_FALSE(dlg_.UpdateData(true));
    EXPECT_EQ(messages.Last(), "Please enter an integer between 1 and 1000.");
    dlg_.UsersEdit()->setText("7");
    dlg_.ErrorEdit()->setText("0.6");
    EXPECT_FALSE(dlg_.UpdateData(true));
    EXPECT_EQ(messages.Last(), "Please enter a number between 0 and 0.5.");
    EXPECT_EQ(dlg_.m_settings.users, 7);
}

TEST_F(WirelessDialog, RefusedValueStopsApplyAndDecode) {
    ostrel::platform::MessageRecorder messages;
    dlg_.m_bitRate = -1;
    dlg_.UsersEdit()->setText("0");
    dlg_.OnApply();
    // Nothing ran: no file, no report, the VBR warning still to come.
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Please enter an integer between 1 and 1000."});
    EXPECT_FALSE(std::filesystem::exists(dir_.File("in_WRLS.mpg")));
    EXPECT_TRUE(dlg_.ReportText().isEmpty());
    EXPECT_EQ(dlg_.m_bitRate, -1);
    EXPECT_FALSE(dlg_.DecodeButton()->isEnabled());

    // After a run with good values, a refused value keeps the dialog open.
    dlg_.UsersEdit()->setText("1");
    dlg_.OnApply();
    ASSERT_TRUE(dlg_.DecodeButton()->isEnabled());
    dlg_.ErrorEdit()->setText("0.7");
    dlg_.DecodeButton()->click();
    EXPECT_EQ(messages.Last(), "Please enter a number between 0 and 0.5.");
    EXPECT_NE(dlg_.result(), QDialog::Accepted);
    dlg_.ErrorEdit()->setText("0.001");
    dlg_.DecodeButton()->click();
    EXPECT_EQ(dlg_.result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(dlg_.m_settings.pError, 0.001);
}

TEST_F(WirelessDialog, VbrWarningOnTheFirstApplyOnlyThenTheReport) {
    ostrel::platform::MessageRecorder messages;
    dlg_.m_bitRate = -1;
    dlg_.ErrorEdit()->setText("0");
    dlg_.OnApply();
    EXPECT_EQ(dlg_.m_bitRate, 1000);
    EXPECT_TRUE(dlg_.DecodeButton()->isEnabled());
    EXPECT_EQ(dlg_.ReportText(),
              "Number of bits processed\t\t\t: 24000\nNumber of packets processed\t\t\t: 4\n"
              "Bit error rate          \t\t\t\t: 0\n      Number of erroneous bits\t\t\t: 0\n"
              "Packet error rate\t\t\t\t: 0\n      Uncorrectable erroneous packets\t\t: 0\n"
              "      Undetected erroneous packets\t\t: 0\n      Packet loss due to contention\t\t: 0");
    EXPECT_EQ(ReadBytes(dir_.File("in_WRLS.mpg")), ReadBytes(dir_.File("in.mpg")));
    EXPECT_TRUE(messages.Empty());
    // The box shows the colons of the statistics in one column.
    CReportBox* box = dlg_.findChild<CReportBox*>();
    ASSERT_NE(box, nullptr);
    const auto [left, right] = ColonColumn(box, 0, 7);
    EXPECT_LE(right - left, 1) << "colons from x " << left << " to " << right;
}

TEST_F(WirelessDialog, ReceivedFileThatCannotBeWrittenKeepsDecodeDisabled) {
    ostrel::platform::MessageRecorder messages;
    dlg_.m_bitRate = 1000;
    dlg_.m_outputPath = dir_.File("missing/folder/x_WRLS.mpg");
    dlg_.OnApply();
    EXPECT_FALSE(dlg_.DecodeButton()->isEnabled());
    EXPECT_EQ(messages.Count(), 1u);
}

// An input that cannot be read (a folder in the stream's place) is no
// empty stream: Apply says so, "Decode Stream" stays disabled and the
// received stream of the Apply before stays as it was.
TEST_F(WirelessDialog, AnInputThatCannotBeReadKeepsDecodeDisabledAndTheOldStream) {
    dlg_.m_bitRate = 1000;
    dlg_.OnApply();
    ASSERT_TRUE(dlg_.DecodeButton()->isEnabled());
    const std::vector<uint8_t> received = ReadBytes(dir_.File("in_WRLS.mpg"));
    ostrel::platform::MessageRecorder messages;
    ASSERT_TRUE(std::filesystem::create_directory(dir_.File("folder.mpg")));
    dlg_.m_inputPath = dir_.File("folder.mpg");
    dlg_.OnApply();
    EXPECT_FALSE(dlg_.DecodeButton()->isEnabled());
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{dir_.File("folder.mpg") + " could not be read: Is a directory"});
    EXPECT_EQ(ReadBytes(dir_.File("in_WRLS.mpg")), received);
    // The report: what was counted before the read failed, then that the
    // run failed and the old received stream stays.
    const QString report = dlg_.ReportText();
    EXPECT_TRUE(report.startsWith("Number of bits processed\t\t\t: 0\n")) << report.toStdString();
    EXPECT_TRUE(report.endsWith(": 0\n\nSimulation failed: the stream could not be read to its end; the old received "
                                "stream was kept"))
        << report.toStdString();
}

// An input that is there but cannot be opened (a file where its folder
// should be) sends nothing: the report says the run failed, the received
// stream and "Decode Stream" stay as they were, enabled after a good run,
// disabled before any.
TEST_F(WirelessDialog, AnInputThatCannotBeOpenedLeavesTheReceivedStreamAndDecodeAsTheyWere) {
    dlg_.m_bitRate = 1000;
    const std::string unopenable = dir_.File("in.mpg") + "/in.mpg";
    for (const bool ranBefore : {false, true}) {
        SCOPED_TRACE(ranBefore ? "after a good run" : "first run");
        dlg_.m_inputPath = dir_.File("in.mpg");
        if (ranBefore) dlg_.OnApply();
        ASSERT_EQ(dlg_.DecodeButton()->isEnabled(), ranBefore);
        const std::vector<uint8_t> received = ReadBytes(dir_.File("in_WRLS.mpg"));
        ostrel::platform::MessageRecorder messages;
        dlg_.m_inputPath = unopenable;
        dlg_.OnApply();
        EXPECT_EQ(dlg_.DecodeButton()->isEnabled(), ranBefore);
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{unopenable + " could not be opened: Not a directory"});
        EXPECT_EQ(dlg_.ReportText().toStdString(),
                  std::string("Simulation failed: the stream could not be opened; ") +
                      (ranBefore ? "the old received stream was kept" : "no received stream was written"));
        EXPECT_EQ(ReadBytes(dir_.File("in_WRLS.mpg")), received);
    }
}

TEST_F(WirelessDialog, SitsAtThreeHundredOneFiftyFromTheMainWindow) {
    QMainWindow main;
    main.setGeometry(40, 60, 800, 600);
    main.show();
    CWirelessChannelDlg dlg(&main);
    dlg.show();
    EXPECT_EQ(dlg.pos(), main.geometry().topLeft() + QPoint(300, 150));
}
