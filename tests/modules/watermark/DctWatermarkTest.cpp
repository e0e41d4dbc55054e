// The DCT technique: its table, transforms, bit rule, capacity and refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "modules/analysis/watermark/DctWatermark.h"
#include "modules/analysis/watermark/DctWatermarkTable.h"
#include "modules/analysis/watermark/ProductHash.h"
#include "modules/analysis/watermark/WatermarkKey.h"
#include "platform/MessageRecorder.h"
#include "tests/modules/watermark/WatermarkTestPictures.h"

namespace {

using ostrel::platform::MessageRecorder;
using watermark_test::RandomBytes;
using watermark_test::Textured;

// Follows the DCT technique from its table through the block transforms and the rule for one bit
// up to whole pictures. A bit lies in the order of two coefficients of an 8x8 block, and a key's
// generator decides which block takes which signature pixel. Embedding transforms a block,
// exchanges the two coefficients if their order is wrong, transforms back and finally folds stray
// pixels into the byte range. Coefficients and pixels are both indexed as 8 * row + column.
// Refusals come back as a result that IsRefusedResult recognises.
TEST(DctWatermarkTable, FiveDigitEntriesAndTheirTranspose) {
    const DctMatrix64& t = DctWatermarkTable();
    for (int n = 0; n < 64; ++n) EXPECT_EQ(t[0][n], 0.125);
    // Entries for one horizontal step are sqrt(2)/8 * cos((2n + 1) * pi / 16), rounded to five
    // significant digits: 0.17338, 0.14698 and 0.098212 for n = 0, 1, 2. A table computed at full
    // precision would fail these exact comparisons.
    EXPECT_EQ(t[1][0], 0.17338);
    EXPECT_EQ(t[1][1], 0.14698);
    EXPECT_EQ(t[1][2], 0.098212);
    EXPECT_EQ(t[8][0], 0.17338);  // (u 1, v 0) at pixel (0, 0)
    const DctMatrix64& transposed = DctWatermarkTableTransposed();
    for (int k = 0; k < 64; ++k)
        for (int n = 0; n < 64; ++n) ASSERT_EQ(transposed[n][k], t[k][n]);
}

TEST(DctWatermark, ForwardThenInverseGivesTheBlockBack) {
    const DctMatrix64& t = DctWatermarkTable();
    CDctWatermark technique(2, 3, 3, 1, 10.0);
    for (unsigned seed = 1; seed <= 20; ++seed) {
        const ByteMatrix random = RandomBytes(8, 8, seed);
        DctBlockPixels block;
        for (int n = 0; n < 64; ++n) block[n] = static_cast<unsigned char>(random.GetAt(n));
        const DctCoefficients c = CDctWatermark::ForwardTransform(block);
        for (int k = 0; k < 64; ++k) {
            double s = 0;
            // Summing down a column of the table applies its transpose, which inverts an
            // orthogonal transform. The rounded entries make it only nearly orthogonal, hence the
            // tolerance of 0.01 here and the exact match only for the whole-number result below.
            for (int n = 0; n < 64; ++n) s += t[n][k] * c[n];
            ASSERT_NEAR(s, block[k], 0.01) << "seed " << seed << " pixel " << k;
        }
        const DctSpatialBlock back = technique.InverseTransform(c);
        for (int k = 0; k < 64; ++k) ASSERT_EQ(back[k], block[k]);
    }
    // Blocks that return to their own bytes must not widen these extremes beyond 0..255. The
    // strong exchange at the end relies on them to show that pixels left the range.
    EXPECT_EQ(technique.minValue, 0);
    EXPECT_EQ(technique.maxValue, 255);
}

TEST(DctWatermark, BitRuleExchangesOnlyAWrongOrder) {
    CDctWatermark technique(2, 3, 3, 1, 4.0);
    DctCoefficients c{};
    // The first coefficient is larger, which reads as 1, so embedding 1 changes nothing. Embedding
    // 0 swaps them to 3 and 10 and then moves them apart by half the strength each, to 1 and 12.
    c[8 * 2 + 3] = 10;
    c[8 * 3 + 1] = 3;
    DctCoefficients one = c;
    technique.EmbedBit(one, true);
    EXPECT_EQ(one, c);
    EXPECT_TRUE(technique.ReadBit(one));
    DctCoefficients zero = c;
    technique.EmbedBit(zero, false);
    EXPECT_EQ(zero[8 * 2 + 3], 3 - 2.0);
    EXPECT_EQ(zero[8 * 3 + 1], 10 + 2.0);
    EXPECT_FALSE(technique.ReadBit(zero));

    // The same position twice: equal coefficients, every bit reads 0.
    CDctWatermark same(2, 3, 2, 3, 4.0);
    DctCoefficients s = c;
    same.EmbedBit(s, true);
    EXPECT_FALSE(same.ReadBit(s));
}

TEST(DctWatermark, AllZeroSignatureChangesOnlyBlocksInTheWrongOrder) {
    const CProductHash hash;
    const ByteMatrix host = Textured(64, 64);
    // With as many signature pixels as blocks, the key reaches each of the 64 blocks. A block must
    // then change exactly when its original coefficients read 1.
    const ByteMatrix signature(8, 8);  // all 0: every block must read 0
    CDctWatermark technique(2, 3, 3, 1, 6.0);
    auto key = MakePermutationKey(hash, 8, 8, 8, 8, 1, 2, 3);
    const ByteMatrix marked = technique.Embed(host, &signature, key.get());
    ASSERT_EQ(marked.Width(), 64);
    int changedBlocks = 0;
    for (int p = 0; p < 64; ++p) {
        DctBlockPixels block;
        bool changed = false;
        for (int n = 0; n < 64; ++n) {
            // Block p = 10 lies in block row 1, column 2, so its pixel n = 9 is at row 9, column
            // 17.
            const int r = 8 * (p / 8) + n / 8, col = 8 * (p % 8) + n % 8;
            block[n] = host.Get(r, col);
            changed = changed || marked.Get(r, col) != host.Get(r, col);
        }
        EXPECT_EQ(changed, technique.ReadBit(CDctWatermark::ForwardTransform(block))) << "block " << p;
        changedBlocks += changed;
    }
    // Both outcomes must occur, or the comparison in the loop would have tested only one side of
    // the rule.
    EXPECT_GT(changedBlocks, 0);
    EXPECT_LT(changedBlocks, 64);
}

struct CapacityCase {
    int width, height, signaturePixels;
    bool accepted;
};

TEST(DctWatermark, CapacityIsTheNumberOfWholeBlocks) {
    const CProductHash hash;
    // Capacity is (width / 8) * (height / 8) in whole numbers: 20x20 holds 4 blocks like 16x16,
    // and a side of 7 holds none. The accepted cases use 4 signature pixels, since a recovered
    // signature of one pixel would look like a refusal.
    for (const CapacityCase& c : {CapacityCase{16, 16, 4, true}, CapacityCase{16, 16, 5, false},
                                  CapacityCase{20, 20, 4, true}, CapacityCase{20, 20, 6, false},
                                  CapacityCase{7, 100, 1, false}, CapacityCase{100, 7, 1, false}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " <- " << c.signaturePixels);
        const ByteMatrix host = Textured(c.width, c.height);
        const ByteMatrix signature = RandomBytes(c.signaturePixels, 1, 3);
        CDctWatermark technique(2, 3, 3, 1, 20.0);
        auto key = MakePermutationKey(hash, c.signaturePixels, 1, c.width / 8, c.height / 8, 1, 2, 3);
        EXPECT_EQ(IsRefusedResult(technique.Embed(host, &signature, key.get())), !c.accepted);
        EXPECT_EQ(IsRefusedResult(technique.Recover(host, key.get())), !c.accepted);
        // A lack of room leaves the status at 0, unlike the refused positions in the next test.
        EXPECT_EQ(technique.status, 0);
    }
}

TEST(DctWatermark, PositionsOutsideTheBlockAreRefusedBeforeAnyBlock) {
    const CProductHash hash;
    const ByteMatrix host = Textured(32, 32);
    const ByteMatrix signature = RandomBytes(2, 2, 1);
    struct Positions {
        int row1, col1, row2, col2;
    };
    // Rows and columns must each lie in 0..7; checking the combined index is not enough. Row 0,
    // column 9 gives index 9, the same as row 1, column 1, and row 2, column 8 gives 24, which
    // belongs to row 3.
    for (const Positions& p : {Positions{-1, 3, 3, 1}, Positions{2, 8, 3, 1}, Positions{2, 3, 8, 1},
                               Positions{0, 9, 1, 1}, Positions{2, 3, 3, -1}}) {
        MessageRecorder messages;
        CDctWatermark technique(p.row1, p.col1, p.row2, p.col2, 5.0);
        auto key = MakePermutationKey(hash, 2, 2, 4, 4, 1, 2, 3);
        EXPECT_TRUE(IsRefusedResult(technique.Embed(host, &signature, key.get())));
        EXPECT_TRUE(IsRefusedResult(technique.Recover(host, key.get())));
        EXPECT_EQ(technique.status, kWatermarkRefused);
        ASSERT_EQ(messages.Count(), 2u);
        EXPECT_EQ(messages.Texts()[0].rfind("CDctWatermark::Embed - ", 0), 0u) << messages.Texts()[0];
        EXPECT_EQ(messages.Texts()[1].rfind("CDctWatermark::Recover - ", 0), 0u) << messages.Texts()[1];
        // The counter still at 1 shows that neither call drew a position from the generator.
        EXPECT_EQ(static_cast<CPermutationGenerator&>(*key->generator).counter, 1) << "no block visited";
    }
}

TEST(DctWatermark, FoldBringsPushedPixelsBackAndKeepsTheRest) {
    // Only values outside the range move. Rescaling everything would take 100 to (100 + 20) * 255
    // / 290, about 105, but it must stay 100.
    std::vector<int> values = {-20, 0, 100, 255, 270};
    FoldIntoByteRange(values);
    // The line through (-20, 0) and (270, 255): -20 -> 0, 270 -> 255.
    EXPECT_EQ(values, (std::vector<int>{0, 0, 100, 255, 255}));
    std::vector<int> inside = {3, 200};
    FoldIntoByteRange(inside);
    EXPECT_EQ(inside, (std::vector<int>{3, 200}));
}

TEST(DctWatermark, AStrongExchangeOnAFullRangeHostEndsInRange) {
    // Black and white blocks: a large difference pushes pixels below 0 and
    // above 255, and the fold brings the picture back into 0..255.
    const CProductHash hash;
    ByteMatrix host(24, 16);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 24; ++c) host.Set(r, c, ((r / 2 + c / 2) % 2) ? 255 : 0);
    ByteMatrix signature(2, 2);
    for (int i = 0; i < 4; ++i) signature.SetAt(i, static_cast<unsigned char>(i % 2 ? 255 : 0));
    // Half the strength, 200, goes to each coefficient with a table weight of up to 0.17338, so a
    // pixel can shift by about 69 from the push alone.
    CDctWatermark technique(0, 1, 1, 0, 400.0);
    auto key = MakePermutationKey(hash, 2, 2, 3, 2, 0, 0, 0);
    std::set<int> visited;
    // Four signature pixels reach four of the six blocks. These calls advance the generator, so
    // the check of unvisited blocks relies on Embed starting the sequence over.
    for (int i = 0; i < 4; ++i) visited.insert(key->generator->Next());
    const ByteMatrix marked = technique.Embed(host, &signature, key.get());
    ASSERT_EQ(marked.Width(), 24);
    EXPECT_TRUE(technique.minValue < 0 || technique.maxValue > 255);
    int changed = 0;
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 24; ++c) {
            if (!visited.count(3 * (r / 8) + c / 8)) {
                EXPECT_EQ(marked.Get(r, c), host.Get(r, c)) << "unvisited pixels keep their values";
            }
            changed += marked.Get(r, c) != host.Get(r, c);
        }
    EXPECT_GT(changed, 0);
}

}  // namespace
