// The module's Apply without a window: pictures, figures, report, names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "imaging/Dib.h"
#include "modules/still/pcm/PcmApply.h"
#include "modules/still/pcm/PcmCoder.h"
#include "modules/still/sbc/SbcChannel.h"
#include "platform/CRuntime.h"
#include "platform/MessageRecorder.h"
#include "tests/modules/pcm/PcmTestPictures.h"

namespace {

using ostrel::test::FloatImage;
using ostrel::test::GreyValues;
using ostrel::test::MakeGreyDib;

// The tests run the PCM module at two levels: PcmApply on whole pictures for report, names and
// figures, and PcmCode on float samples for exact quantizer, dither and refusal checks. Expected
// values are worked out by hand or by formulas written here. The test time and the channel's seed
// outlive a single run, so the fixture resets the seed before and after each test and clears the
// test time afterwards; otherwise a result could depend on which test ran first.
class PcmApplyTest : public ::testing::Test {
protected:
    void SetUp() override { SbcResetChannelSeedForTesting(); }
    void TearDown() override {
        ostrel::crt::SetTimeForTesting(std::nullopt);
        SbcResetChannelSeedForTesting();
    }
};

// The generator's rule written out here, to predict dither and bit flips.
struct Lcg {
    uint32_t state;
    // Unsigned arithmetic wraps modulo 2^32, which the rule needs. Bits 16 to 30 are returned, so
    // draws run from 0 to 32767; from state 1 the next state is 2745024, which gives 41.
    int Next() {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFF);
    }
};

TEST_F(PcmApplyTest, OneBitOnTheTwoByTwoFixture) {
    CDib start, result;
    MakeGreyDib(&start, 2, 2, {127, 128, 129, 255}, "fixture");
    ostrel::ModuleRun<PcmFigures> run;
    run = PcmApply(PcmSettings{}, start, &result);
    ASSERT_TRUE(run.Done());
    // 128 lies on the threshold and takes the lower cell.
    EXPECT_EQ(GreyValues(result), (std::vector<int>{64, 64, 192, 192}));
    EXPECT_EQ(run.report, ostrel::test::kFixtureReport);
    // The errors are 63, 64, 63 and 63, so the mean square error is 16003 / 4 = 4000.75. The
    // picture's variance is 3024.69, smaller than that error, which is why the signal-to-noise
    // ratio is negative.
    EXPECT_EQ(run.Result(1).information,
              "PCM ENCODED fixture image\r\n   Bitrate\t\t\t\t: 1\r\n   No Dithering applied\r\n"
              "   No Channel Errors Simulated\r\n\r\n   \r\n"
              "\r\n   Coded Bitrate\t\t\t:   1.00 (bpp)\r\n   Mean Square Error\t\t: 4000.8\r\n"
              "   Signal-to-Noise Ratio\t\t:   -1.2 (dB)\r\n   PSNR\t\t\t\t:   12.1 (dB)");
    EXPECT_EQ(run.Result(1).name, "PCM_fixture_1_No_No");
    EXPECT_EQ(run.Result(1).title, "PCM(fixture): Bitr:1 Dith:No Errors:No");
    EXPECT_EQ(result.name, run.Result(1).name);
    EXPECT_EQ(result.title, run.Result(1).title);
}

TEST_F(PcmApplyTest, ExactCodingPrintsInfinite) {
    CDib start, result;
    // With one bit the cell middles are 64 and 192, so these samples decode to themselves. The
    // error is zero and both ratios print as words, since they would otherwise divide by it.
    MakeGreyDib(&start, 2, 3, {64, 64, 192, 192, 64, 192}, "flat");
    ostrel::ModuleRun<PcmFigures> run;
    run = PcmApply(PcmSettings{}, start, &result);
    ASSERT_TRUE(run.Done());
    EXPECT_TRUE(run.figures.infinite);
    EXPECT_NE(run.report->find("   Mean square error\t\t: 0.0 \r\n"
                              "   Signal-to-noise ratio\t: Infinite (dB)\r\n"
                              "   PSNR\t\t\t: Infinite (dB)\r\n"),
              std::string::npos)
        << run.report.value_or("");
    EXPECT_TRUE(run.Result(1).information.ends_with(
        "\r\n   Coded Bitrate\t\t\t:   1.00 (bpp)\r\n   Mean Square Error\t\t:    0.0\r\n"
        "   Signal-to-Noise Ratio\t\t: Infinite (dB)\r\n   PSNR\t\t\t\t: Infinite (dB)"))
        << run.Result(1).information;
}

