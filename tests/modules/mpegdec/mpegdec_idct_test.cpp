// The integer inverse DCT: the worked example and an accuracy table in the
// style of IEEE 1180 against a double-precision reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "modules/video/mpegdec/MpegDecoder.h"

using namespace ostrel::mpegdec;

TEST(MpegIdct, DcOnlyBlockFollowsTheWorkedExample) {
    int16_t block[64] = {};
    block[0] = 248;
    int16_t row[8] = {248, 0, 0, 0, 0, 0, 0, 0};
    idct_row(row);
    for (int16_t v : row) EXPECT_EQ(v, 1984);
    mpgdec_idct(block);
    for (int16_t v : block) EXPECT_EQ(v, 31);
    EXPECT_EQ(std::clamp(block[0] + 128, 0, 255), 159);  // written as an intra block
}

namespace {

// The generator of IEEE 1180: uniform integers in [-low, high].
struct Ieee1180Random {
    long state = 1;
    int Next(int low, int high) {
        state = (state * 1103515245 + 12345) % 2147483648L;
        const double x = static_cast<double>(state) / 2147483647.0;
        return static_cast<int>(x * (low + high + 1)) - low;
    }
};

void ForwardDct(const double in[64], double out[64]) {
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            double sum = 0;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    sum += in[8 * y + x] * std::cos((2 * x + 1) * u * M_PI / 16) * std::cos((2 * y + 1) * v * M_PI / 16);
            const double cu = u ? 1.0 : M_SQRT1_2, cv = v ? 1.0 : M_SQRT1_2;
            out[8 * v + u] = sum * cu * cv / 4;
        }
}

void InverseDct(const double in[64], double out[64]) {
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            double sum = 0;
            for (int v = 0; v < 8; ++v)
                for (int u = 0; u < 8; ++u) {
                    const double cu = u ? 1.0 : M_SQRT1_2, cv = v ? 1.0 : M_SQRT1_2;
                    sum += cu * cv * in[8 * v + u] * std::cos((2 * x + 1) * u * M_PI / 16) *
                           std::cos((2 * y + 1) * v * M_PI / 16);
                }
            out[8 * y + x] = sum / 4;
        }
}

struct AccuracyCase {
    int low, high, sign;
};

}  // namespace

class MpegIdctAccuracy : public ::testing::TestWithParam<AccuracyCase> {};

TEST_P(MpegIdctAccuracy, MeetsTheIeee1180Bounds) {
    const AccuracyCase c = GetParam();
    constexpr int kBlocks = 10000;
    Ieee1180Random random;
    double errSum[64] = {}, sqSum[64] = {};
    int peak = 0;
    for (int n = 0; n < kBlocks; ++n) {
        double pixels[64], coefficients[64], reference[64];
        for (double& p : pixels) p = c.sign * random.Next(c.low, c.high);
        ForwardDct(pixels, coefficients);
        int16_t block[64];
        double rounded[64];
        for (int i = 0; i < 64; ++i) {
            rounded[i] = std::clamp(std::round(coefficients[i]), -2048.0, 2047.0);
            block[i] = static_cast<int16_t>(rounded[i]);
        }
        InverseDct(rounded, reference);
        mpgdec_idct(block);
        for (int i = 0; i < 64; ++i) {
            const int expected = static_cast<int>(std::clamp(std::round(reference[i]), -256.0, 255.0));
            const int e = block[i] - expected;
            peak = std::max(peak, std::abs(e));
            errSum[i] += e;
            sqSum[i] += e * e;
        }
    }
    double totalErr = 0, totalSq = 0;
    for (int i = 0; i < 64; ++i) {
        EXPECT_LE(sqSum[i] / kBlocks, 0.06) << "position " << i;
        EXPECT_LE(std::fabs(errSum[i]) / kBlocks, 0.015) << "position " << i;
        totalErr += errSum[i];
        totalSq += sqSum[i];
    }
    EXPECT_LE(peak, 1);
    EXPECT_LE(totalSq / (64.0 * kBlocks), 0.02);
    EXPECT_LE(std::fabs(totalErr) / (64.0 * kBlocks), 0.0015);
}

