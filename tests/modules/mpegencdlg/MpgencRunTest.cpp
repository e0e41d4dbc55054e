// The MPEG encoder module's Apply without a window: the report box's text
// per picture (field codes, doubled bits per pixel for fields, PSNR, an
// error-free component), the coded frame cropped into a start picture of
// another size, and runs that fail or code.
#include <gtest/gtest.h>

#include <cmath>

#include "imaging/Dib.h"
#include "modules/video/mpegenc/MpgencApply.h"
#include "platform/MessageRecorder.h"
#include "platform/TextFormat.h"
#include "tests/modules/mpegenc/mpegenc_test_support.h"
#include "tests/support/TestSupport.h"

using namespace ostrel::mpegenc;
using ostrel::platform::MessageRecorder;

namespace {

TEST(MpgencInfoText, FrameAndFieldLinesAndTheirFigures) {
    const float mse[3] = {4.0f, 1.0f, 0.5f}, snr[3] = {30.04f, 28.0f, 27.96f};
    struct Case {
        int field;
        const char* first;
        const char* rate;
    };
    const Case cases[] = {
        {-1, " Compressed frame\t:  7\r\n", " Bit rate       \t:  0.25 (bpp)\r\n"},
        {0, " Compressed frame \t:  7 (top)\r\n", " Bit rate       \t:  0.50 (bpp)\r\n"},
        {1, " Compressed frame\t:  7 (bottom)\r\n", " Bit rate       \t:  0.50 (bpp)\r\n"},
        {2, " Illegal fieldcode in ShowDecodingInfo()\r\n", " Bit rate       \t:  0.25 (bpp)\r\n"},
    };
    for (const Case& c : cases) {
        const std::string t = DecodingInfoText(7, c.field, 9, 'P', mse, snr, "REPORT", 0.25f);
        const std::string expected =
            std::string(c.first) + " Actual frame num.\t:  9\r\n Picture type  \t:  P\r\n" + c.rate +
            " MSE Y, U, V \t:  4.0  1.0  0.5\r\n SNR Y, U, V \t:  30.0  28.0  28.0 (dB)\r\n" +
            ostrel::platform::FormatText(" PSNR Y, U, V \t:  %.1f  %.1f  %.1f (dB)\r\n", 10 * std::log10(65025.0 / 4),
                                         10 * std::log10(65025.0), 10 * std::log10(65025.0 / 0.5)) +
            "REPORT";
        EXPECT_EQ(t, expected) << c.field;
    }
    // No error: neither a division by zero nor "inf".
    const float none[3] = {0.0f, 0.0f, 2.0f}, inf[3] = {INFINITY, NAN, 30.0f};
    const std::string t = DecodingInfoText(1, -1, 1, 'I', none, inf, "", 1.0f);
    EXPECT_NE(t.find(" SNR Y, U, V \t:  exact  exact  30.0 (dB)\r\n"), std::string::npos) << t;
    EXPECT_NE(t.find(" PSNR Y, U, V \t:  exact  exact  45.1 (dB)\r\n"), std::string::npos) << t;
}

TEST(MpgencStoreFrame, APaddedFrameIsCroppedToThePicture) {
    CDib image;
    ASSERT_EQ(image.PrepareDib("x", 10, 6), 1);
    // A 16 x 16 coded frame: Y = 10 x + y, chroma flat.
    std::vector<uint8_t> y(16 * 16), u(8 * 8, 128), v(8 * 8, 128);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) y[r * 16 + c] = static_cast<uint8_t>(10 * c + r);
    StoreCodedFrame(image, YuvPlanes{y.data(), u.data(), v.data()}, 16, 16);
    EXPECT_EQ(image.GetWidth(), 6);
    EXPECT_EQ(image.GetHeight(), 10);
    // Grey at 128 chroma: the bottom-up bitmap's last row is row 0.
    const uint8_t* top = image.GetBits() + static_cast<size_t>(9) * image.GetRowStride();
    const uint8_t* bottom = image.GetBits();
    const BgrPixel p0 = YuvToBgr(0, 128, 128), p5 = YuvToBgr(50, 128, 128), q = YuvToBgr(50 + 9, 128, 128);
    EXPECT_EQ(top[0], p0.blue);
    EXPECT_EQ(top[15], p5.blue);
    EXPECT_EQ(bottom[15], q.blue);
}

