/*
 * Adds noise to small grey pictures and compares the result with levels worked out in the test.
 * Start pictures come from a formula in row and column, and results are read back pixel by pixel
 * or compared as whole bitmaps. The seed is fixed, so equal settings must give equal pictures, and
 * a test can rebuild the noise by calling the same library routine with a fresh copy of kNoiseSeed
 * and the same extent. Noisy values are truncated to whole levels, and those outside 0..255 are
 * first folded back linearly. A MessageRecorder is alive during the runs, so unexpected messages
 * are noticed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/Dib.h"
#include "modules/analysis/matrix/NumberParsing.h"
#include "modules/analysis/noise/NoiseApply.h"
#include "platform/MessageRecorder.h"
#include "primitives/OstrelVek.h"
#include "primitives/VekResultNames.h"
#include "tests/modules/noise/NoiseTestPictures.h"
#include "tests/support/BmpFixture.h"
#include "tests/support/TestSupport.h"

using ostrel::platform::MessageRecorder;
using ostrel::test::GreyPicture;

namespace {

// Takes row before column. Unequal channels fail the test but a level is still returned, since
// ASSERT cannot be used in a function that returns int.
int Grey(const CDib& dib, int r, int c) {
    const BgrPixel p = dib.GetPixelColor(r, c);
    EXPECT_TRUE(p.blue == p.green && p.green == p.red);
    return p.blue;
}

// The sizes are compared first, so memcmp never reads past the shorter bitmap.
bool SameBits(const CDib& a, const CDib& b) {
    return a.GetBitsSize() == b.GetBitsSize() && std::memcmp(a.GetBits(), b.GetBits(), a.GetBitsSize()) == 0;
}

}  // namespace

// Noise between -1 and 1 can only keep a level or lower it by one, because the sum is truncated:
// 20 + 0.7 = 20.7 gives 20, and 20 - 0.3 = 19.7 gives 19.
TEST(NoiseApply, OpeningSettingsMoveAPictureIn1To254ByZeroOrMinusOne) {
    const NoiseSettings opening;
    EXPECT_EQ(opening.kind, kNoiseUniform);
    EXPECT_EQ(opening.low, -1.0f);
    EXPECT_EQ(opening.high, 1.0f);
    EXPECT_EQ(opening.mean, 0.0f);
    EXPECT_EQ(opening.stdDev, 1.0f);

    CDib start, result;
    // The remainder is 0..253, so the levels are 1..254 and adding -1..1 stays within 0..255. No
    // pixel is folded, which would blur the 0 or -1 rule.
    GreyPicture(start, 32, 16, [](int r, int c) { return 1 + (r * 32 + c) % 254; });
    MessageRecorder recorder;
    const NoiseRun run = NoiseApply(opening, start, &result);
    ASSERT_TRUE(run.Done());
    EXPECT_TRUE(recorder.Empty()) << recorder.Last();
    EXPECT_FALSE(run.report.has_value()) << "the report box stays as it is";
    EXPECT_TRUE(run.Result(1).shown);
    EXPECT_FALSE(run.Result(2).shown);
    EXPECT_FALSE(run.Result(3).shown);
    EXPECT_EQ(run.Result(1).title, "Noised image");
    EXPECT_EQ(run.Result(1).information, "");
    EXPECT_EQ(result.title, "Noised image");
    EXPECT_EQ(result.name, "grey");
    int lowered = 0;
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 32; ++c) {
            const int d = Grey(result, r, c) - Grey(start, r, c);
            ASSERT_TRUE(d == 0 || d == -1) << r << "," << c << ": " << d;
            lowered += d == -1;
        }
    // Of 512 pixels about 256 should be lowered. The limits lie 106 to either side, over nine
    // standard deviations (about 11.3), so they catch one-sided noise without depending on the
    // exact draws.
    EXPECT_GT(lowered, 150);
    EXPECT_LT(lowered, 362) << "about half the pixels draw negative noise";
}

// This picture includes levels 0 and 255, which noise can push out of range. Such pixels are
// mapped with the minimum and maximum of the whole picture, while the others are just truncated.
TEST(NoiseApply, OutOfRangeValuesAreFoldedWithTheWholePicturesMinAndMax) {
    CDib start, result;
    GreyPicture(start, 64, 8, [](int r, int c) { return (r * 64 + c) % 256; });
    MessageRecorder recorder;
    ASSERT_TRUE(AddUniformNoise(start, -1.0f, 1.0f, &result).Done());

    // The noisy floats as the library gives them for the module's seed.
    std::vector<float> noisy(64 * 8);
    for (int i = 0; i < 64 * 8; ++i) noisy[i] = static_cast<float>(i % 256);
    uint32_t seed = kNoiseSeed;
    // The step is in bytes: 64 floats of 4 bytes make 256 per row. The seed is passed by pointer,
    // so a local copy is used.
    ASSERT_EQ(vekiAddRandUniform_Direct_32f_C1IR(noisy.data(), 64 * 4, VekExtent{64, 8}, -1.0f, 1.0f, &seed), vekOk);
    float min = noisy[0], max = noisy[0];
    for (float v : noisy) min = std::min(min, v), max = std::max(max, v);
    // Both ends must really be exceeded, or the fold below would not be tested.
    ASSERT_LT(min, 0.0f);
    ASSERT_GT(max, 255.0f);
    const float scale = 255.0f / (max - min);
    int folded = 0;
    for (int i = 0; i < 64 * 8; ++i) {
        float v = noisy[i];
        if (v < 0 || v > 255) {
            // Maps max to 255 and min to 0. With min -0.5 and max 255.5 the scale is 255/256, so
            // 255.2 becomes about 254.7 and is stored as 254, and -0.5 becomes 0.
            v = (v - max) * scale + 255.0f;
            ++folded;
        }
        ASSERT_EQ(Grey(result, i / 64, i % 64), static_cast<int>(v)) << i;
    }
    EXPECT_GT(folded, 0);
    // The 512 pixels hold each level twice, so just four are at 0 or 255. Levels 1 and 254 can
    // reach the limits but not pass them.
    EXPECT_LT(folded, 8) << "only pixels near 0 or 255 leave the range";
}

TEST(NoiseApply, EqualSettingsGiveEqualPicturesAndTheKindPicksTheLibraryRoutine) {
    CDib start;
    // Levels run from 40 to 86, far enough from 0 and 255 that both kinds of noise used here stay
    // in range and truncation alone decides the result.
    GreyPicture(start, 20, 10, [](int r, int c) { return 40 + 3 * r + c; });
    MessageRecorder recorder;
    CDib first, second, gaussian, gaussianDirect;
    NoiseSettings s;
    s.low = -20;
    s.high = 5;
    ASSERT_TRUE(NoiseApply(s, start, &first).Done());
    // Repeats the run with the same settings; the bits match only if the seed starts afresh for
    // each run.
    ASSERT_TRUE(NoiseApply(s, start, &second).Done());
    EXPECT_TRUE(SameBits(first, second));

    s.kind = kNoiseGaussian;
    s.mean = 2;
    s.stdDev = 4;
    const NoiseRun run = NoiseApply(s, start, &gaussian);
    ASSERT_TRUE(run.Done());
    // The trailing space belongs to the title and tells the Gaussian result from the uniform one.
    EXPECT_EQ(run.Result(1).title, "Noised image ");
    EXPECT_EQ(gaussian.title, "Noised image ");
    // Calling the routine directly also shows that mean and stdDev are passed on in the right
    // order.
    ASSERT_TRUE(AddGaussianNoise(start, 2, 4, &gaussianDirect).Done());
    EXPECT_TRUE(SameBits(gaussian, gaussianDirect));
    EXPECT_FALSE(SameBits(gaussian, first));

    // The Gaussian pixels are the library's values truncated.
    std::vector<float> noisy(200);
    // Rebuilds the start picture from a running index: i = 25 is row 1, column 5, so 40 + 3 + 5 =
    // 48.
    for (int i = 0; i < 200; ++i) noisy[i] = static_cast<float>(40 + 3 * (i / 20) + i % 20);
    uint32_t seed = kNoiseSeed;
    vekiAddRandGauss_Direct_32f_C1IR(noisy.data(), 80, VekExtent{20, 10}, 2, 4, &seed);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(Grey(gaussian, i / 20, i % 20), static_cast<int>(noisy[i])) << i;
    EXPECT_TRUE(recorder.Empty());
}

// A picture without bits makes the library refuse with a null pointer status. The result is given
// pixels and a title beforehand, so that any change to it would show.
TEST(NoiseApply, ALibraryRefusalIsReportedAndShowsNoWindow) {
    CDib empty, result;
    GreyPicture(result, 2, 2, [](int, int) { return 9; });
    result.title = "before";
    for (int kind : {kNoiseUniform, kNoiseGaussian}) {
        // Created anew for each kind, so the count of one starts from zero.
        MessageRecorder recorder;
        NoiseSettings s;
        s.kind = kind;
        const NoiseRun run = NoiseApply(s, empty, &result);
        EXPECT_EQ(run.status, ostrel::RunStatus::Failed);
        EXPECT_FALSE(run.Result(1).shown);
        EXPECT_EQ(result.title, "before") << "result picture 1 is left alone";
        ASSERT_EQ(recorder.Count(), 1u);
        EXPECT_EQ(recorder.Last(), kind == kNoiseUniform
                                       ? "AddUniformNoise - vekiAddRandUniform_Direct_32f_C1IR returned "
                                         "vekErrNullPointer (-8); no noise was added."
                                       : "AddGaussianNoise - vekiAddRandGauss_Direct_32f_C1IR returned "
                                         "vekErrNullPointer (-8); no noise was added.");
    }
    EXPECT_STREQ(vekResultName(vekErrBadStep), "vekErrBadStep");
    // A status without a name gives a fixed text, so a message can still be put together.
    EXPECT_STREQ(vekResultName(12345), "an unknown status");
}

TEST(NoiseApply, PalettePicturesGiveTwentyFourBitResultsOfTheirSize) {
    // 1-, 4- and 8-bit starts (as documents keep them) are read by their
    // depth; the padded-row box names their rows.
    struct Case { int bits, width, height; const char* box; };
    // Rows are padded to 4 bytes. Five 8-bit pixels take 5 bytes, stored as 8; nine 4-bit pixels
    // take 36 bits, so 5 bytes, stored as 8; nine 1-bit pixels take 2 bytes, stored as 4.
    const Case cases[] = {
        {8, 5, 3, "For this image is the actual elements per line (5) different from the stored one (8)."},
        {4, 9, 4, "For this image is the actual elements per line (5) different from the stored one (8)."},
        {1, 9, 4, "For this image is the actual elements per line (2) different from the stored one (4)."},
    };
    ostrel::test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        ostrel::test::BmpSpec spec;
        spec.bitCount = c.bits;
        spec.width = c.width;
        spec.height = c.height;
        // Indices 0 and 1 exist at all three depths.
        for (int i = 0; i < c.width * c.height; ++i) spec.pixels.push_back(static_cast<uint32_t>(i % 2));
        ostrel::test::WriteBytes(dir.File("p.bmp"), ostrel::test::MakeBmp(spec));
        CDib start, result;
        ASSERT_GT(start.LoadDibFile(dir.File("p.bmp"), true), 0);
        MessageRecorder recorder;
        NoiseSettings s;
        s.low = 10;
        s.high = 11;
        ASSERT_TRUE(NoiseApply(s, start, &result).Done());
        EXPECT_EQ(recorder.Texts(), std::vector<std::string>{c.box});
        ASSERT_EQ(result.GetBitCount(), 24);
        ASSERT_EQ(result.GetWidth(), c.width);
        ASSERT_EQ(result.GetHeight(), c.height);
        // Entries 0 and 1 of the default grey ramp, plus 10..11; 255 + 10.x folds to just below 255.
        const int maxIndex = (1 << c.bits) - 1;
        for (int i = 0; i < c.width * c.height; ++i) {
            // Index 1 is level 1 at 8 bits, 17 at 4 bits and 255 at 1 bit.
            const int original = (i % 2) * 255 / maxIndex;
            const int v = Grey(result, i / c.width, i % c.width);
            if (original + 11 <= 255) {
                EXPECT_GE(v, original + 10) << i;
                EXPECT_LE(v, original + 11) << i;
            } else {
                // Reached only by the white pixels of the 1-bit picture. With min 10 and max 266
                // the scale is 255/256, so 265 becomes 255 - 0.996 = 254.004, stored as 254.
                EXPECT_GE(v, 254) << i;
            }
        }
    }
}

// Unreadable or empty text gives the field's own fallback, and "1e3" reads as 1, not 1000. The
// loop passes 12345, which is no field's fallback, so an opening text that failed to parse would
// show up.
TEST(NoiseSettings, PageTextsReadWithTheirFallbacks) {
    EXPECT_EQ(ReadNoiseField(kNoiseStdDev, "abc"), 1.0f);
    EXPECT_EQ(ReadNoiseField(kNoiseLow, ""), -1.0f);
    EXPECT_EQ(ReadNoiseField(kNoiseHigh, "1e3"), 1.0f);
    EXPECT_EQ(ReadNoiseField(kNoiseMean, "2.5"), 2.5f);
    // Every field opens with a text that reads as its fallback.
    for (const NoiseField& f : {kNoiseLow, kNoiseHigh, kNoiseMean, kNoiseStdDev})
        EXPECT_EQ(ParseFloat(f.initialText, 12345.0f), f.fallback) << f.initialText;
}