INSTANTIATE_TEST_SUITE_P(Ranges, MpegIdctAccuracy,
                         ::testing::Values(AccuracyCase{256, 255, 1}, AccuracyCase{5, 5, 1}, AccuracyCase{300, 300, 1},
                                           AccuracyCase{256, 255, -1}, AccuracyCase{5, 5, -1},
                                           AccuracyCase{300, 300, -1}),
                         [](const ::testing::TestParamInfo<AccuracyCase>& info) {
                             const AccuracyCase& c = info.param;
                             std::string name = "L";
                             name += std::to_string(c.low);
                             name += "H";
                             name += std::to_string(c.high);
                             if (c.sign < 0) name += "Negated";
                             return name;
                         });

namespace {

// The reference passes one by one: eight rows, then eight columns.
void ReferenceIdct(int16_t* block) {
    for (int i = 0; i < 8; ++i) idct_row(block + 8 * i);
    for (int i = 0; i < 8; ++i) idct_col(block + i);
}

// The short inverse DCT against the reference and against the kernel the
// decoder uses (vector or C): true when all three agree.
bool SparseMatches(const int16_t in[64], uint64_t mask) {
    int16_t sparse[64], reference[64], kernel[64];
    std::copy(in, in + 64, sparse);
    std::copy(in, in + 64, reference);
    std::copy(in, in + 64, kernel);
    if (!mpgdec_sparse_idct(sparse, mask)) return false;
    ReferenceIdct(reference);
    mpgdec_idct(kernel);
    return std::equal(sparse, sparse + 64, reference) && std::equal(sparse, sparse + 64, kernel);
}

}  // namespace

// The decoder takes the short path for blocks with only a DC, only a first
// row or only a first column: every value of the 16 bits at the DC and at
// each position of the first row and column, then random rows and columns
// over the decoder's range (saturated to 12 bits) and beyond.
TEST(MpegIdct, SparseBlocksMatchTheFullTransform) {
    constexpr uint64_t kFirstRow = 0xFF, kFirstColumn = 0x0101010101010101ull;
    for (int pos = 0; pos < 8; ++pos) {
        for (int value = -32768; value <= 32767; ++value) {
            int16_t block[64] = {};
            block[pos] = static_cast<int16_t>(value);
            ASSERT_TRUE(SparseMatches(block, pos == 0 ? 1 : kFirstRow)) << "row position " << pos << " " << value;
            std::fill(block, block + 64, int16_t{0});
            block[8 * pos] = static_cast<int16_t>(value);
            ASSERT_TRUE(SparseMatches(block, kFirstColumn)) << "column position " << pos << " " << value;
        }
    }
    Ieee1180Random random;
    for (int trial = 0; trial < 200000; ++trial) {
        const int bound = trial % 4 == 0 ? 32767 : 2048;
        int16_t row[64] = {}, column[64] = {};
        for (int k = 0; k < 8; ++k) {
            if (random.Next(0, 3) == 0) continue;  // zeros among the values
            row[k] = static_cast<int16_t>(random.Next(bound, bound - 1));
            column[8 * k] = static_cast<int16_t>(random.Next(bound, bound - 1));
        }
        ASSERT_TRUE(SparseMatches(row, kFirstRow)) << trial;
        ASSERT_TRUE(SparseMatches(column, kFirstColumn)) << trial;
    }
}

// Any other mask: the block is left for the full transform.
TEST(MpegIdct, OtherBlocksAreLeftAlone) {
    int16_t block[64];
    for (int i = 0; i < 64; ++i) block[i] = static_cast<int16_t>(i);
    for (uint64_t mask : {uint64_t{1} << 63 | 1, uint64_t{0x103}, ~uint64_t{0}, uint64_t{1} << 9}) {
        EXPECT_FALSE(mpgdec_sparse_idct(block, mask)) << std::hex << mask;
        for (int i = 0; i < 64; ++i) ASSERT_EQ(block[i], i);
    }
}