TEST(MpgencRun, CodesTheSequenceOrFailsAfterTheEncodersMessage) {
    ostrel::test::TempDir dir;
    const std::string seq = ostrel::test::mpegenc::WriteSequence(dir.Path(), "seq", 180, 144, 4);
    CDib image;
    ASSERT_GT(image.PrepareDibforYUVFile(seq), 0);
    // The picture keeps its size, whatever the coded one (192 x 144).
    const int width = image.GetWidth(), height = image.GetHeight();
    int reports = 0, frames = 0;
    std::string lastSuffix;
    MpgencHooks hooks;
    hooks.showReport = [&](const std::string&) { ++reports; };
    hooks.showFrame = [&](const std::string& info, const std::string& suffix) {
        ++frames;
        lastSuffix = suffix;
        EXPECT_EQ(info, "Information can be found in the output window of the dialog box");
    };
    auto settings = ostrel::test::mpegenc::Settings(dir.File("out.mpg"), 1, 12, 3);
    {
        MessageRecorder messages;
        const auto run = MpgencApply(image, settings, hooks);
        EXPECT_TRUE(run.Done());
        EXPECT_EQ(run.figures.pictures, 4);
        EXPECT_EQ(reports, 4);
        EXPECT_EQ(frames, 4);
        EXPECT_EQ(image.GetWidth(), width);
        EXPECT_EQ(image.GetHeight(), height);
        ASSERT_TRUE(run.report.has_value());
        EXPECT_EQ(run.report->find(" Compressed frame\t:  4\r\n"), 0u) << *run.report;
        EXPECT_EQ(lastSuffix, "3 (coded)");  // the last coded frame is display frame 3
    }
    MessageRecorder messages;
    settings.outFile = dir.Path() + "/no/such/folder/out.mpg";
    const auto failed = MpgencApply(image, settings, hooks);
    EXPECT_EQ(failed.status, ostrel::RunStatus::Failed);
    EXPECT_EQ(messages.Count(), 1u);
}

}  // namespace

namespace {

// The chosen file is replaced only by a finished stream, and never when it
// is the sequence or its header.
TEST(MpgencRun, AFailedRunLeavesTheChosenFileAsItWas) {
    ostrel::test::TempDir dir;
    const std::string seq = ostrel::test::mpegenc::WriteSequence(dir.Path(), "seq", 32, 32, 4);
    CDib image;
    ASSERT_GT(image.PrepareDibforYUVFile(seq), 0);
    const std::vector<uint8_t> header = ostrel::test::ReadBytes(dir.File("seq.hdr"));
    std::vector<uint8_t> sequence = ostrel::test::ReadBytes(seq);
    ostrel::test::WriteText(dir.File("old.mpg"), "old");
    for (const char* out : {"seq.yuv", "seq.hdr", "old.mpg"}) {
        SCOPED_TRACE(out);
        if (std::string(out) == "old.mpg") {
            // Cut after the document was opened: the run fails at picture 4.
            sequence.resize(2 * 32 * 32 * 3 / 2);
            ostrel::test::WriteBytes(seq, sequence);
        }
        const auto before = ostrel::test::mpegenc::FolderEntries(dir.Path());
        MessageRecorder messages;
        const auto run = MpgencApply(image, ostrel::test::mpegenc::Settings(dir.File(out), 1, 12, 3), MpgencHooks{});
        EXPECT_EQ(run.status, ostrel::RunStatus::Failed);
        EXPECT_EQ(messages.Count(), 1u);
        EXPECT_EQ(ostrel::test::mpegenc::FolderEntries(dir.Path()), before);
        EXPECT_EQ(ostrel::test::ReadBytes(seq), sequence);
        EXPECT_EQ(ostrel::test::ReadBytes(dir.File("seq.hdr")), header);
        EXPECT_EQ(ostrel::test::ReadBytes(dir.File("old.mpg")), (std::vector<uint8_t>{'o', 'l', 'd'}));
    }
}

}  // namespace
