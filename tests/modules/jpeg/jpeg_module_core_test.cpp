// The JPEG module's Apply without a window: report, names, titles and
// information texts, the refusals, and what a failed decode leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/Dib.h"
#include "imaging/ImageHolder.h"
#include "modules/still/jpeg/JpegDecoder.h"
#include "modules/still/jpeg/JpegApply.h"
#include "platform/CRuntime.h"
#include "platform/MessageRecorder.h"
#include "platform/Paths.h"
#include "platform/TextFormat.h"
#include "tests/modules/jpeg/jpeg_test_support.h"
#include "tests/support/TestSupport.h"

namespace {

using ostrel::test::TempDir;
using ostrel::test::jpeg::Picture;
using ostrel::test::jpeg::Synthetic;

// All four values are always passed on as doubles, so a format given here may hold only
// floating-point conversions, four at the most. Values a shorter format leaves out are passed as
// zeros.
std::string Format(const char* format, double a = 0, double b = 0, double c = 0, double d = 0) {
    return ostrel::platform::FormatText(format, a, b, c, d);
}

struct Measured {
    double mse = 0, snr = 0, psnr = 0;
};

// MSE, SNR and PSNR of a reconstruction, computed here independently.
Measured Measure(const Picture& ref, const Picture& rec) {
    // Needs a non-empty reference and at least as many samples in the reconstruction, since the
    // loop indexes both by the reference's count.
    double sum = 0, sumSq = 0, err = 0;
    const double n = static_cast<double>(ref.samples.size());
    for (size_t i = 0; i < ref.samples.size(); i++) {
        sum += ref.samples[i];
        sumSq += static_cast<double>(ref.samples[i]) * ref.samples[i];
        double d = ref.samples[i] - rec.samples[i];
        err += d * d;
    }
    Measured m;
    m.mse = err / n;
    // Variance is the mean of the squares less the square of the mean: samples 0 and 10 give 50 -
    // 25 = 25. The signal power in the SNR is therefore free of the picture's average brightness.
    double variance = sumSq / n - (sum / n) * (sum / n);
    m.snr = 10 * std::log10(variance / m.mse);
    // The peak is fixed at 255, so an error of 1 gives about 48.1 dB. Identical pictures have an
    // error of 0 and make both ratios infinite.
    m.psnr = 10 * std::log10(255.0 * 255.0 / m.mse);
    return m;
}

class JpegModuleCoreTest : public ::testing::Test {
protected:
    // Drops the time a test has pinned, even when an ASSERT left that test early, so it does not
    // carry over to the next test in the process.
    void TearDown() override { ostrel::crt::SetTimeForTesting(std::nullopt); }
    ostrel::platform::MessageRecorder messages;
    TempDir dir;

