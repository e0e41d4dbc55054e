// The DPCM module's Apply without a window: the level rule, the quantizer
// file it reads, the exact report and summaries, names and titles, and the
// runs that end early.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "imaging/Dib.h"
#include "modules/still/dpcm/DpcmApply.h"
#include "modules/still/dpcm/DpcmCoder.h"
#include "modules/still/dpcm/DpcmTexts.h"
#include "modules/still/sbc/SbcChannel.h"
#include "platform/CRuntime.h"
#include "platform/MessageRecorder.h"
#include "platform/TextFormat.h"
#include "tests/modules/pcm/PcmTestPictures.h"
#include "tests/support/TestSupport.h"
#include "toolkit/Quant.h"

namespace {

using ostrel::platform::FormatText;
using ostrel::platform::MessageRecorder;
using ostrel::test::GreyValues;
using ostrel::test::MakeGreyDib;

// The trailing slash matters, because the copy in ReadsTheFileOfItsLevelCountAndCodesAtTheBitCount
// appends a bare file name straight to this string.
std::string Tables() { return ostrel::test::SourceDir() + "/data/tables/"; }

// Leaving p out means a run without channel errors, which the names and titles spell as "No".
DpcmSettings Settings(int model, int bits, int levels, float p = 0.0f) { return DpcmSettings{model, bits, levels, p}; }

// A 2 x 2 checkerboard (100 104 / 104 100): mean 102, variance 4, and by
// hand r[0][-1] = r[-1][0] = -2, r[-1][-1] = r[-1][1] = 1, every lag of two 0.
// Model 1: a_W = -0.5, sigma_e^2 = 3, gain 4/3.
void MakeChecker(CDib* dib) { MakeGreyDib(dib, 2, 2, {100, 104, 104, 100}, "chk"); }

// The lags are divided by r[0][0] = 4, so -2 prints as -0.500, 1 as 0.250 and the centre as 1.000.
// These rows depend on the picture alone, not on the model or the quantizer.
const std::string kCheckerStatistics =
    "  Variance of original image        :    4.0 \r\n"
    "  Normalized Autocorrelation matrix:\r\n"
    "     | 0.000  0.000  0.000  0.000  0.000 |\r\n"
    "     | 0.000  0.250  -0.500  0.250  0.000 |\r\n"
    "     | 0.000  -0.500  1.000  -0.500  0.000 |\r\n"
    "     | 0.000  0.250  -0.500  0.250  0.000 |\r\n"
    "     | 0.000  0.000  0.000  0.000  0.000 |\r\n"
    "\r\n";

// SetUp keeps a test from starting with the channel seed an earlier one left behind, and TearDown
// also drops a fixed clock, so neither reaches tests of other fixtures. gtest builds a new fixture
// for each test, so decoded_ and error_ start fresh there, but several runs inside one test
// overwrite them.
class DpcmCore : public ::testing::Test {
protected:
    void SetUp() override { SbcResetChannelSeedForTesting(); }
    void TearDown() override {
        ostrel::crt::SetTimeForTesting(std::nullopt);
        SbcResetChannelSeedForTesting();
    }
    CDib decoded_, error_;
};

TEST(DpcmLevels, FollowTheBitCountAndTheLevelsButton) {
    // Button 0 stands for 2^b - 1 levels and button 1 for 2^b, so 3 bits give 7 or 8. One bit is
    // the exception: 2^1 - 1 = 1 level could carry no information, so both buttons give 2.
    const struct {
        int bits, button, levels;
    } cases[] = {{1, 0, 2}, {1, 1, 2}, {2, 0, 3}, {2, 1, 4}, {3, 0, 7}, {3, 1, 8},
                 {4, 0, 15}, {5, 1, 32}, {6, 0, 63}, {6, 1, 64}};
    for (const auto& c : cases) EXPECT_EQ(DpcmLevelCount(c.bits, c.button), c.levels) << c.bits << " " << c.button;
}

TEST_F(DpcmCore, CheckerboardReportIsExact) {
    CDib start;
    MakeChecker(&start);
    MessageRecorder messages;
    // The mean-free samples are -2 2 / 2 -2, and model 1 predicts from the left neighbour alone.
    // The first prediction is 0, so the error -2 goes to -3.177 and decodes to 102 - 3.177 =
    // 98.82. The next prediction is -0.5 * -3.177 = 1.588; the error 0.412 goes to 0.727, and 102
    // + 1.588 + 0.727 = 104.32. The second row starts from prediction 0 again and mirrors the
    // first around 102.
    const auto run = DpcmApply(Settings(1, 2, 4), start, Tables(), &decoded_, &error_);
    ASSERT_EQ(run.status, ostrel::RunStatus::Done);
    EXPECT_TRUE(messages.Empty()) << messages.Last();
    // Coding by hand with levels +-0.727 and +-3.177 (the file's times
    // sqrt 3): decoded 98.82 104.32 / 105.18 99.68, MSE 0.742.
    EXPECT_EQ(run.report, kCheckerStatistics +
                              "  Optimal Prediction Coefficients:\r\n"
                              "      0.000     0.000     0.000\r\n"
                              "     -0.500       x \r\n"
                              "\r\n"
                              "  Variance of prediction error\t:    3.0\r\n"
                              "  Prediction gain\t\t:    1.3\r\n"
                              "\r\n"
                              "DPCM CODING RESULTS:\r\n"
                              "   Coded bitrate\t\t: 2.0 (bpp)\r\n"
                              "   Est. entropy-coded bitrate\t: 1.7 (bpp)\r\n"
                              "   Mean square error\t\t: 0.7 \r\n"
                              "   Signal-to-noise ratio\t: 7.3 (dB)\r\n"
                              "   PSNR\t\t\t: 49.4 (dB)\r\n");
    // The grey picture drops the fraction instead of rounding: 98.82 becomes 98 and 99.68 becomes
    // 99.
    EXPECT_EQ(GreyValues(decoded_), (std::vector<int>{98, 104, 105, 99}));
    // The summary gives the rates to two decimals, so the entropy rate reads 1.73 here and 1.7 in
    // the report. The ratios follow from the hand calculation: 10 log10(4 / 0.742) = 7.3 and 10
    // log10(255^2 / 0.742) = 49.4.
    EXPECT_EQ(run.Result(1).information,
              "DPCM ENCODED chk image\r\n   Bitrate\t\t\t\t: 2\r\n   Number of Levels\t\t: 4\r\n"
              "   No Channel Errors Simulated\r\n"
              "\r\n   Coded Bitrate\t\t\t:   2.00 (bpp)\r\n   Est. entropy-coded Bitrate\t:   1.73 (bpp)\r\n"
              "   Mean Square Error\t\t:    0.7\r\n   Signal-to-Noise Ratio\t\t:    7.3 (dB)\r\n"
              "   PSNR\t\t\t\t:   49.4 (dB)");
    // The prediction error picture carries only the settings; the rate and distortion figures go
    // with the decoded picture.
    EXPECT_EQ(run.Result(2).information,
              "DPCM PREDICTION ERROR of the chk image\r\n   Bitrate\t\t\t\t: 2\r\n   Number of Levels\t\t: 4\r\n"
              "   No Channel Errors Simulated\r\n");
    EXPECT_EQ(decoded_.name, "DPCM_chk_2_4_No");
    EXPECT_EQ(decoded_.title, "DPCM(chk) Bitr:2 Levels:4 Errors:No");
    EXPECT_EQ(error_.name, "DPCM_chk_pred");
    EXPECT_EQ(error_.title, "DPCM: PRED.ERROR(chk) Bitr:2 Levels:4 Errors:No");
}

TEST_F(DpcmCore, ModelFourPrintsAllCoefficientsAndModelsAreClamped) {
    CDib start;
    std::vector<int> values;
    // The modulus keeps the values within 20..219, so they fit a grey byte, and the row term k / 8
    // shifts each row against the one above.
    for (int k = 0; k < 64; ++k) values.push_back((k * 37 + (k / 8) * 11) % 200 + 20);
    MakeGreyDib(&start, 8, 8, values, "p");
    // Runs one model and returns its coefficients in the order NW, N, NE, W. The recorder lives
    // for a single run, so a recorded message belongs to the model being tried.
    const auto coefficientLines = [&](int model) {
        MessageRecorder messages;
        const auto run = DpcmApply(Settings(model, 3, 8), start, Tables(), &decoded_, &error_);
        EXPECT_EQ(run.status, ostrel::RunStatus::Done);
        EXPECT_TRUE(messages.Empty()) << messages.Last();  // no "Unknown prediction model"
        const auto& c = run.figures.coef;
        return std::vector<float>{c[0], c[1], c[2], c[3]};
    };
    const auto four = coefficientLines(4);
    for (float c : four) EXPECT_NE(c, 0.0f);
    // Model 9 must behave as model 4, and model 0 as model 1. Exact float comparison is fine here,
    // since both runs do the same arithmetic on the same picture.
    EXPECT_EQ(coefficientLines(9), four);
    const auto one = coefficientLines(1);
    EXPECT_EQ(coefficientLines(0), one);
    // Model 1 uses the left neighbour only, so the three coefficients of the row above stay
    // exactly zero.
    EXPECT_EQ(one[0], 0.0f);
    EXPECT_EQ(one[1], 0.0f);
    EXPECT_EQ(one[2], 0.0f);
}

TEST_F(DpcmCore, ReadsTheFileOfItsLevelCountAndCodesAtTheBitCount) {
    // Each run gets a tables folder holding only the file it must read;
    // the entropy line is the file's, whatever the picture.
    CDib pictures[2];
    MakeChecker(&pictures[0]);
    std::vector<int> ramp;
    for (int k = 0; k < 30; ++k) ramp.push_back(k * 7 + (k % 3) * 20);
    MakeGreyDib(&pictures[1], 5, 6, ramp, "ramp");
    // The rate follows the bit count and not the level count: 3 levels still cost 2 bits, although
    // log2(3) is only about 1.58, and 63 levels cost 6.
    const struct {
        int bits, levels;
        const char* file;
    } cases[] = {{1, 2, "mlqpw_gg100_0002.sqt"}, {2, 3, "mlqpw_gg100_0003.sqt"}, {3, 8, "mlqpw_gg100_0008.sqt"},
                 {6, 63, "mlqpw_gg100_0063.sqt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ostrel::test::TempDir dir;
        std::filesystem::copy_file(Tables() + c.file, dir.File(c.file));
        // The expected entropy comes from the full tables folder, so no copy of the number is kept
        // here. The Quant is allocated by ReadQuant and has to be freed, which is why the line is
        // formatted first.
        Quant* q = nullptr;
        ASSERT_EQ(ReadQuant(&q, Tables(), "mlqpw", "gg100", c.levels), 0);
        const std::string entropyLine = FormatText("   Est. entropy-coded bitrate\t: %.1f (bpp)\r\n", q->entropy);
        FreeQuant(q);
        // The two pictures differ in size and content but share the quantizer file, so the same
        // entropy line must appear in both reports.
        for (const CDib& start : pictures) {
            MessageRecorder messages;
            const auto run = DpcmApply(Settings(3, c.bits, c.levels), start, dir.Path(), &decoded_, &error_);
            ASSERT_EQ(run.status, ostrel::RunStatus::Done) << messages.Last();
            EXPECT_EQ(run.figures.rate, static_cast<float>(c.bits));
            EXPECT_NE(run.report->find(FormatText("   Coded bitrate\t\t: %i.0 (bpp)\r\n", c.bits)), std::string::npos);
            EXPECT_NE(run.report->find(entropyLine), std::string::npos) << run.report.value_or("");
        }
    }
}

TEST_F(DpcmCore, NamesAndTitlesSpellTheSettings) {
    // The file name keeps only the digits after "0.", so 0.0005 becomes "0005" and 0.005 becomes
    // "005", while the title shows the whole number. A probability of zero is written "No" in
    // both.
    const struct {
        DpcmSettings settings;
        const char *name, *title, *errorTitle;
    } cases[] = {
        {Settings(3, 2, 4), "DPCM_pic_2_4_No", "DPCM(pic) Bitr:2 Levels:4 Errors:No",
         "DPCM: PRED.ERROR(pic) Bitr:2 Levels:4 Errors:No"},
        {Settings(1, 3, 7, 0.0005f), "DPCM_pic_3_7_0005", "DPCM(pic) Bitr:3 Levels:7 Errors:0.0005",
         "DPCM: PRED.ERROR(pic) Bitr:3 Levels:7 Errors:0.0005"},
        {Settings(4, 6, 64, 0.005f), "DPCM_pic_6_64_005", "DPCM(pic) Bitr:6 Levels:64 Errors:0.005",
         "DPCM: PRED.ERROR(pic) Bitr:6 Levels:64 Errors:0.005"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DpcmDecodedName("pic", c.settings), c.name);
        EXPECT_EQ(DpcmDecodedTitle("pic", c.settings), c.title);
        // The error picture's name holds no settings, so it is the same in all these cases; only
        // its title tells runs apart.
        EXPECT_EQ(DpcmErrorName("pic"), "DPCM_pic_pred");
        EXPECT_EQ(DpcmErrorTitle("pic", c.settings), c.errorTitle);
    }
    // The information text prints the probability with four decimals, so 0.001 reads 0.0010.
    EXPECT_EQ(DpcmErrorInformation("pic", Settings(3, 1, 2, 0.001f)),
              "DPCM PREDICTION ERROR of the pic image\r\n   Bitrate\t\t\t\t: 1\r\n   Number of Levels\t\t: 2\r\n"
              "   Channel Errors Probability\t: 0.0010\r\n");
}

TEST_F(DpcmCore, ChannelErrorsKeepTheRateAndChangeThePicture) {
    CDib start;
    std::vector<int> values;
    for (int k = 0; k < 100; ++k) values.push_back((k * 53) % 180 + 40);
    MakeGreyDib(&start, 10, 10, values, "n");
    const auto clean = DpcmApply(Settings(3, 2, 4), start, Tables(), &decoded_, &error_);
    // The clean picture is copied out now, because the noisy run writes into the same decoded_.
    const std::vector<int> cleanPicture = GreyValues(decoded_);
    // Errors are rare here: 100 samples of 2 bits at 0.005 give about one flip if each bit is hit
    // independently. Another error sequence could therefore leave the picture unchanged, so the
    // clock is fixed before the noisy run.
    ostrel::crt::SetTimeForTesting(1);
    const auto noisy = DpcmApply(Settings(3, 2, 4, 0.005f), start, Tables(), &decoded_, &error_);
    ASSERT_EQ(noisy.status, ostrel::RunStatus::Done);
    EXPECT_EQ(noisy.figures.rate, clean.figures.rate);
    EXPECT_NE(GreyValues(decoded_), cleanPicture);
    EXPECT_EQ(decoded_.name, "DPCM_n_2_4_005");
    EXPECT_NE(noisy.Result(1).information.find("   Channel Errors Probability\t: 0.0050\r\n"), std::string::npos);
}

TEST_F(DpcmCore, ConstantPictureIsUndefinedNotANumber) {
    CDib start;
    MakeGreyDib(&start, 3, 4, std::vector<int>(12, 90), "flat");
    MessageRecorder messages;
    // Model 4 has the largest set of normal equations, and on a flat picture its matrix is all
    // zeros. The coefficients must then come out as zero without the solver being heard.
    const auto run = DpcmApply(Settings(4, 2, 4), start, Tables(), &decoded_, &error_);
    ASSERT_EQ(run.status, ostrel::RunStatus::Done);
    EXPECT_TRUE(messages.Empty()) << messages.Last();  // no "Singular matrix in routine ludcmp"
    // Every lag is 0 and would be divided by a variance of 0, so each entry prints as a word
    // instead of a number.
    const std::string undefinedRow = "     | undefined  undefined  undefined  undefined  undefined |\r\n";
    EXPECT_EQ(run.report, "  Variance of original image        :    0.0 \r\n"
                          "  Normalized Autocorrelation matrix:\r\n" +
                              undefinedRow + undefinedRow + undefinedRow + undefinedRow + undefinedRow +
                              "\r\n"
                              "  Optimal Prediction Coefficients:\r\n"
                              "      0.000     0.000     0.000\r\n"
                              "      0.000       x \r\n"
                              "\r\n"
                              "  Variance of prediction error\t:    0.0\r\n"
                              "  Prediction gain\t\t: undefined\r\n"
                              "\r\n"
                              "DPCM CODING RESULTS:\r\n"
                              "   Coded bitrate\t\t: 2.0 (bpp)\r\n"
                              "   Est. entropy-coded bitrate\t: 1.7 (bpp)\r\n"
                              "   Mean square error\t\t: 0.0 \r\n"
                              "   Signal-to-noise ratio\t: Infinite (dB)\r\n"
                              "   PSNR\t\t\t: Infinite (dB)\r\n");
    // With zero error variance the quantizer's levels scale to zero, so each sample decodes to the
    // mean, 90. That makes the error exactly 0 and both ratios infinite, while the entropy rate is
    // still the file's 1.7.
    EXPECT_EQ(GreyValues(decoded_), std::vector<int>(12, 90));
    EXPECT_EQ(run.Result(1).information,
              "DPCM ENCODED flat image\r\n   Bitrate\t\t\t\t: 2\r\n   Number of Levels\t\t: 4\r\n"
              "   No Channel Errors Simulated\r\n"
              "\r\n   Coded Bitrate\t\t\t:   2.00 (bpp)\r\n   Est. entropy-coded Bitrate\t:   1.73 (bpp)\r\n"
              "   Mean Square Error\t\t:    0.0\r\n   Signal-to-Noise Ratio\t\t: Infinite (dB)\r\n"
              "   PSNR\t\t\t\t: Infinite (dB)");
}

TEST_F(DpcmCore, PredictionErrorPictureHasItsBorders) {
    CDib start;
    std::vector<int> values;
    for (int k = 0; k < 48; ++k) values.push_back((k * 29) % 150 + 50);
    MakeGreyDib(&start, 6, 8, values, "e");
    ASSERT_EQ(DpcmApply(Settings(3, 3, 8), start, Tables(), &decoded_, &error_).status, ostrel::RunStatus::Done);
    // The sizes are asserted first because the row-major indices below assume 6 rows of 8: the
    // bottom row is 40..47 and the right column 7, 15, up to 47.
    ASSERT_EQ(error_.GetHeight(), 6);
    ASSERT_EQ(error_.GetWidth(), 8);
    const std::vector<int> shown = GreyValues(error_);
    for (int c = 0; c < 8; ++c) EXPECT_EQ(shown[5 * 8 + c], 0) << c;  // bottom row
    for (int r = 0; r < 6; ++r) EXPECT_EQ(shown[r * 8 + 7], 0) << r;   // right column
    // The first sample's error is the sample minus the mean, the largest
    // error of this picture in magnitude or not: it lies away from 127.
    EXPECT_NE(shown[0], 127);
}

TEST_F(DpcmCore, RunsThatEndWithoutAResult) {
    CDib start;
    MakeChecker(&start);
    ostrel::test::TempDir emptyTables;
    // An empty message list does not mean silence; it marks the case where the text is checked for
    // the file name instead of word for word.
    const struct {
        std::string tables;
        std::vector<std::string> messages;
        ostrel::RunStatus status;
    } cases[] = {
        {"", {"Sorry: No Tables Directory Selected.\r\nPlease set the Tables Directory path!"},
         ostrel::RunStatus::NeedsFolder},
        {emptyTables.Path() + "/", {}, ostrel::RunStatus::Failed},
    };
    for (const auto& c : cases) {
        // The names act as markers: a run that ends early must leave both output pictures as it
        // found them.
        decoded_.name = "untouched";
        error_.name = "untouched";
        MessageRecorder messages;
        const auto run = DpcmApply(Settings(3, 2, 4), start, c.tables, &decoded_, &error_);
        EXPECT_EQ(run.status, c.status);
        EXPECT_FALSE(run.report.has_value());
        EXPECT_EQ(decoded_.name, "untouched");
        EXPECT_EQ(error_.name, "untouched");
        if (c.messages.empty()) {
            // The reader's one message names the file; nothing follows it.
            ASSERT_EQ(messages.Count(), 1u);
            EXPECT_NE(messages.Last().find("mlqpw_gg100_0004.sqt"), std::string::npos) << messages.Last();
        } else {
            EXPECT_EQ(messages.Texts(), c.messages);
        }
    }
}

}  // namespace
