// The hash, the position generator and the key.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <set>
#include <vector>

#include "modules/analysis/watermark/PermutationGenerator.h"
#include "modules/analysis/watermark/ProductHash.h"
#include "modules/analysis/watermark/WatermarkKey.h"

namespace {

// Checks the pieces that decide where a watermark bit goes: a 32-bit product hash, a generator
// that turns hashes into row and column remainders, and a key that bundles a size with such a
// generator. The generator takes the hash by pointer, so each test declares the hash first.
// Positions are row-major cell numbers and each Next call advances a counter, so the order of
// calls matters. Expected values come from hand calculation, from properties of the whole
// sequence, and from a second transcription of the rule.
TEST(ProductHash, MultipliesAddsHundredAndWrapsLike32Bits) {
    const CProductHash hash;
    EXPECT_EQ(hash.Hash(0, 5), 100);
    EXPECT_EQ(hash.Hash(-3, 7), 79);
    EXPECT_EQ(hash.Hash(65536, 65536), 100);          // 2^32 wraps to 0
    EXPECT_EQ(hash.Hash(INT_MAX, 2), -2 + 100);       // 2^32 - 2 is -2
    EXPECT_EQ(hash.Hash(INT_MIN, -1), INT_MIN + 100);  // no signed overflow trap
}

TEST(PermutationGenerator, FirstPositionsAsComputedByHand) {
    // Keys 0: every hash is 100. c = 1: q 0, r 1; a = 100 % 3 = 1, b = 101 % 5 = 1,
    // d = 101 % 3 = 2, so row 2, column 1. c = 2: a = 1, b = 102 % 5 = 2, d = 2.
    const CProductHash hash;
    CPermutationGenerator generator(&hash, 5, 3, 0, 0, 0);
    EXPECT_EQ(generator.Next(), 11);
    EXPECT_EQ(generator.Next(), 12);
}

struct GridCase {
    int width, height, k1, k2, k3;
};

TEST(PermutationGenerator, VisitsEveryCellOnceThenRepeatsTheLast) {
    const CProductHash hash;
    for (const GridCase& g : std::vector<GridCase>{
             {5, 3, 0, 0, 0}, {7, 4, 0, 0, 0}, {16, 9, 3, 5, 11}, {12, 12, 100000, 2, 3}, {1, 7, 4, 5, 6}}) {
        SCOPED_TRACE(testing::Message() << g.width << "x" << g.height << " keys " << g.k1 << "," << g.k2 << ","
                                        << g.k3);
        CPermutationGenerator generator(&hash, g.width, g.height, g.k1, g.k2, g.k3);
        std::set<int> seen;
        int last = -1;
        for (int i = 0; i < g.width * g.height; ++i) {
            last = generator.Next();
            ASSERT_GE(last, 0);
            ASSERT_LT(last, g.width * g.height);
            seen.insert(last);
        }
        // Each value was in range, so a set as large as the grid means no cell came twice.
        // Counting starts at 1, and the last call, c = width * height, gives r = 0 and q = height,
        // which leaves the same remainders as c = 0 would. On 5 x 3 with keys 0, c = 15 gives a =
        // 103 % 3 = 1, b = 0, d = 2, cell 10.
        EXPECT_EQ(seen.size(), static_cast<size_t>(g.width * g.height));
        EXPECT_EQ(generator.Next(), last);
        EXPECT_EQ(generator.Next(), last);
    }
}

TEST(PermutationGenerator, OneCellGridAndEmptyGrids) {
    const CProductHash hash;
    CPermutationGenerator one(&hash, 1, 1, 9, 8, 7);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(one.Next(), 0);
    for (auto [w, h] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{-2, 3}}) {
        CPermutationGenerator empty(&hash, w, h, 1, 2, 3);
        EXPECT_EQ(empty.Next(), -1);
    }
}

TEST(PermutationGenerator, ResetRepeatsTheFirstPosition) {
    const CProductHash hash;
    CPermutationGenerator generator(&hash, 16, 9, 3, 5, 7);
    const int first = generator.Next();
    const int second = generator.Next();
    generator.Next();
    generator.Reset();
    EXPECT_EQ(generator.Next(), first);
    EXPECT_EQ(generator.Next(), second);
    // The counter holds the number of the coming call: 1 after Reset, 3 after two more.
    EXPECT_EQ(generator.counter, 3);
}

// The rule written out once more in 32-bit unsigned arithmetic, with
// C's truncating remainder on the signed values.
int Transcribed(uint32_t c, int w, int h, uint32_t k1, uint32_t k2, uint32_t k3) {
    const auto f = [](uint32_t x, uint32_t y) { return x * y + 100u; };
    const int q = static_cast<int>(c) / w, r = static_cast<int>(c) % w;
    // The cast back to signed comes before the remainder, so a negative sum gives a negative row.
    // With w 13, h 11 and keys -1000, c = 1 has q 0 and r 1: a = -900 % 11 = -9, b = 9101 % 13 =
    // 1, d = -909 % 11 = -7, position -90.
    const int a = static_cast<int32_t>(f(k1, static_cast<uint32_t>(r)) + static_cast<uint32_t>(q)) % h;
    const int b = static_cast<int32_t>(f(k2, static_cast<uint32_t>(a)) + static_cast<uint32_t>(r)) % w;
    const int d = static_cast<int32_t>(f(k3, static_cast<uint32_t>(b)) + static_cast<uint32_t>(a)) % h;
    return d * w + b;
}

TEST(PermutationGenerator, WrappingAndNegativeKeysFollowThe32BitRule) {
    const CProductHash hash;
    const int w = 13, h = 11;
    for (const GridCase& g : std::vector<GridCase>{{w, h, 2000000000, -7, 123456789}, {w, h, -1000, -1000, -1000},
                                                   {w, h, INT_MAX, INT_MIN, 46341}}) {
        CPermutationGenerator generator(&hash, w, h, g.k1, g.k2, g.k3);
        bool outside = false;
        for (uint32_t c = 1; c <= static_cast<uint32_t>(w * h); ++c) {
            const int p = generator.Next();
            ASSERT_EQ(p, Transcribed(c, w, h, g.k1, g.k2, g.k3)) << "call " << c;
            outside = outside || p < 0 || p >= w * h;
        }
        if (g.k1 == -1000) {
            EXPECT_TRUE(outside);  // negative keys leave the grid: callers check
        }
    }
}

TEST(WatermarkKey, NamedNrlsbAndOwnsItsGenerator) {
    const CProductHash hash;
    const auto key = MakePermutationKey(hash, 4, 3, 10, 10, 1, 2, 3);
    EXPECT_EQ(key->name, "NRLSB");
    // The first size pair, not the 10 x 10 after it, becomes the key's own size.
    EXPECT_EQ(key->width, 4);
    EXPECT_EQ(key->height, 3);
    ASSERT_NE(key->generator, nullptr);
    EXPECT_GE(key->generator->Next(), 0);
}

}  // namespace
