// The codebook image's size rules and its layout walk, and the header
// checks every reader relies on.
#include <gtest/gtest.h>

#include <vector>

#include "modules/still/vq/VqLayout.h"
#include "tests/modules/vq/VqTestSupport.h"

namespace {

// Checks the arithmetic that places codevectors in a codebook picture: how large it must be, where
// each vector lies and which headers are refused. VqCodebookSize turns a header into rows and
// columns, and VqLayoutWalk must step through that same area, so the two are run against each
// other over many headers. VqCodebookProblem compares a picture with the size its own header asks
// for. A header is width, height, smallest and largest rate, held in the first four samples.
TEST(VqLayout, SizesFollowTheNarrowAndWideRules) {
    // Narrow pictures have 2^maxRate * width + 4 columns and one band per rate: {8, 2, 12, 12}
    // gives 4096 * 8 + 4 = 32772. Wide ones put 64 vectors side by side, so rate 9 with its 512
    // vectors needs 512 / 64 = 8 bands.
    const struct {
        VqHeader header;
        int64_t cols, rows;
    } cases[] = {
        {{4, 4, 1, 8}, 1028, 32},       // narrow: 2^8 * 4 + 4, eight bands of 4 rows
        {{10, 10, 1, 9}, 644, 200},     // wide: 64 * 10 + 4; bands 6 * 1 + 2 + 4 + 8 = 20
        {{10, 10, 1, 8}, 648, 120},     // wide with max 8: 64 * 10 + 8
        {{10, 2, 3, 10}, 648, 2 * 34},  // wide with max 10: bands 4 + 2 + 4 + 8 + 16 = 34
        {{10, 10, 1, 6}, 644, 60},      // H > 8 but max 6: narrow
        {{8, 2, 12, 12}, 32772, 2},     // H = 8 is narrow at any rate
        {{32, 1, 1, 12}, 2052, 1 * (6 + 2 + 4 + 8 + 16 + 32 + 64)},
    };
    for (const auto& c : cases) {
        int64_t rows = 0, cols = 0;
        ASSERT_TRUE(VqCodebookSize(c.header, &rows, &cols));
        EXPECT_EQ(cols, c.cols) << c.header.width << "x" << c.header.height << " max " << c.header.maxRate;
        EXPECT_EQ(rows, c.rows) << c.header.width << "x" << c.header.height << " max " << c.header.maxRate;
    }
    // Starting at 1 lets the first refusal prove that rows is set to 0 and not just left alone.
    int64_t rows = 1, cols = 1;
    for (const VqHeader bad : {VqHeader{0, 4, 1, 8}, VqHeader{4, 0, 1, 8}, VqHeader{4, 4, 0, 8},
                               VqHeader{4, 4, 1, 13}, VqHeader{4, 4, 5, 4}}) {
        EXPECT_FALSE(VqCodebookSize(bad, &rows, &cols));
        EXPECT_EQ(rows, 0);
    }
}

TEST(VqLayout, WalkStartsRightOfTheHeaderAndGivesEachRateNewBands) {
    VqLayoutWalk walk(4, 4, 1028);
    EXPECT_EQ(walk.Row(), 0);
    EXPECT_EQ(walk.Col(), 4);  // rate 1, vector 0: columns 4..7
    walk.NextVector();
    EXPECT_EQ(walk.Col(), 8);  // vector 1: columns 8..11
    walk.NextVector();
    walk.EndRate();
    EXPECT_EQ(walk.Row(), 4);  // rate 2 at row 4, column 0
    EXPECT_EQ(walk.Col(), 0);

    // Every rate of every sensible header walks inside the size it gives,
    // ending exactly at its last band.
    for (int h : {1, 2, 4, 9, 10, 32})
        for (int minRate = 1; minRate <= 12; minRate += 3)
            for (int maxRate = minRate; maxRate <= 12; ++maxRate) {
                const VqHeader header{h, 3, minRate, maxRate};
                int64_t rows = 0, cols = 0;
                ASSERT_TRUE(VqCodebookSize(header, &rows, &cols));
                // The walk is given the column count but no rates, so it must find the end of a
                // band from the columns.
                VqLayoutWalk w(h, 3, cols);
                for (int r = minRate; r <= maxRate; ++r) {
                    for (int k = 0; k < (1 << r); ++k) {
                        // Checked before NextVector, because the place after the last vector of a
                        // band need not fit.
                        ASSERT_LE(w.Col() + h, cols);
                        ASSERT_LE(w.Row() + 3, rows);
                        w.NextVector();
                    }
                    w.EndRate();
                }
                // Equality matters: a smaller row would mean bands that the size counts but no
                // rate fills.
                EXPECT_EQ(w.Row(), rows) << h << " " << minRate << ".." << maxRate;
            }
}

TEST(VqLayout, ProblemsOfACodebookImage) {
    // The picture is sized for 4x4 vectors at rates 1..8, 1028 x 32, plus the deltas, whatever
    // header is then written into it. Each failing case thus breaks either the size or the header.
    const auto problem = [](VqHeader header, int rowsDelta, int colsDelta) {
        int64_t rows = 0, cols = 0;
        VqCodebookSize(VqHeader{4, 4, 1, 8}, &rows, &cols);
        std::vector<float> samples(static_cast<size_t>(rows + rowsDelta) * (cols + colsDelta), 0.0f);
        samples[0] = static_cast<float>(header.width);
        samples[1] = static_cast<float>(header.height);
        samples[2] = static_cast<float>(header.minRate);
        samples[3] = static_cast<float>(header.maxRate);
        LumImage img = ostrel::test::FloatImage(samples, static_cast<int>(rows + rowsDelta),
                                                static_cast<int>(cols + colsDelta));
        return VqCodebookProblem(img);
    };
    // An empty text means that no problem was found.
    EXPECT_EQ(problem({4, 4, 1, 8}, 0, 0), "");
    EXPECT_EQ(problem({4, 4, 1, 8}, 0, -1), "A 4x4 Codebook for rates 1..8 is 1028 x 32 pixels, but this one is 1027 x 32.");
    EXPECT_EQ(problem({4, 4, 1, 8}, 1, 0), "A 4x4 Codebook for rates 1..8 is 1028 x 32 pixels, but this one is 1028 x 33.");
    EXPECT_EQ(problem({0, 4, 1, 8}, 0, 0), "Its vector size 0x4 is not valid: both must be at least 1.");
    EXPECT_EQ(problem({4, 4, 1, 20}, 0, 0), "Its rates 1..20 are not valid: they must lie within 1..12, smallest first.");
    EXPECT_EQ(problem({4, 4, 8, 1}, 0, 0), "Its rates 8..1 are not valid: they must lie within 1..12, smallest first.");

    // Three samples cannot hold the four header values.
    std::vector<float> tiny(3, 1.0f);
    EXPECT_EQ(VqCodebookProblem(ostrel::test::FloatImage(tiny, 1, 3)), "The Codebook image is too small to hold its header.");
    // Header values that no float-to-int truncation could hold are clamped, not undefined.
    std::vector<float> huge = {3e38f, -3e38f, 1.0f, 2.0f};
    VqHeader h;
    // Reading succeeds even with these senseless values, so judging them is left to the other
    // checks. Just the signs are tested below, not the exact limits.
    ASSERT_TRUE(VqReadHeader(ostrel::test::FloatImage(huge, 1, 4), &h));
    EXPECT_GT(h.width, 0);
    EXPECT_LT(h.height, 0);
}

}  // namespace
