// Mean, variance and autocorrelation of regions of every buffer type.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "modules/still/sbc/SbcStatistics.h"
#include "platform/MessageRecorder.h"
#include "toolkit/NumericArrays.h"

namespace {

// The values 1, 2, 3, 4 as a 2 x 2 region at offset 4, stride 3, among
// decoys that must not be read.
template <class T>
std::vector<T> Region1234() {
    // Row 0 is read at indices 4 and 5, row 1 at 4 + 3 = 7 and 8. Index 6 lies between the rows,
    // so a wrong stride picks up a 90 and spoils the mean.
    return {90, 90, 90, 90, 1, 2, 90, 3, 4, 90};
}

TEST(SbcStatistics, MeanAndVarianceOfEachBufferType) {
    const auto bytes = Region1234<uint8_t>();
    const auto ints = Region1234<int32_t>();
    const auto floats = Region1234<float>();
    // The type number tells the routines how to read the untyped pointer: 0 for bytes, 1 for
    // 32-bit integers, 2 for floats.
    const struct {
        const void* buf;
        int type;
    } cases[] = {{bytes.data(), 0}, {ints.data(), 1}, {floats.data(), 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        float mean = 0, variance = 0;
        SbcMeanVari(&mean, &variance, c.buf, c.type, 2, 2, 4, 3);
        EXPECT_FLOAT_EQ(mean, 2.5f);
        // The squares are divided by N, not N - 1: (2.25 + 0.25 + 0.25 + 2.25) / 4 = 1.25.
        EXPECT_FLOAT_EQ(variance, 1.25f);
        SbcMean(&mean, c.buf, c.type, 2, 2, 4, 3);
        EXPECT_FLOAT_EQ(mean, 2.5f);
        SbcVari(&variance, c.buf, c.type, 2.5f, 2, 2, 4, 3);
        EXPECT_FLOAT_EQ(variance, 1.25f);
        // SbcVari takes the given mean as it is: about 0 the result is (1 + 4 + 9 + 16) / 4 = 7.5.
        SbcVari(&variance, c.buf, c.type, 0.0f, 2, 2, 4, 3);  // about another mean
        EXPECT_FLOAT_EQ(variance, 7.5f);
    }
    // Bytes are unsigned.
    const uint8_t high[] = {200, 250};
    // Read as signed, 200 and 250 would be -56 and -6 and average -31.
    float mean = 0;
    SbcMean(&mean, high, 0, 1, 2, 0, 2);
    EXPECT_FLOAT_EQ(mean, 225.0f);
}

TEST(SbcStatistics, UnknownBufferTypeGivesZerosAndItsMessage) {
    const float buf[4] = {1, 2, 3, 4};
    ostrel::platform::MessageRecorder messages;
    // Starting at 9 shows that the zeros are really written on the error path.
    float mean = 9, variance = 9;
    SbcMean(&mean, buf, 3, 2, 2, 0, 2);
    EXPECT_EQ(mean, 0.0f);
    SbcVari(&variance, buf, 7, 1.0f, 2, 2, 0, 2);
    EXPECT_EQ(variance, 0.0f);
    EXPECT_EQ(messages.Texts(), (std::vector<std::string>{"SbcMean-Unknown buffer type\n", "SbcVari-Unknown buffer type"}));

    // SbcMeanVari writes its complaint to standard output instead.
    messages.Clear();
    mean = variance = 9;
    // Capture must begin before the call and is ended by GetCapturedStdout, which also hands back
    // the text.
    testing::internal::CaptureStdout();
    SbcMeanVari(&mean, &variance, buf, -1, 2, 2, 0, 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SbcMeanVari-Unknown buffer type\n");
    EXPECT_EQ(mean, 0.0f);
    EXPECT_EQ(variance, 0.0f);
    EXPECT_TRUE(messages.Empty());

    float** r = matrix(-1, 1, -1, 1);
    // Unlike the mean and variance, the matrix is not cleared for an unknown type; the marker 42
    // has to survive.
    r[0][0] = 42;
    SbcCorr2d(r, 3, buf, 5, 2, 2, 0, 2);
    EXPECT_EQ(r[0][0], 42.0f);  // left unfilled
    EXPECT_EQ(messages.Last(), "SbcCorr2d-Unknown buffer type\n");
    free_matrix(r, -1, 1, -1, 1);
}

// Zero rows mean N = 0, so the averages must come out as 0 and not as the result of a division by
// zero.
TEST(SbcStatistics, EmptyRegionGivesZeros) {
    const float buf[1] = {5};
    float mean = 9, variance = 9;
    SbcMeanVari(&mean, &variance, buf, 2, 0, 3, 0, 3);
    EXPECT_EQ(mean, 0.0f);
    EXPECT_EQ(variance, 0.0f);
}

TEST(SbcCorr2d, HandWorkedRow) {
    // One row 1, 2, 3: centred -1, 0, 1; lags along the row divide by N = 3.
    const float row[3] = {1, 2, 3};
    float** r = matrix(-2, 2, -2, 2);
    SbcCorr2d(r, 5, row, 2, 1, 3, 0, 3);
    // Lag 0 gives (1 + 0 + 1) / 3. Lag 1 pairs -1 with 0 and 0 with 1, giving 0. Lag 2 has the
    // single pair -1 and 1, giving -1 / 3, and negative lags mirror positive ones.
    EXPECT_FLOAT_EQ(r[0][0], 2.0f / 3);
    EXPECT_FLOAT_EQ(r[0][-1], 0.0f);
    EXPECT_FLOAT_EQ(r[0][1], 0.0f);
    EXPECT_FLOAT_EQ(r[0][-2], -1.0f / 3);
    EXPECT_FLOAT_EQ(r[0][2], -1.0f / 3);
    for (int k : {-2, -1, 1, 2})
        for (int l = -2; l <= 2; ++l) EXPECT_EQ(r[k][l], 0.0f) << k << " " << l;  // no second row
    free_matrix(r, -2, 2, -2, 2);
}

TEST(SbcCorr2d, EvenWindowShrinksAndConstantRegionIsZero) {
    std::vector<int32_t> constant(20, 7);
    float** r = matrix(-2, 2, -2, 2);
    // The fill of -1 marks entries that the call does not write, since a constant region yields 0
    // wherever it does.
    for (int k = -2; k <= 2; ++k)
        for (int l = -2; l <= 2; ++l) r[k][l] = -1;
    ostrel::platform::MessageRecorder messages;
    SbcCorr2d(r, 4, constant.data(), 1, 4, 5, 0, 5);
    EXPECT_EQ(messages.Texts(), (std::vector<std::string>{"SbcCorr2d-Dimension of cc is even set to odd"}));
    for (int k = -2; k <= 2; ++k)
        for (int l = -2; l <= 2; ++l) {
            // Size 4 is reduced to 3, so only lags -1 to 1 are written and the outer ring keeps
            // its -1.
            const bool inside = k >= -1 && k <= 1 && l >= -1 && l <= 1;
            EXPECT_EQ(r[k][l], inside ? 0.0f : -1.0f) << k << " " << l;
        }
    free_matrix(r, -2, 2, -2, 2);
}

}  // namespace
