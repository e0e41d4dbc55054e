// QMF subband trees: perfect reconstruction with the 2-tap filter, the
// subband tables of each tree, early ends, clamped split counts, refusals,
// and long filters on segments shorter than their half length.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "modules/still/sbc/SbcQmfTree.h"
#include "platform/MessageRecorder.h"
#include "tests/modules/sbc/SbcTestPictures.h"

namespace {

using namespace ostrel::test;
using ostrel::platform::MessageRecorder;

// The tests split a picture into subbands, check the tables that describe them, then rebuild the
// picture and compare it with samples saved beforehand. The last argument of both calls decides
// ownership: with 1 a successful call takes over its input record, with 0 the caller keeps it and
// must free it. A refused call leaves the input with the caller in either case. Short filters are
// compared sample by sample, while the long ones, which are not exact, are judged by PSNR, where
// identical pictures count as 1e9.
double Psnr(const std::vector<float>& a, const std::vector<float>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    return sum == 0 ? 1e9 : 10 * std::log10(255.0 * 255.0 / (sum / a.size()));
}

// Both sides of the 64 x 48 picture are divisible by 8, so even a three-stage tree runs to its
// end, down to 8 x 6 samples.
TEST(SbcQmfTree, TwoTapFilterReconstructsEveryTree) {
    auto filt = MakeQmf({0.5f, 0.5f});
    for (const auto& tree : kQmfTrees) {
        MessageRecorder messages;
        auto picture = TexturedPicture(64, 48);
        const auto original = Samples(picture.get());
        int splits[3] = {tree.splits[0], tree.splits[1], tree.splits[2]};
        Subb* s = nullptr;
        ASSERT_EQ(SbcSplitModHigh(&s, picture.get(), filt.get(), tree.stages, splits, 0), 0);
        EXPECT_EQ(s->nSubb[0], tree.subbands);
        EXPECT_EQ(s->levels[0], tree.stages);
        EXPECT_EQ(s->kind, SUBB_QMF);
        for (int k = 0; k < tree.stages; ++k) EXPECT_EQ(s->splits[0][k], tree.splits[k]);
        // The subbands tile the plane.
        std::vector<int> cover(64 * 48, 0);
        // Offsets index the whole plane, so rows of a subband are 48 samples apart whatever its
        // own width. Every count must end at exactly 1: a 0 would be a gap between subbands and a
        // 2 an overlap.
        for (int k = 0; k < s->nSubb[0]; ++k)
            for (int i = 0; i < s->subbRows[0][k]; ++i)
                for (int j = 0; j < s->subbCols[0][k]; ++j) ++cover[s->subbOffsets[0][k] + i * 48 + j];
        EXPECT_EQ(cover, std::vector<int>(64 * 48, 1)) << tree.subbands;

        LumImage* out = nullptr;
        ASSERT_EQ(SbcReconModHigh(&out, s, filt.get(), 1), 0);  // releases s
        const auto rebuilt = Samples(out);
        for (size_t i = 0; i < rebuilt.size(); ++i) ASSERT_NEAR(rebuilt[i], original[i], 2e-4) << tree.subbands;
        FreeImg(out);
        EXPECT_TRUE(messages.Empty());
    }
}

// The split subtracts the mean before filtering and keeps it in the record. A constant picture
// therefore enters the filters as zeros, and even the lowest subband comes out empty.
TEST(SbcQmfTree, ConstantPictureGivesZeroSubbands) {
    auto filt = ShippedQmf("qmf16b");
    auto picture = MakePicture(32, 32, [](int, int) { return 77.0; });
    int splits[3] = {1, 4, 16};
    Subb* s = nullptr;
    ASSERT_EQ(SbcSplitModHigh(&s, picture.get(), filt.get(), 3, splits, 0), 0);
    EXPECT_FLOAT_EQ(s->mean[0], 77.0f);
    EXPECT_FLOAT_EQ(s->variance[0], 0.0f);
    for (int i = 0; i < 32 * 32; ++i) ASSERT_NEAR(s->FloatPlane()[i], 0.0f, 1e-5f) << i;
    EXPECT_EQ(Samples(picture.get()), std::vector<float>(32 * 32, 77.0f));  // the copy mode leaves img alone
    FreeSubb(s);
}

// The second stage splits subband 0 alone, so its four quarters come first and the three remaining
// subbands of stage one follow. Within a stage the order is low, right, below, diagonal; the
// offset 16 * 64 + 16 is row 16, column 16 of the plane.
TEST(SbcQmfTree, OctaveTreeTables) {
    auto filt = MakeQmf({0.5f, 0.5f});
    auto picture = TexturedPicture(64, 64);
    int splits[2] = {1, 1};
    Subb* s = nullptr;
    ASSERT_EQ(SbcSplitModHigh(&s, picture.get(), filt.get(), 2, splits, 0), 0);
    ASSERT_EQ(s->nSubb[0], 7);
    const int sides[7] = {16, 16, 16, 16, 32, 32, 32};
    const int offsets[7] = {0, 16, 16 * 64, 16 * 64 + 16, 32, 32 * 64, 32 * 64 + 32};
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(s->subbRows[0][k], sides[k]) << k;
        EXPECT_EQ(s->subbCols[0][k], sides[k]) << k;
        EXPECT_EQ(s->subbOffsets[0][k], offsets[k]) << k;
    }
    FreeSubb(s);
}

