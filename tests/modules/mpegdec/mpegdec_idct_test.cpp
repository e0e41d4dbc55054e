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
