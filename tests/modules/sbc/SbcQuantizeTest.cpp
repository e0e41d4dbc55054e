// Level search, in-place quantization of a region, rates by code type and
// the decoding of corrupted indices.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "modules/still/sbc/SbcArithBitCount.h"
#include "modules/still/sbc/SbcChannel.h"
#include "imaging/LumImage.h"
#include "modules/still/sbc/SbcQuantize.h"
#include "platform/CRuntime.h"
#include "platform/MessageRecorder.h"
#include "tests/modules/sbc/SbcTestQuant.h"
#include "tests/support/TestSupport.h"

namespace {

using ostrel::test::MakeQuant;

TEST(SbcLevelSearch, AtAndAroundEachThreshold) {
    auto q = MakeQuant({-999, 10, 20, 30}, {5, 15, 25, 35}, FLC, 2);
    const float below10 = std::nextafter(10.0f, 0.0f), above10 = std::nextafter(10.0f, 100.0f);
    const struct {
        float x;
        int level;
    } cases[] = {{-1e9f, 0}, {-5, 0}, {below10, 0}, {10, 0},  {above10, 1}, {20, 1},
                 {20.5f, 2}, {30, 2}, {std::nextafter(30.0f, 100.0f), 3}, {1e9f, 3}};
    for (const auto& c : cases) EXPECT_EQ(SbcQuantLevel(q.get(), c.x), c.level) << c.x;
}

TEST(SbcLevelSearch, MatchesTheCellDefinitionForEveryLevelCount) {
    // Level i covers t[i] < x <= t[i+1]: the level is the number of
    // thresholds t[1..n-1] strictly below x. Odd and even counts exercise
    // both halves of the binary search.
    for (int n = 1; n <= 9; ++n) {
        std::vector<float> t(n), y(n);
        for (int i = 0; i < n; ++i) {
            t[i] = 10.0f * i;
            y[i] = 10.0f * i + 5;
        }
        auto q = MakeQuant(t, y, FLC, 4);
        for (float x = -12.0f; x <= 10.0f * n + 2; x += 0.5f) {
            int expected = 0;
            for (int i = 1; i < n; ++i) expected += x > t[i];
            ASSERT_EQ(SbcQuantLevel(q.get(), x), expected) << "n " << n << " x " << x;
        }
    }
}

TEST(SbcPcmQuantize, QuantizesOnlyTheRegionAndReportsRateAndMse) {
    // A 2 x 3 region at row 1, column 1 of a 3 x 5 buffer.
    std::vector<float> buf = {1,  2,  3,  4,  5,   //
                              6,  0,  12, 21, 9,   //
                              11, 29, 40, 10, 15};
    const std::vector<float> expected = {1,  2,  3,  4,  5,   //
                                         6,  5,  15, 25, 9,   //
                                         11, 25, 35, 5,  15};
    auto q = MakeQuant({-999, 10, 20, 30}, {5, 15, 25, 35}, FLC, 2);
    float rate = -1, mse = -1;
    ostrel::platform::MessageRecorder messages;
    SbcPcmQuantize(&rate, &mse, q.get(), 0.0f, buf.data(), FLOAT, 2, 3, 6, 5);
    EXPECT_EQ(buf, expected);
    EXPECT_FLOAT_EQ(rate, 2.0f);
    // errors 5, 3, 4, 4, 5, 5
    EXPECT_FLOAT_EQ(mse, (25 + 9 + 16 + 16 + 25 + 25) / 6.0f);
    EXPECT_TRUE(messages.Empty());
}

TEST(SbcPcmQuantize, RateFollowsTheCodeType) {
    // Samples fall in levels 0, 1, 1, 3 with code lengths 1, 2, 3, 3.
    const std::vector<float> samples = {0, 12, 18, 33};
    const struct {
        int codeType;
        float rate;
        bool message;
    } cases[] = {{FLC, (1 + 2 + 2 + 3) / 4.0f, false},
                 {HUFF, (1 + 2 + 2 + 3) / 4.0f, false},
                 {0, 0.0f, true},
                 {4, 0.0f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codeType);
        auto q = MakeQuant({-999, 10, 20, 30}, {5, 15, 25, 35}, c.codeType, 0, {1, 2, 3, 3});
        std::vector<float> buf = samples;
        float rate = -1, mse = -1;
        ostrel::platform::MessageRecorder messages;
        SbcPcmQuantize(&rate, &mse, q.get(), 0.0f, buf.data(), FLOAT, 1, 4, 0, 4);
        EXPECT_FLOAT_EQ(rate, c.rate);
        EXPECT_FLOAT_EQ(mse, (25 + 9 + 9 + 4) / 4.0f);  // valid whatever the code type
        EXPECT_EQ(buf, (std::vector<float>{5, 15, 15, 35}));
        EXPECT_EQ(messages.Contains("SbcPcmQuantize-Invalid VLC type"), c.message);
    }
}

TEST(SbcPcmQuantize, ArithmeticTableRateIsTheCoderCountPerSample) {
    auto q = MakeQuant({-999, 10}, {5, 15}, ARITH, 0, {49152, 16384});
    std::vector<float> buf = {1, 2, 3, 11, 4, 5, 6, 7};
    const std::vector<int> sent = {0, 0, 0, 1, 0, 0, 0, 0};
    float rate = 0, mse = 0;
    SbcPcmQuantize(&rate, &mse, q.get(), 0.0f, buf.data(), FLOAT, 2, 4, 0, 4);
    EXPECT_FLOAT_EQ(rate, SbcArithBitCount(sent.data(), 8, q->vlc) / 8.0f);
}

TEST(SbcPcmQuantize, EmptyRegionOrMissingQuantizerGivesZeros) {
    auto q = MakeQuant({-999, 10}, {5, 15}, FLC, 1);
    float buf[1] = {3};
    float rate = -1, mse = -1;
    ostrel::platform::MessageRecorder messages;
    SbcPcmQuantize(&rate, &mse, q.get(), 0.0f, buf, FLOAT, 0, 4, 0, 4);
    EXPECT_EQ(rate, 0.0f);
    EXPECT_EQ(mse, 0.0f);
    EXPECT_TRUE(messages.Empty());
    rate = mse = -1;
    SbcPcmQuantize(&rate, &mse, nullptr, 0.0f, buf, FLOAT, 1, 1, 0, 1);
    EXPECT_EQ(rate, 0.0f);
    EXPECT_EQ(buf[0], 3.0f);
    EXPECT_TRUE(messages.Contains("SbcPcmQuantize-Invalid quantizer"));
}

TEST(SbcPcmQuantize, ShippedTableQuantizer) {
    // 5 levels for a unit-variance Laplacian: thresholds -1.5466, -0.4198,
    // 0.4198, 1.5466; Huffman code lengths 4, 3, 1, 2, 4.
    Quant* read = nullptr;
    ASSERT_EQ(ReadQuant(&read, ostrel::test::SourceDir() + "/data/tables", "mlqpw", "gg100", 5), 0);
    ostrel::test::QuantPtr q(read, FreeQuant);
    const std::vector<float> samples = {-3.0f, q->t[1], -1.0f, 0.0f, q->t[3], 0.5f, 2.0f};
    const std::vector<int> levels = {0, 0, 1, 2, 2, 3, 4};
    std::vector<float> buf = samples;
    float rate = 0, mse = 0;
    SbcPcmQuantize(&rate, &mse, q.get(), 0.0f, buf.data(), FLOAT, 1, 7, 0, 7);
    double sqErr = 0;
    for (size_t k = 0; k < samples.size(); ++k) {
        EXPECT_EQ(buf[k], q->y[levels[k]]) << k;
        sqErr += (samples[k] - q->y[levels[k]]) * (samples[k] - q->y[levels[k]]);
    }
    EXPECT_FLOAT_EQ(rate, (4 + 4 + 3 + 1 + 1 + 2 + 4) / 7.0f);
    EXPECT_NEAR(mse, sqErr / 7, 1e-6);
    // The same levels with fixed-length words cost ceil(log2 5) = 3 bits.
    ASSERT_EQ(MakeFlcQuant(q.get()), 0);
    buf = samples;
    SbcPcmQuantize(&rate, &mse, q.get(), 0.0f, buf.data(), FLOAT, 1, 7, 0, 7);
    EXPECT_FLOAT_EQ(rate, 3.0f);
}

// The channel draws with seed 1 are 41, 18467, 6334, 26500, 19169, 15724,
// 11478, 29358; with p = 0.5 (draw < 16383.5) bits flip on draws 1, 3, 6, 7.
TEST(SbcPcmQuantize, ChannelCorruptsTheLevelsButNotTheFigures) {
    SbcChannelErrors(0, 1, 0.5f);  // take the channel's one-time seed now
    // 4 levels, 2-bit codes: level 2 (10) meets draws 41, 18467 -> 00;
    // level 1 (01) meets 6334, 26500 -> 11; level 3 (11) meets 19169, 15724
    // -> 10; level 0 (00) meets 11478, 29358 -> 10.
    auto q = MakeQuant({-999, 10, 20, 30}, {5, 15, 25, 35}, FLC, 2);
    std::vector<float> buf = {22, 13, 31, 2};
    ostrel::crt::Srand(1);
    float rate = 0, mse = 0;
    SbcPcmQuantize(&rate, &mse, q.get(), 0.5f, buf.data(), FLOAT, 1, 4, 0, 4);
    EXPECT_EQ(buf, (std::vector<float>{5, 35, 25, 25}));
    EXPECT_FLOAT_EQ(rate, 2.0f);
    EXPECT_FLOAT_EQ(mse, (9 + 4 + 16 + 9) / 4.0f);
}

TEST(SbcPcmQuantize, IndicesOutsideTheTableDecodeToTheMiddleLevel) {
    SbcChannelErrors(0, 1, 1.0f);
    // p = 1 flips every code bit: with 3-bit codes level i arrives as 7 - i.
    // 5 levels: 0 -> 7, 1 -> 6, 2 -> 5 lie outside and become level 2;
    // 3 -> 4 and 4 -> 3 stay inside.
    auto q5 = MakeQuant({-999, 10, 20, 30, 40}, {5, 15, 25, 35, 45}, FLC, 3);
    std::vector<float> buf = {1, 11, 21, 31, 41};
    float rate = 0, mse = 0;
    SbcPcmQuantize(&rate, &mse, q5.get(), 1.0f, buf.data(), FLOAT, 1, 5, 0, 5);
    EXPECT_EQ(buf, (std::vector<float>{25, 25, 25, 45, 35}));
    EXPECT_FLOAT_EQ(mse, 16.0f);

    // 3 levels with 2-bit codes: level 0 arrives as 3 = n, the middle level.
    auto q3 = MakeQuant({-999, 10, 20}, {5, 15, 25}, FLC, 2);
    std::vector<float> three = {1, 11, 21};
    SbcPcmQuantize(&rate, &mse, q3.get(), 1.0f, three.data(), FLOAT, 1, 3, 0, 3);
    EXPECT_EQ(three, (std::vector<float>{15, 25, 15}));

    for (int index : {-1, 3, 4, 1000}) EXPECT_EQ(SbcReceivedLevel(q3.get(), index), 1) << index;
}

}  // namespace