TEST(SbcQmfTree, EarlyEndAndClampedSplits) {
    auto filt = MakeQmf({0.5f, 0.5f});
    // Each split replaces one subband by four, so the count is 1 + 3 * (sum of the splits made).
    // For {2, 1, 16} the first stage has one subband to split and is cut to 1, the third is cut to
    // 4 * 1 = 4, and 1 + 3 * (1 + 1 + 4) = 19. A first stage of 0 forces the later ones to 0, yet
    // all three stages still count as levels.
    const struct {
        int rows, cols, stages;
        std::vector<int> splits, clamped;
        int subbands, levels;
    } cases[] = {
        {6, 6, 2, {1, 1}, {1, 1}, 4, 1},          // 6 is not divisible by 4: one stage
        {16, 16, 2, {1, 9}, {1, 4}, 16, 2},       // at most four times the previous stage
        {16, 16, 3, {2, 1, 16}, {1, 1, 4}, 19, 3},  // ... which keeps each index on the stage's size
        {16, 16, 3, {0, 4, 4}, {0, 0, 0}, 1, 3},
    };
    for (const auto& c : cases) {
        auto picture = TexturedPicture(c.rows, c.cols);
        const auto original = Samples(picture.get());
        // The split writes the clamped counts back into this array, which is what the test
        // compares.
        auto splits = c.splits;
        Subb* s = nullptr;
        ASSERT_EQ(SbcSplitModHigh(&s, picture.get(), filt.get(), c.stages, splits.data(), 0), 0);
        EXPECT_EQ(splits, c.clamped);
        EXPECT_EQ(s->nSubb[0], c.subbands);
        EXPECT_EQ(s->levels[0], c.levels);
        LumImage* out = nullptr;
        // With 0 the record survives the reconstruction, so it is freed separately.
        ASSERT_EQ(SbcReconModHigh(&out, s, filt.get(), 0), 0);
        FreeSubb(s);
        const auto rebuilt = Samples(out);
        for (size_t i = 0; i < rebuilt.size(); ++i) ASSERT_NEAR(rebuilt[i], original[i], 2e-4);
        FreeImg(out);
    }
}