TEST_F(PcmApplyTest, EveryBitCountMapsThresholdsToTheLowerCell) {
    // All 256 grey values: value v lies in cell ceil(v / step) - 1 (0 for
    // v <= step), decoded at the cell's middle; the rate is exactly b.
    std::vector<float> ramp(256);
    for (int v = 0; v < 256; ++v) ramp[v] = static_cast<float>(v);
    for (int bits = 1; bits <= 7; ++bits) {
        SCOPED_TRACE(bits);
        const int step = 256 >> bits;
        // No cell decodes to -1, so a sample that PcmCode leaves unwritten fails the comparison.
        // FloatImage only points into the vector, so the coded values can be read from out
        // directly.
        std::vector<float> out(256, -1.0f);
        LumImage ref = FloatImage(ramp, 16, 16), coded = FloatImage(out, 16, 16);
        PcmFigures figures;
        PcmSettings settings;
        settings.bits = bits;
        ASSERT_TRUE(PcmCode(settings, ref, &coded, &figures));
        EXPECT_EQ(figures.levels, 1 << bits);
        EXPECT_EQ(figures.step, step);
        EXPECT_EQ(figures.rate, static_cast<float>(bits));
        for (int v = 0; v < 256; ++v) {
            // Integer division rounds up here. With 3 bits the step is 32: 32 stays in cell 0 and
            // gives 16, while 33 gives (33 + 31) / 32 - 1 = 1 and decodes to 48. Without the first
            // branch, v = 0 would land in cell -1.
            const int cell = v <= step ? 0 : (v + step - 1) / step - 1;
            ASSERT_EQ(out[v], static_cast<float>(cell * step + step / 2)) << v;
        }
    }
}

TEST_F(PcmApplyTest, DitherFollowsTheTimeSeededDraws) {
    // 2 bits (step 64), dither 1.5 steps: d = (u - 0.5) * 96 with the draws
    // of the generator seeded with the time in seconds.
    std::vector<float> samples(40);
    for (size_t k = 0; k < samples.size(); ++k) samples[k] = static_cast<float>((k * 53) % 256);
    ostrel::crt::SetTimeForTesting(777);
    Lcg lcg{777};
    std::vector<float> dither(samples.size());
    for (float& d : dither) {
        const float u = static_cast<float>(lcg.Next()) * (1.0f / 32767.0f);
        // The product is formed in double and then rounded to float. The samples are compared for
        // exact equality below, so the precision of each step matters.
        d = static_cast<float>((u - 0.5) * 1.5 * 64);
    }
    const auto level = [](float x) {
        // Dither can push a sample outside 0 to 255, so the end cells are open: anything up to 64
        // takes cell 0 and anything above 192 takes cell 3.
        const int cell = x <= 64 ? 0 : x > 192 ? 3 : static_cast<int>(std::ceil(x / 64)) - 1;
        return static_cast<float>(cell * 64 + 32);
    };
    // One predicted pattern serves both passes because the time stands still and each PcmCode call
    // starts its draws from it again.
    for (int subtract : {0, 1}) {
        SCOPED_TRACE(subtract);
        std::vector<float> out(samples.size());
        LumImage ref = FloatImage(samples, 5, 8), coded = FloatImage(out, 5, 8);
        PcmSettings settings{2, 1.5f, 0.0f, subtract};
        PcmFigures figures;
        ASSERT_TRUE(PcmCode(settings, ref, &coded, &figures));
        for (size_t k = 0; k < samples.size(); ++k) {
            const float q = level(samples[k] + dither[k]);
            // Subtracting can leave the byte range, hence the clamp: a sample of 255 with dither
            // -48 becomes 207, decodes to 224, and would come back as 272.
            const float expected = subtract ? std::min(255.0f, std::max(0.0f, q - dither[k])) : q;
            ASSERT_EQ(out[k], expected) << k;
        }
    }
    // Runs within one second share the pattern; the next second changes it.
    std::vector<float> first(samples.size()), again(samples.size()), later(samples.size());
    LumImage ref = FloatImage(samples, 5, 8);
    for (auto* out : {&first, &again, &later}) {
        if (out == &later) ostrel::crt::SetTimeForTesting(778);
        LumImage coded = FloatImage(*out, 5, 8);
        PcmFigures figures;
        // Subtraction is on, so the pattern itself shows in the output. Two patterns differ there
        // even where they pick the same cells.
        ASSERT_TRUE(PcmCode(PcmSettings{2, 1.0f, 0.0f, 1}, ref, &coded, &figures));
    }
    EXPECT_EQ(first, again);
    EXPECT_NE(first, later);
}

