// The wavelet technique: its filters, levels, geometry and refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "modules/analysis/watermark/ProductHash.h"
#include "modules/analysis/watermark/WatermarkKey.h"
#include "modules/analysis/watermark/WaveletFilters.h"
#include "modules/analysis/watermark/WaveletWatermark.h"
#include "tests/modules/watermark/WatermarkTestPictures.h"

namespace {

using watermark_test::Textured;

// Checks the wavelet technique from its parts up to whole calls: the filter taps and their
// rescaling, one bordered copy, one transform level, then embedding, detection and recovery on
// textured hosts. The prepared filters are shared between technique objects, and both
// PrepareWaveletFilters and the constructor reach that shared state. Whole calls report through
// their result and through status, so the tests look at both. Decompose fills the levels that
// MakeWatermarkSequence is tested on, while Embed has to leave levels[0] empty when it returns.
float Sum(const WaveletTapArray& taps) { return std::accumulate(taps.begin(), taps.end(), 0.0f); }

TEST(WaveletFilters, StoredTapsAndTheirRelations) {
    const WaveletFilters& f = StoredWaveletFilters();
    const WaveletTapArray p = {-0.0010773f, 0.0047773f, 0.00055384f, -0.031582f, 0.027523f, 0.097502f,
                               -0.12977f,   -0.22626f,  0.31525f,    0.75113f,   0.49462f,  0.11154f};
    EXPECT_EQ(f.analysisLow, p);
    // The other three filters are the low-pass taps reversed, sign-alternated or both. For k = 0,
    // analysisHigh is -p[11] = -0.11154, and for k = 1 it is +p[10] = 0.49462. Reordering and
    // negating do not round, so the comparison can be exact.
    for (int k = 0; k < 12; ++k) {
        EXPECT_EQ(f.analysisHigh[k], (k % 2 ? 1.0f : -1.0f) * p[11 - k]);
        EXPECT_EQ(f.synthesisLow[k], p[11 - k]);
        EXPECT_EQ(f.synthesisHigh[k], (k % 2 ? -1.0f : 1.0f) * p[k]);
    }
    // The taps are rounded decimals that add up to about 1.414207, hence a tolerance instead of
    // equality.
    EXPECT_NEAR(Sum(f.analysisLow), std::sqrt(2.0f), 1e-4);
    EXPECT_EQ(f.lowLength, 12);
    EXPECT_EQ(f.highLength, 12);
    EXPECT_EQ(f.lowAnchor, 0);
    EXPECT_EQ(f.highAnchor, 0);
}

TEST(WaveletFilters, RescaledOnceForTheWholeRun) {
    PrepareWaveletFilters();
    // A copy by value, so the comparisons at the end are against a snapshot and not against the
    // shared filters themselves.
    const WaveletFilters once = WaveletWatermarkFilters();
    // Rescaling divides the analysis taps by the square root of two and multiplies the synthesis
    // taps by it, which turns sums of 1.4142 into 1 and 2. A second rescaling would give about
    // 0.707 and 2.83.
    EXPECT_NEAR(Sum(once.analysisLow), 1.0f, 1e-4);
    EXPECT_NEAR(Sum(once.synthesisLow), 2.0f, 1e-4);
    EXPECT_EQ(once.analysisLow[9], 0.75113f / 1.41421354f);
    EXPECT_EQ(once.synthesisHigh[0], -0.0010773f * 1.41421354f);
    PrepareWaveletFilters();
    CWaveletWatermark another(0.5f);  // a technique triggers the preparation too
    EXPECT_EQ(WaveletWatermarkFilters().analysisLow, once.analysisLow);
    EXPECT_EQ(WaveletWatermarkFilters().synthesisLow, once.synthesisLow);
}

TEST(WaveletWatermark, PeriodicBorderRepeatsThePictureAround) {
    FloatMatrix source(4, 3);
    for (int i = 0; i < 12; ++i) source.SetAt(i, static_cast<float>(i));
    // Two extra columns on the left and one on the right, one extra row above and two below. The
    // uneven margins expose a mix-up of sides or of the last two arguments.
    FloatMatrix target(4 + 2 + 1, 3 + 1 + 2);
    const float* origin = PeriodicBorder(source, target, 2, 1);
    EXPECT_EQ(*origin, 0.0f);
    // Adding the size before the remainder keeps the index from going negative: target (0, 0) must
    // hold source (2, 2).
    for (int r = 0; r < target.Height(); ++r)
        for (int c = 0; c < target.Width(); ++c)
            EXPECT_EQ(target.Get(r, c), source.Get((r - 1 + 3) % 3, (c - 2 + 4) % 4)) << r << "," << c;
}

TEST(WaveletWatermark, ForwardThenInverseLevelGivesTheInputBack) {
    CWaveletWatermark technique(0.0f);
    // All sides are even, as halving needs, but 30x26 gives bands of 15x13, so odd band sides are
    // covered too.
    for (auto [width, height] : {std::pair{64, 48}, std::pair{40, 56}, std::pair{30, 26}, std::pair{128, 96}}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        const ByteMatrix bytes = Textured(width, height);
        FloatMatrix input(width, height);
        for (int i = 0; i < width * height; ++i) input.SetAt(i, static_cast<float>(bytes.GetAt(i)));
        const auto bands = technique.ForwardLevel(input);
        ASSERT_NE(bands, nullptr);
        EXPECT_EQ(bands->approx.Width(), width / 2);
        EXPECT_EQ(bands->detailXY.Height(), height / 2);
        const auto rebuilt = technique.InverseLevel(*bands);
        ASSERT_TRUE(rebuilt.has_value());
        ASSERT_EQ(rebuilt->Width(), width);
        ASSERT_EQ(rebuilt->Height(), height);
        // The inverse undoes the forward scaling, but rounded taps and float sums leave a small
        // error, hence 0.01.
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c) ASSERT_NEAR(rebuilt->Get(r, c), input.Get(r, c), 0.01) << r << "," << c;
    }
}