    // Counts the whole bitstream file, headers included, in bits per pixel: 240 bytes for 40 by 48
    // pixels is 1920 / 1920 = 1.0. A run must already have written the file into the temporary
    // folder.
    float FileBitRate(const Picture& p) const {
        auto bytes = ostrel::test::ReadBytes(dir.File(kJpegBitstreamFileName));
        return static_cast<float>(bytes.size() * 8.0 / (p.rows * p.cols));
    }
};

TEST_F(JpegModuleCoreTest, DefaultRunReportsExactly) {
    Picture start = Synthetic(40, 48);
    // The fill of -3 is there to be overwritten: samples the decoder failed to store would stay at
    // -3 and raise the error measured below.
    Picture recon(40, 48, -3.0f);
    JpegModuleSettings settings;
    JpegRun r = RunJpegCoding(settings, start.image, "lena", dir.Path(), recon.Image());
    ASSERT_EQ(r.status, ostrel::RunStatus::Done);
    EXPECT_TRUE(messages.Empty()) << messages.Last();

    EXPECT_EQ(r.Result(1).name, "JPG_lena_75_No_Y_VLC_No_No");
    EXPECT_EQ(r.Result(1).title, "JPG(lena): Qlty:75 Smooth:No Quant:Y Huff:VLC Mark:No Err:No");

    // Taken from the file on disk rather than from the run, so the reported rate is checked
    // against what was really written.
    const float bpp = FileBitRate(start);
    EXPECT_FLOAT_EQ(r.figures.bitRate, bpp);
    EXPECT_EQ(r.figures.bitErrors, 0);
    const Measured m = Measure(start, recon);
    // The tolerance is relative, a thousandth of the error: an error of 20 may differ by 0.02.
    EXPECT_NEAR(r.figures.mse, m.mse, 1e-3 * m.mse);
    // The text is built from the run's own figures, so this comparison checks wording, tabs and
    // rounding only. The figures themselves are checked against the file and against Measure.
    std::string expectedReport =
        Format(" Encoded Bitrate\t\t:  %.1f (bpp)\r\n Mean Square Error\t\t:%7.1f\r\n Signal-to-Noise Ratio\t:%7.1f "
               "(dB)\r\n PSNR\t\t\t:%7.1f (dB)\r\n",
               bpp, r.figures.mse, r.figures.snr, r.figures.psnr) +
        " Number of Bit Errors due to\r\n      Channel Corruption\t: 0";
    EXPECT_EQ(r.report, expectedReport);
    // Compared as text with one decimal, the precision the report shows, so smaller differences in
    // the last digits do not matter unless they change the rounding.
    EXPECT_EQ(Format("%.1f %.1f", r.figures.snr, r.figures.psnr), Format("%.1f %.1f", m.snr, m.psnr));

    // The same figures appear here in a different layout: fields are six wide instead of seven,
    // and the bit rate has two decimals where the report has one.
    std::string expectedInfo =
        Format("JPEG ENCODED lena image\r\n   Desired Quality\t\t: 75\r\n   Mean Square Error\t\t:%6.1f\r\n   "
               "Signal-to-Noise Ratio\t\t:%6.1f (dB)\r\n   PSNR\t\t\t\t:%6.1f (dB)\r\n",
               r.figures.mse, r.figures.snr, r.figures.psnr) +
        "   Output Smoothing\t\t: NOT Applied\r\n   Quantization\t\t\t: Standard Y\r\n   Huffman Coding\t\t: "
        "Standard VLC\r\n   Restart Markers\t\t: NO\r\n   No Channel Errors Simulated\r\n\r\n" +
        Format("   Encoded Bitrate\t\t: %.2f (bpp)\r\n", bpp) + "   Bit Errors due to\r\n   \tChannel Corruption\t: 0";
    EXPECT_EQ(r.Result(1).information, expectedInfo);
}

TEST_F(JpegModuleCoreTest, BitrateModeReportsTheSearchedQuality) {
    Picture start = Synthetic(48, 48);
    Picture recon(48, 48);
    JpegModuleSettings settings;
    settings.mode = 0;
    settings.targetBitrate = 1.5f;
    settings.errorProbability = 0.00005f;
    settings.restartCount = 1;
    settings.restartUnit = kJpegRestartRows;
    // Pinned before the run starts, so that whatever the run takes from the clock is the same on
    // each execution.
    ostrel::crt::SetTimeForTesting(42);
    JpegRun r = RunJpegCoding(settings, start.image, "boat", dir.Path(), recon.Image());
    ASSERT_EQ(r.status, ostrel::RunStatus::Done);
    // Repeats the search with the inputs the run was given. A change to the rate or the restart
    // settings above must be made here too, or the two qualities may differ.
    const int q = JpegQualitySearch(1.5f, &start.image, 0, kJpegHuffmanStandard, 1, kJpegRestartRows);
    EXPECT_EQ(r.figures.codedQuality, q);
    // Calling rfind with position 0 allows a match only at the very start, so a result of 0 means
    // "begins with". The same idiom is used for the other long texts and messages.
    EXPECT_EQ(r.report->rfind(" Optimized Quality Factor\t: " + std::to_string(q) + "\r\n Encoded Bitrate\t\t:  ", 0), 0u);
    EXPECT_EQ(r.Result(1).information.rfind("JPEG ENCODED boat image\r\n   Desired Bitrate\t\t\t: 1.50 (bpp)\r\n   Optimized "
                                  "Quality Factor\t: " + std::to_string(q) + "\r\n",
                                  0),
              0u);
    EXPECT_NE(r.Result(1).information.find("   Restart Markers\t\t: Each Row\r\n   Channel Errors Probability\t: 0.00005\r\n\r\n"),
              std::string::npos);
    // In this mode the wanted rate, with two decimals, takes the place of the quality, although
    // the search has found one. The restart piece joins count and unit, so one row is "1r".
    EXPECT_EQ(r.Result(1).name, "JPG_boat_1.50_No_Y_VLC_1r_0.00005");
    EXPECT_EQ(r.Result(1).title, "JPG(boat): Bitr:1.50 Smooth:No Quant:Y Huff:VLC Mark:1r Err:0.00005");
}

TEST(JpegModuleNames, EverySettingHasItsSuffixAndTitlePiece) {
    struct Case {
        JpegModuleSettings s;
        const char* name;
        const char* title;
    };
    // Starts from default settings and changes only what a case names, so the remaining pieces of
    // each expected string also pin down the defaults.
    auto with = [](auto change) {
        JpegModuleSettings s;
        change(s);
        return s;
    };
    const Case cases[] = {
        {with([](auto& s) { s.smoothing = 1; s.table = 1; s.huffman = 0; }), "JPG_x_75_Yes_UV_FLC_No_No",
         "JPG(x): Qlty:75 Smooth:Yes Quant:UV Huff:FLC Mark:No Err:No"},
        {with([](auto& s) { s.table = 2; s.huffman = 2; s.restartCount = 1; s.restartUnit = kJpegRestartBlocks; }),
         "JPG_x_75_No_Flt_opt_1b_No", "JPG(x): Qlty:75 Smooth:No Quant:Flt Huff:opt Mark:1b Err:No"},
        {with([](auto& s) { s.table = 3; s.restartCount = 10; s.restartUnit = kJpegRestartRows; s.errorProbability = 0.001f; }),
         "JPG_x_75_No_H-E_VLC_10r_0.00100", "JPG(x): Qlty:75 Smooth:No Quant:H-E Huff:VLC Mark:10r Err:0.00100"},
        // A typed quality outside 1..100 is shown as typed.
        {with([](auto& s) { s.quality = 140; }), "JPG_x_140_No_Y_VLC_No_No",
         "JPG(x): Qlty:140 Smooth:No Quant:Y Huff:VLC Mark:No Err:No"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JpegResultName(c.s, "x"), c.name);
        EXPECT_EQ(JpegResultTitle(c.s, "x"), c.title);
    }
}

TEST(JpegModuleTables, TextsListTheTablesInZigZagOrder) {
    // The third number shows the order: the zigzag scan goes to the start of the second row and
    // gives 12, where reading along the first row would give 10.
    EXPECT_EQ(JpegTableText(0).rfind(
                  "Currently selected Quantization Table:\r\n\r\n   16   11   12   14   12   10   16   14\r\n   13   14   18",
                  0),
              0u);
    // This table is flat, so it says nothing about order. It is compared whole to fix the layout:
    // eight lines of eight values, with no line break after the last.
    EXPECT_EQ(JpegTableText(2),
              "Currently selected Quantization Table:\r\n\r\n"
              "   50   50   50   50   50   50   50   50\r\n   50   50   50   50   50   50   50   50\r\n"
              "   50   50   50   50   50   50   50   50\r\n   50   50   50   50   50   50   50   50\r\n"
              "   50   50   50   50   50   50   50   50\r\n   50   50   50   50   50   50   50   50\r\n"
              "   50   50   50   50   50   50   50   50\r\n   50   50   50   50   50   50   50   50");
    // Two-digit values follow three spaces and one-digit values five, so a one-digit entry takes
    // six characters instead of five.
    EXPECT_NE(JpegTableText(3).find("\r\n   24   24   24   24     8     8     8     8\r\n"), std::string::npos);
}

TEST_F(JpegModuleCoreTest, UnsetUserFolderIsRefusedBeforeAnythingIsWritten) {
    Picture start = Synthetic(16, 16);
    Picture recon(16, 16, 9.0f);
    JpegRun r = RunJpegCoding(JpegModuleSettings{}, start.image, "x", "", recon.Image());
    EXPECT_EQ(r.status, ostrel::RunStatus::NeedsFolder);
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{"Sorry: No User Output Directory Selected.\r\nPlease set the User Output Directory path!"});
    // The bare file name is looked up in the working directory, which is where an empty folder
    // path could have put the output. A file of that name left there beforehand would fail the
    // test.
    EXPECT_FALSE(ostrel::platform::FileExists(kJpegBitstreamFileName));
    for (float v : recon.samples) ASSERT_EQ(v, 9.0f);
}