TEST_F(PcmApplyTest, ChannelErrorsFlipTheDrawnBitsAndKeepTheRate) {
    // The channel's first use seeds with the time (1): draws 41, 18467, ...
    // With p = 0.005 only the first (below 163.8) flips: the high bit of the
    // first pixel's 2-bit index.
    ostrel::crt::SetTimeForTesting(1);
    CDib start, result;
    MakeGreyDib(&start, 2, 2, {10, 100, 150, 250}, "ch");
    ostrel::ModuleRun<PcmFigures> run;
    run = PcmApply(PcmSettings{2, 0.0f, 0.005f, 0}, start, &result);
    ASSERT_TRUE(run.Done());
    // With step 64 the indices are 0, 1, 2, 3, decoding to 32, 96, 160, 224. Flipping the high bit
    // turns the first index into 2, so 10 comes back as 160. That error of 150 supplies 22500 of
    // the 23292 total, and 23292 / 4 is the reported 5823.0.
    EXPECT_EQ(GreyValues(result), (std::vector<int>{160, 96, 160, 224}));
    EXPECT_EQ(run.figures.rate, 2.0f);
    EXPECT_NE(run.report->find("   Coded bitrate \t\t: 2.0 (bpp)\r\n   Mean square error\t\t: 5823.0 \r\n"
                              "   Signal-to-noise ratio\t: 1.1 (dB)\r\n   PSNR\t\t\t: 10.5 (dB)\r\n"),
              std::string::npos)
        << run.report.value_or("");
    // The probability stands without its leading zero and point in the name, but in full in the
    // title.
    EXPECT_EQ(run.Result(1).name, "PCM_ch_2_No_005");
    EXPECT_EQ(run.Result(1).title, "PCM(ch): Bitr:2 Dith:No Errors:0.005");
}

TEST_F(PcmApplyTest, BadInputIsRefused) {
    ostrel::platform::MessageRecorder messages;
    CDib start, result, empty;
    MakeGreyDib(&start, 1, 2, {1, 2}, "bad");
    ostrel::ModuleRun<PcmFigures> run;
    // The values lie just outside 1 to 7 on both sides and well beyond it. Each must give exactly
    // one message, four in all, and leave the result without a picture.
    for (int bits : {0, 8, -3, 40}) {
        EXPECT_FALSE(PcmApply(PcmSettings{bits, 0.0f, 0.0f, 0}, start, &result).Done()) << bits;
        EXPECT_FALSE(result.IsValid());
    }
    EXPECT_EQ(messages.Count(), 4u);
    EXPECT_EQ(messages.Last(), "PCM: Bitrate must be 1 to 7 bits (not 40)");
    // The default settings are valid, so only the empty start picture can cause this refusal.
    EXPECT_FALSE(PcmApply(PcmSettings{}, empty, &result).Done());
    EXPECT_EQ(messages.Last(), "PCM: the start image holds no picture");

    // The float chain refuses pictures that do not match.
    std::vector<float> a(4, 1.0f), b(6, 0.0f);
    LumImage ref = FloatImage(a, 2, 2), coded = FloatImage(b, 2, 3);
    PcmFigures figures;
    EXPECT_FALSE(PcmCode(PcmSettings{}, ref, &coded, &figures));
}

}  // namespace