TEST(SbcQmfTree, WrongCallsStopWithAFailure) {
    auto good = MakeQmf({0.5f, 0.5f});
    auto iir = MakeQmf({0.5f, 0.5f}, FIR);
    auto odd = MakeQmf({0.3f, 0.4f, 0.3f});
    auto picture = TexturedPicture(8, 8);
    LumImage* bytes = nullptr;
    AllocImg(&bytes, 8, 8, PACKED, SEQ_LUM);
    // In turn: a picture whose samples are not float, a filter marked FIR, a filter with an odd
    // number of taps, and no picture at all.
    const struct {
        LumImage* img;
        const Filt* filt;
    } cases[] = {{bytes, good.get()}, {picture.get(), iir.get()}, {picture.get(), odd.get()}, {nullptr, good.get()}};
    for (const auto& c : cases) {
        MessageRecorder messages;
        int splits[1] = {1};
        // The pointer starts as a non-null dummy that is never followed, so the null check below
        // proves that the refused call itself cleared it.
        Subb* s = reinterpret_cast<Subb*>(&messages);
        // Ownership is offered with the final 1, but a refusal must not use it: picture serves
        // several cases, and bytes is freed after the loop.
        EXPECT_EQ(SbcSplitModHigh(&s, c.img, c.filt, 1, splits, 1), 1);
        EXPECT_EQ(s, nullptr);
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{"SbcSplitModHigh: Implementation problem. Check source code"});
    }
    FreeImg(bytes);

    // A record that is not a QMF tree, and one whose tables do not add up.
    MessageRecorder messages;
    Subb* whole = nullptr;
    ASSERT_EQ(AllocSubb(&whole, 8, 8, FLOAT, 1), 0);
    LumImage* out = nullptr;
    EXPECT_EQ(SbcReconModHigh(&out, whole, good.get(), 1), 1);
    // Now the kind passes and the tables are at fault: one split needs 1 + 3 = 4 subbands. Nothing
    // may be rebuilt from such a record.
    whole->kind = SUBB_QMF;
    whole->levels[0] = 1;
    whole->splits[0][0] = 1;  // one split recorded, but only one subband
    EXPECT_EQ(SbcReconModHigh(&out, whole, good.get(), 1), 1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(messages.Count(), 2u);
    EXPECT_TRUE(messages.Contains("SbcReconModHigh: Implementation problem. Check source code"));
    FreeSubb(whole);  // still the caller's after the refusals
}

TEST(SbcQmfTree, InPlaceSplitTakesThePlane) {
    auto filt = MakeQmf({0.5f, 0.5f});
    // The smart pointer has to let go here, because the split releases the picture's record
    // itself.
    LumImage* img = TexturedPicture(16, 16).release();
    // The samples are copied first, since filtering overwrites the plane they live in.
    const auto original = Samples(img);
    float* plane = img->FloatPlane();
    int splits[1] = {1};
    Subb* s = nullptr;
    ASSERT_EQ(SbcSplitModHigh(&s, img, filt.get(), 1, splits, 1), 0);  // releases img's record
    EXPECT_EQ(s->FloatPlane(), plane);
    EXPECT_EQ(s->subbRows[0][0], 8);
    LumImage* out = nullptr;
    ASSERT_EQ(SbcReconModHigh(&out, s, filt.get(), 1), 0);
    // One buffer passes from the picture to the subbands and on to the rebuilt picture, so the
    // single FreeImg below releases it.
    EXPECT_EQ(out->FloatPlane(), plane);
    const auto rebuilt = Samples(out);
    for (size_t i = 0; i < rebuilt.size(); ++i) ASSERT_NEAR(rebuilt[i], original[i], 2e-4);
    FreeImg(out);
}

TEST(SbcQmfTree, LongFiltersOnShortSegments) {
    // 64 subbands of a 32 x 32 picture end in 4-sample segments (half length
    // 2) while 24 and 32 taps need up to 14 samples of extension: the
    // reflection repeats, nothing is read outside the segment, and the
    // picture still comes back close.
    for (const char* name : {"qmf24c", "qmf32e"}) {
        auto filt = ShippedQmf(name);
        auto picture = TexturedPicture(32, 32);
        const auto original = Samples(picture.get());
        int splits[3] = {1, 4, 16};
        Subb* s = nullptr;
        ASSERT_EQ(SbcSplitModHigh(&s, picture.get(), filt.get(), 3, splits, 0), 0);
        EXPECT_EQ(s->nSubb[0], 64);
        LumImage* out = nullptr;
        ASSERT_EQ(SbcReconModHigh(&out, s, filt.get(), 1), 0);
        const double psnr = Psnr(original, Samples(out));
        // 60 dB means a mean squared error of 255 * 255 / 10^6, about 0.065, or roughly a quarter
        // of a grey level.
        EXPECT_GT(psnr, 60.0) << name;
        FreeImg(out);
    }
}

}  // namespace