TEST_F(JpegModuleCoreTest, EncoderFailureEndsTheRunBeforeDecoding) {
    Picture start = Synthetic(16, 16);
    Picture recon(16, 16, 9.0f);
    // The parent folder "missing" was never created, so the encoder cannot create its output file
    // there.
    JpegRun r = RunJpegCoding(JpegModuleSettings{}, start.image, "x", dir.File("missing/folder"), recon.Image());
    EXPECT_EQ(r.status, ostrel::RunStatus::Failed);
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Last().rfind("JpegEncoder - ", 0), 0u);  // the decoder never ran
    for (float v : recon.samples) ASSERT_EQ(v, 9.0f);
}

// An output that may not be replaced (a folder of the file's name) refuses
// the run before any coding, in bit-rate mode before the quality search
// too: the picture's samples lie in memory that may not be read, so any
// coding would crash the run (a child process here).
TEST_F(JpegModuleCoreTest, AnOutputThatMayNotBeReplacedIsRefusedBeforeAnyCoding) {
    // A folder that already has the output's name makes opening it for writing fail, which is
    // where "Is a directory" in the expected message comes from.
    std::filesystem::create_directory(dir.File(kJpegBitstreamFileName));
    ostrel::test::jpeg::UnreadablePicture start(64, 64);
    ASSERT_NE(start.Image()->plane[0], nullptr);
    const std::string refusal = "JpegEncoder - Could not write " + dir.File(kJpegBitstreamFileName) +
                                ": Is a directory\nSorry, File could not be saved";
    // Exits 0 when the run was refused with that one message.
    auto refused = [&](const JpegModuleSettings& settings) {
        Picture recon(64, 64, 9.0f);
        const JpegRun r = RunJpegCoding(settings, *start.Image(), "x", dir.Path(), recon.Image());
        // The child reports only through its exit code, so status, message and untouched output
        // are folded into one condition. Reading the protected samples would end it by a signal
        // instead, which does not count as exit code 0.
        std::exit(r.status == ostrel::RunStatus::Failed && messages.Texts() == std::vector<std::string>{refusal} &&
                          recon.samples[0] == 9.0f
                      ? 0
                      : 1);
    };
    JpegModuleSettings quality, bitRate;
    bitRate.mode = 0;
    bitRate.targetBitrate = 1.5f;
    // Each check runs in its own child process, so messages recorded in the first are not seen by
    // the second, and each can expect exactly one.
    EXPECT_EXIT(refused(quality), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(refused(bitRate), testing::ExitedWithCode(0), "");
}

TEST_F(JpegModuleCoreTest, AStreamTheDecoderGaveUpOnIsMeasuredAsMidGrey) {
    Picture start = Synthetic(24, 24);
    Picture recon(24, 24, -50.0f);
    JpegModuleSettings settings;
    settings.errorProbability = 1.0f;  // every bit inverted but for the rare top draw
    ostrel::crt::SetTimeForTesting(7);
    JpegRun r = RunJpegCoding(settings, start.image, "x", dir.Path(), recon.Image());
    // A failed decode still counts as a finished run: the user gets the message, and the figures
    // are worked out against the grey picture.
    ASSERT_EQ(r.status, ostrel::RunStatus::Done);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{kJpegDecodeFailedMessage});
    for (float v : recon.samples) ASSERT_EQ(v, 128.0f);
    EXPECT_NEAR(r.figures.mse, Measure(start, recon).mse, 1e-2);
    EXPECT_GT(r.figures.bitErrors, 0);
}

