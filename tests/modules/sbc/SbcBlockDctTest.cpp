// The fast DCTs against the defining sums, and the block-DCT subband
// decomposition: layout, block means, refusals and reconstruction.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "modules/still/sbc/FastDct.h"
#include "modules/still/sbc/SbcBlockDct.h"
#include "platform/MessageRecorder.h"
#include "tests/modules/sbc/SbcTestPictures.h"

namespace {

using namespace ostrel::test;
using ostrel::platform::MessageRecorder;

// A sine, a ramp and a step of period three together have no symmetry that could hide a swapped or
// mirrored coefficient.
std::vector<float> Signal(int n) {
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i) x[i] = static_cast<float>(std::sin(1.3 * i + 0.2) + 0.1 * i - (i % 3));
    return x;
}

TEST(FastDct, AgreesWithTheDefiningSums) {
    for (int n = 2; n <= 64; n *= 2) {
        const auto x = Signal(n);
        // Dct1d works on a copy, so the sums below use the untouched x whatever it does to its
        // input.
        std::vector<float> in = x, dct2(n), dct4(n), back(n);
        Dct1d(in.data(), dct2.data(), n);
        Dct4(x.data(), dct4.data(), n);
        for (int k = 0; k < n; ++k) {
            double s2 = 0, s4 = 0;
            for (int i = 0; i < n; ++i) {
                s2 += x[i] * std::cos(M_PI * (2 * i + 1) * k / (2.0 * n));
                s4 += x[i] * std::cos(M_PI * (2 * i + 1) * (2 * k + 1) / (4.0 * n));
            }
            // Orthonormal scaling: sqrt(2 / n), with a further sqrt(1 / 2) for k = 0 in the
            // DCT-II. The DCT-IV has no such special case. With this scaling the inverse needs no
            // extra factor.
            s2 *= std::sqrt(2.0 / n) * (k == 0 ? std::sqrt(0.5) : 1.0);
            s4 *= std::sqrt(2.0 / n);
            EXPECT_NEAR(dct2[k], s2, 1e-5 * std::sqrt(n)) << n << " " << k;
            EXPECT_NEAR(dct4[k], s4, 1e-5 * std::sqrt(n)) << n << " " << k;
        }
        Idct1d(dct2.data(), back.data(), n);
        for (int i = 0; i < n; ++i) EXPECT_NEAR(back[i], x[i], 1e-5 * std::sqrt(n)) << n << " " << i;
    }
}

TEST(FastDct, OnesAndTheShortestDct4) {
    for (int n = 2; n <= 16; n *= 2) {
        std::vector<float> ones(n, 1.0f), out(n);
        Dct1d(ones.data(), out.data(), n);
        // The sum of n ones times sqrt(1 / n) is sqrt(n), so n = 4 gives 2. The other cosines
        // cancel over a constant.
        EXPECT_NEAR(out[0], std::sqrt(float(n)), 1e-5) << n;
        for (int k = 1; k < n; ++k) EXPECT_NEAR(out[k], 0.0f, 1e-6) << n << " " << k;
    }
    const float x[2] = {1, 0};
    float y[2];
    Dct4(x, y, 2);
    // The input picks the first sample alone and the scale sqrt(2 / 2) is 1, which leaves cos(pi /
    // 8) and cos(3 * pi / 8). The comparison is exact, without a tolerance.
    EXPECT_EQ(y[0], 0.9238795f);
    EXPECT_EQ(y[1], 0.38268343f);
}

TEST(FastDct, LengthsTheTablesDoNotServeChangeNothing) {
    const DctWork work = DctTables(8);
    // The tables are for length 8. Lengths 0 and 1 are too short, 6 is no power of two, and 16 is
    // one but exceeds the tables. The 7s in the output reveal any write.
    for (int n : {0, 1, 6, 16}) {
        std::vector<float> in(16, 1.0f), out(16, 7.0f);
        Dct1d(in.data(), out.data(), n, work);
        Idct1d(in.data(), out.data(), n, work);
        Dct4(in.data(), out.data(), n, work);
        EXPECT_EQ(out, std::vector<float>(16, 7.0f)) << n;
    }
    EXPECT_EQ(DctTables(12).n, 0);
}

