// Frame difference, variance, motion-compensated difference, vector plot
// and vector entropy.
#include <gtest/gtest.h>

#include <cmath>

#include "modules/video/me/BmMeasures.h"
#include "tests/modules/me/MeFrames.h"

using namespace ostrel::test;

TEST(BmFrameDiff, EqualFramesGive127AndZero) {
    const FramePair f = ShiftedPair(12, 16, 3, 0, 0, 1);
    ImagePtr out = NewImage(12, 16, 0.0f);
    EXPECT_EQ(BmFrameDiff(f.current.get(), f.previous.get(), out.get(), 3), 0.0);
    for (int i = 0; i < 12 * 16; ++i) EXPECT_EQ(out->FloatPlane()[i], 127.0f);
}

TEST(BmVariance, OfTheActiveFrameOnly) {
    ImagePtr frame = NewImage(4, 4, 1000.0f);  // margin 1 around 2 x 2
    const float active[4] = {1, 2, 3, 6};
    frame->FloatPlane()[5] = active[0];
    frame->FloatPlane()[6] = active[1];
    frame->FloatPlane()[9] = active[2];
    frame->FloatPlane()[10] = active[3];
    EXPECT_DOUBLE_EQ(BmVariance(frame.get(), 1), (1 + 4 + 9 + 36) / 4.0 - 3.0 * 3.0);
}

TEST(BmMcFrameDiff, TrueVectorsPredictExactlyAndReadsStayInTheArray) {
    const FramePair f = ShiftedPair(16, 16, 4, 3, -2, 6, 2, true);
    ImagePtr prediction = NewImage(16, 16), difference = NewImage(16, 16);
    FieldPtr field = NewField(2, 2, 8, 3, -2);
    EXPECT_NEAR(BmMcFrameDiff(f.current.get(), f.previous.get(), field.get(), prediction.get(), difference.get(), 4), 0.0,
                1e-9);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(difference->FloatPlane()[i], 127.0f);
    EXPECT_EQ(prediction->FloatPlane()[0], At(f.previous.get(), 4, -2, 3));

    // Vectors past the margin read its edge instead of outside the array.
    FieldPtr wild = NewField(2, 2, 8, 100, -100);
    BmMcFrameDiff(f.current.get(), f.previous.get(), wild.get(), prediction.get(), difference.get(), 4);
    EXPECT_EQ(prediction->FloatPlane()[0], At(f.previous.get(), 4, -4, 19));
}

TEST(BmDrawVectors, LinesFromTheCentreShortenedToFitAndABlackDot) {
    ImagePtr image = NewImage(8, 16, 50.0f);
    FieldPtr field = NewField(1, 2, 8);
    auto* h = static_cast<int8_t*>(field->horizontal);
    auto* v = static_cast<int8_t*>(field->vertical);
    h[0] = 3;   // block 0: centre (4, 4) to (7, 4)
    v[0] = 0;
    h[1] = 0;   // block 1: centre (12, 4); (12, 14) is outside, 0.3 of it fits: (12, 7)
    v[1] = 10;
    BmDrawVectors(image.get(), field.get());
    auto at = [&](int x, int y) { return image->FloatPlane()[y * 16 + x]; };
    EXPECT_EQ(at(4, 4), 0.0f);
    EXPECT_EQ(at(5, 4), 255.0f);
    EXPECT_EQ(at(7, 4), 255.0f);
    EXPECT_EQ(at(8, 4), 50.0f);
    EXPECT_EQ(at(12, 4), 0.0f);
    EXPECT_EQ(at(12, 7), 255.0f);
}

TEST(BmVectorEntropy, HandComputedFields) {
    // Horizontal 0 1 1, vertical 0 0 2: differences 1 0 | 0 2 -> 0 twice,
    // 1 and 2 once: -(1/2 log 1/2 + 2 * 1/4 log 1/4) = 1.5 bits.
    FieldPtr field = NewField(1, 3, 8);
    const int8_t h[3] = {0, 1, 1}, v[3] = {0, 0, 2};
    std::copy_n(h, 3, static_cast<int8_t*>(field->horizontal));
    std::copy_n(v, 3, static_cast<int8_t*>(field->vertical));
    EXPECT_DOUBLE_EQ(BmVectorEntropy(field.get()), 1.5);
    // Rows are not restarted: a 2 x 2 field runs on from row to row.
    FieldPtr square = NewField(2, 2, 8);
    const int8_t sh[4] = {0, 0, 4, 4};
    std::copy_n(sh, 4, static_cast<int8_t*>(square->horizontal));
    // differences: h 0 4 0, v 0 0 0 -> five zeros and one 4
    EXPECT_NEAR(BmVectorEntropy(square.get()), -(5.0 / 6 * std::log2(5.0 / 6) + 1.0 / 6 * std::log2(1.0 / 6)), 1e-12);
    EXPECT_EQ(BmVectorEntropy(NewField(1, 1, 8, 5, -3).get()), 0.0);
    EXPECT_EQ(BmVectorEntropy(NewField(3, 4, 8, 7, 7).get()), 0.0);
}