TEST_F(JpegModuleCoreTest, ApplyOnBitmapsNamesTheResultPicture) {
    CImageHolder holder;
    holder.AllocImage(16, 24);
    Picture source = Synthetic(16, 24);
    // The copy has no bounds check, so the holder must be allocated with the same 16 by 24 size as
    // the source picture.
    std::copy(source.samples.begin(), source.samples.end(), holder.image->FloatPlane());
    CDib start;
    holder.LumImageToDib(&start);
    // The name has to be set before the call, because it becomes the middle part of the result's
    // name.
    start.name = "peppers";
    CDib result;
    JpegModuleSettings settings;
    settings.quality = 100;
    settings.smoothing = 1;
    JpegRun r = JpegApply(settings, start, dir.Path(), &result);
    ASSERT_EQ(r.status, ostrel::RunStatus::Done);
    EXPECT_EQ(result.name, "JPG_peppers_100_Yes_Y_VLC_No_No");
    EXPECT_EQ(result.title, r.Result(1).title);
    // Sizes are given as rows, then columns, so 16 by 24 becomes a bitmap 24 wide and 16 high.
    EXPECT_EQ(result.GetWidth(), 24);
    EXPECT_EQ(result.GetHeight(), 16);
    // Above 40 dB means a mean square error below 65025 / 10000, about 6.5, which the run must
    // reach at quality 100 even with smoothing on.
    EXPECT_GT(r.figures.psnr, 40.0f);
}

}  // namespace