TEST(WaveletWatermark, StrengthIsClippedToPlusMinusTwo) {
    // The expected values are the product of the arguments held to [-2, 2]: 5 becomes 2, -10
    // becomes -2, 1 stays, and 4 times 0.5 lands exactly on the limit.
    EXPECT_EQ(CWaveletWatermark::Strength(10.0f, 0.5f), 2.0f);
    EXPECT_EQ(CWaveletWatermark::Strength(10.0f, -1.0f), -2.0f);
    EXPECT_EQ(CWaveletWatermark::Strength(4.0f, 0.25f), 1.0f);
    EXPECT_EQ(CWaveletWatermark::Strength(4.0f, 0.5f), 2.0f);
}

TEST(WaveletWatermark, StrengthZeroMovesNoPixelMoreThanOneLevel) {
    const CProductHash hash;
    const ByteMatrix host = Textured(96, 96);
    CWaveletWatermark technique(0.0f);
    auto key = MakeWaveletKey(hash, 96, 96, 1, 2, 3);
    const ByteMatrix marked = technique.Embed(host, nullptr, key.get());
    ASSERT_EQ(marked.Width(), 96);
    ASSERT_EQ(marked.Height(), 96);
    // Even at strength zero the picture goes through floats and back to whole pixel levels, so a
    // difference of one level is tolerated.
    for (int i = 0; i < 96 * 96; ++i) ASSERT_LE(std::abs(marked.GetAt(i) - host.GetAt(i)), 1) << i;
    EXPECT_EQ(technique.levels[0], nullptr);  // released again
}