TEST(SbcSplitDct, LayoutAndBlockMeans) {
    auto picture = TexturedPicture(64, 64);
    const auto original = Samples(picture.get());
    Subb* s = nullptr;
    // The last argument 0 leaves the record with its owner, picture. A 1 would release it here and
    // the owner would free it a second time.
    ASSERT_EQ(SbcSplitDct(&s, picture.get(), 8, 8, 0), 0);
    EXPECT_EQ(s->kind, SUBB_DCT);
    EXPECT_EQ(s->levels[0], 1);
    EXPECT_EQ(s->splits[0][0], 8);
    EXPECT_EQ(s->splits[0][1], 8);
    ASSERT_EQ(s->nSubb[0], 64);
    for (int k = 0; k < 64; ++k) {
        EXPECT_EQ(s->subbRows[0][k], 8);
        EXPECT_EQ(s->subbCols[0][k], 8);
        // Subbands lie in 8 rows of 8 on the 64-wide plane. Subband 9 is at row 1, column 1, so it
        // starts at 1 * 8 * 64 + 1 * 8 = 520.
        EXPECT_EQ(s->subbOffsets[0][k], (k / 8) * 8 * 64 + (k % 8) * 8);
    }
    double total = 0;
    for (float v : original) total += v;
    const double mean = total / original.size();
    EXPECT_NEAR(s->mean[0], mean, 1e-3);
    for (int mr = 0; mr < 8; ++mr)
        for (int mc = 0; mc < 8; ++mc) {
            double block = 0;
            for (int i = 0; i < 8; ++i)
                for (int j = 0; j < 8; ++j) block += original[(mr * 8 + i) * 64 + mc * 8 + j];
            // Subband 0 holds one sample per block: the block's mean less the picture's mean. An
            // orthonormal 8 x 8 DCT would give sum / 8, so the split scales by another 1 / 8.
            EXPECT_NEAR(s->FloatPlane()[mr * 64 + mc], block / 64 - mean, 1e-3) << mr << " " << mc;
        }
    FreeSubb(s);

    auto flat = MakePicture(32, 32, [](int, int) { return 200.0; });
    ASSERT_EQ(SbcSplitDct(&s, flat.get(), 4, 4, 0), 0);
    // The mean of 200 is taken out and stored apart, so a flat picture leaves nothing in any
    // subband.
    for (int i = 0; i < 32 * 32; ++i) ASSERT_NEAR(s->FloatPlane()[i], 0.0f, 1e-4f);
    FreeSubb(s);
}

TEST(SbcSplitDct, ReconstructionReturnsThePicture) {
    const struct {
        int rows, cols, blnrow, blncol;
    } cases[] = {{64, 64, 8, 8}, {32, 48, 2, 2}, {32, 32, 4, 4}, {48, 64, 16, 16}, {16, 32, 4, 8}, {32, 16, 16, 2}};
    for (const auto& c : cases) {
        // release() gives up ownership because the split below frees the record. The samples are
        // copied before that, as img is invalid afterwards.
        LumImage* img = TexturedPicture(c.rows, c.cols).release();
        const auto original = Samples(img);
        Subb* s = nullptr;
        ASSERT_EQ(SbcSplitDct(&s, img, c.blnrow, c.blncol, 1), 0);  // releases img's record
        EXPECT_EQ(s->nSubb[0], c.blnrow * c.blncol);
        LumImage* out = nullptr;
        ASSERT_EQ(SbcReconDct(&out, s, 1), 0);  // releases s
        const auto rebuilt = Samples(out);
        for (size_t i = 0; i < rebuilt.size(); ++i)
            ASSERT_NEAR(rebuilt[i], original[i], 1e-3) << c.blnrow << "x" << c.blncol << " at " << i;
        FreeImg(out);
    }
}

TEST(SbcSplitDct, WrongCallsStopWithOneMessage) {
    auto picture = TexturedPicture(24, 24);
    LumImage* ints = nullptr;
    AllocImg(&ints, 8, 8, INTEGER, SEQ_LUM);
    // Each row breaks a rule of its own. The 32 also fails to divide 24, yet the message about
    // large blocks is expected, so that check must come before the one on multiples.
    const struct {
        LumImage* img;
        int blnrow, blncol;
        const char* message;
    } cases[] = {
        {ints, 4, 4, "SbcSplitDct - Sorry the DCT based subband decomposition is \nonly supported for floating Y images"},
        {picture.get(), 6, 4, "SbcSplitDct - Sorry blnrow must be a power of 2 and greater then 1"},
        {picture.get(), 1, 4, "SbcSplitDct - Sorry blnrow must be a power of 2 and greater then 1"},
        {picture.get(), 4, 0, "SbcSplitDct - Sorry blncol must be a power of 2 and greater then 1"},
        {picture.get(), 32, 4, "SbcSplitDct - Sorry blocks larger than 16 x 16 are not supported"},
        {picture.get(), 16, 16, "SbcSplitDct - Sorry the picture sides must be multiples of the block sides"},
    };
    for (const auto& c : cases) {
        MessageRecorder messages;
        Subb* s = nullptr;
        // Although the flag asks for release, a refused call must leave the picture alone: the
        // same record serves the next rows, and ints is freed after the loop.
        EXPECT_EQ(SbcSplitDct(&s, c.img, c.blnrow, c.blncol, 1), 1);
        EXPECT_EQ(s, nullptr);
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{c.message});
    }
    FreeImg(ints);

    MessageRecorder messages;
    Subb* whole = nullptr;
    ASSERT_EQ(AllocSubb(&whole, 8, 8, FLOAT, 1), 0);
    LumImage* out = nullptr;
    // A record fresh from AllocSubb is not marked as a DCT split, so it is refused for its kind.
    // The second call has the right kind but a side of 3. Both leave the record alive for FreeSubb
    // below.
    EXPECT_EQ(SbcReconDct(&out, whole, 1), 1);
    whole->kind = SUBB_DCT;
    whole->splits[0][0] = 3;  // no such block side
    whole->splits[0][1] = 4;
    EXPECT_EQ(SbcReconDct(&out, whole, 1), 1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>(2, "SbcReconDct - Sorry the DCT-based subband reconstruction is\nonly supported for floating Y subbands."));
    FreeSubb(whole);
}

}  // namespace