TEST(WaveletWatermark, OddSizesArePaddedAndCutBack) {
    const CProductHash hash;
    // Two odd squares and one even size; the even one proves that the odd flags stay false when no
    // padding is needed.
    for (auto [width, height] : {std::pair{255, 255}, std::pair{87, 87}, std::pair{88, 120}}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        const ByteMatrix host = Textured(width, height);
        CWaveletWatermark technique(0.1f);
        auto key = MakeWaveletKey(hash, width, height, 1, 2, 3);
        const ByteMatrix marked = technique.Embed(host, nullptr, key.get());
        EXPECT_EQ(marked.Width(), width);
        EXPECT_EQ(marked.Height(), height);
        EXPECT_EQ(technique.oddWidth, width % 2 == 1);
        EXPECT_EQ(technique.oddHeight, height % 2 == 1);
        EXPECT_EQ(technique.status, 0);
    }
    // An odd side is rounded up before halving: 255 becomes 256, then 128. The grid is three half
    // widths wide and one half height high, so 128x95 gives 192x48.
    EXPECT_EQ(WaveletKeyGrid(255, 255).width, 3 * 128);
    EXPECT_EQ(WaveletKeyGrid(255, 255).height, 128);
    EXPECT_EQ(WaveletKeyGrid(128, 95).width, 3 * 64);
    EXPECT_EQ(WaveletKeyGrid(128, 95).height, 48);
}

TEST(WaveletWatermark, SmallHostsAreRefusedByEmbedAndDetect) {
    const CProductHash hash;
    // 86x86 is refused while the padding test accepts 87x87, which pins the limit for squares.
    // 200x85 shows that a large width does not make up for a small height.
    for (auto [width, height] : {std::pair{1, 1}, std::pair{10, 10}, std::pair{86, 86}, std::pair{200, 85}}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        const ByteMatrix host = Textured(width, height);
        auto key = MakeWaveletKey(hash, width, height, 1, 2, 3);
        CWaveletWatermark embedder(0.1f);
        EXPECT_TRUE(IsRefusedResult(embedder.Embed(host, nullptr, key.get())));
        EXPECT_EQ(embedder.status, kWatermarkRefused);
        // A fresh object, so the refused status must come from Detect and cannot be left over from
        // Embed.
        CWaveletWatermark detector(0.0f);
        EXPECT_FALSE(detector.Detect(host, key.get()));
        EXPECT_EQ(detector.status, kWatermarkRefused);
    }
}

TEST(WaveletWatermark, RecoverGivesTheOnePixelZero) {
    const CProductHash hash;
    const ByteMatrix host = Textured(96, 96);
    auto key = MakeWaveletKey(hash, 96, 96, 1, 2, 3);
    CWaveletWatermark technique(0.1f);
    // The host has a size that Embed accepts above, so this refusal does not come from the size
    // limit.
    const ByteMatrix recovered = technique.Recover(host, key.get());
    EXPECT_TRUE(IsRefusedResult(recovered));
    EXPECT_EQ(recovered.GetAt(0), 0);
}

TEST(WaveletWatermark, SequenceHasHalfItsEntriesNegative) {
    const CProductHash hash;
    const ByteMatrix host = Textured(96, 90);
    CWaveletWatermark technique(0.1f);
    ASSERT_TRUE(technique.Decompose(host));
    auto key = MakeWaveletKey(hash, 96, 90, 4, 5, 6);
    const FloatMatrix w = technique.MakeWatermarkSequence(key.get());
    // Half of 96 by half of 90, so n is 2160 and the sequence has 6480 entries in one row.
    const int n = 48 * 45;
    ASSERT_EQ(w.Width(), 3 * n);
    ASSERT_EQ(w.Height(), 1);
    int negative = 0;
    for (int i = 0; i < 3 * n; ++i) {
        ASSERT_TRUE(w.Data()[i] == 1.0f || w.Data()[i] == -1.0f);
        negative += w.Data()[i] < 0;
    }
    // An exact count, 3240 of 6480: independently drawn signs would only come near half, so the
    // sequence has to be balanced on purpose.
    EXPECT_EQ(negative, 3 * n / 2);
    // Decompose was called directly here, without Embed around it to empty the levels, so the test
    // releases them itself.
    technique.ReleaseLevels();
}

}  // namespace
