// The three block searches and the two criteria against an independent
// full search, on frames moved by known vectors.
#include <gtest/gtest.h>

#include <cmath>

#include "modules/video/me/BmSearch.h"
#include "platform/MessageRecorder.h"
#include "tests/modules/me/MeFrames.h"

using namespace ostrel::test;
using ostrel::platform::MessageRecorder;

namespace {

// Block side in pixels wherever a test does not choose its own.
constexpr int kBlock = 8;

// Fills the search arguments for a frame pair. The struct only borrows the pointers, so frames,
// output and initial field must outlive the search. Without an initial field the tests expect
// vectors counted from zero.
BmSearchArgs Args(const FramePair& f, VF* out, int criterion = kBmCriterionSAD, const VF* initial = nullptr) {
    BmSearchArgs a;
    a.current = f.current.get();
    a.previous = f.previous.get();
    a.out = out;
    a.initial = initial;
    // The matching block equals the grid block of the output field; a test that wants them to
    // differ sets these afterwards.
    a.blockHeight = a.blockWidth = out->blockWidth;
    a.criterion = criterion;
    a.margin = f.w;
    return a;
}

// Makes a field with one vector per whole block: 40 x 48 pixels give 5 rows of 6. With h and v set
// it serves as an initial field.
FieldPtr FieldFor(const FramePair& f, int h = 0, int v = 0, int block = kBlock) {
    return NewField(f.H / block, f.W / block, block, h, v);
}

// The full search written out plainly: offsets d in raster order (dy outer,
// dx inner), previous block at (x - dx, y - dy), strictly better MAD wins.
void IndependentFullSearch(const FramePair& f, int r, int block, int* vx, int* vy, int x, int y) {
    // The largest float, so the first usable candidate is taken whatever its error.
    float best = 3.4028235e38f;
    *vx = *vy = 0;
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            // The vector is the negated offset. Scanning offsets upward from -r therefore tries
            // vectors downward from +r, and this order decides which of several equal candidates
            // is kept.
            const float mad = BlockMad(f, x, y, block, -dx, -dy);
            // Negative results are not accepted as errors. The strict comparison keeps the earlier
            // of two equal candidates; with >= the ties would fall differently from the search
            // under test.
            if (mad >= 0 && best > mad) {
                best = mad;
                *vx = -dx;
                *vy = -dy;
            }
        }
}

// Blocks whose every candidate lies in the active frame.
bool Interior(const FramePair& f, int x, int y, int block, int reach) {
    // The reach is needed on all four sides. In an 80-pixel wide frame with block 8 and reach 4,
    // the block columns from x = 8 to x = 64 pass.
    return x - reach >= 0 && y - reach >= 0 && x + block + reach <= f.W && y + block + reach <= f.H;
}

struct Shift {
    int vx, vy, range;
};

}  // namespace

TEST(BmBruteForceSearch, EqualsAnIndependentFullSearchOnEveryBlock) {
    // Shifts at the range limit and blocks at the frame edges included.
    const Shift shifts[] = {{0, 0, 3}, {3, -3, 3}, {-2, 1, 3}, {4, 4, 4}, {-4, 2, 4}, {1, -4, 5}};
    unsigned seed = 11;
    for (const Shift& s : shifts) {
        SCOPED_TRACE(testing::Message() << "shift " << s.vx << "," << s.vy << " range " << s.range);
        // The range is also the margin, so an edge block moved by the full range still lies inside
        // the stored arrays.
        const FramePair f = ShiftedPair(40, 48, s.range, s.vx, s.vy, seed++);
        FieldPtr out = FieldFor(f);
        MessageRecorder messages;
        BmBruteForceSearch(Args(f, out.get()), s.range);
        EXPECT_TRUE(messages.Empty());
        for (int by = 0; by < out->nrow; ++by)
            for (int bx = 0; bx < out->ncol; ++bx) {
                int vx, vy;
                // Recomputed from the frames for each block, so ties and edge blocks are compared
                // too, not only blocks that find the true shift.
                IndependentFullSearch(f, s.range, kBlock, &vx, &vy, bx * kBlock, by * kBlock);
                const int k = by * out->ncol + bx;
                EXPECT_EQ(Hx(out.get(), k), vx) << "block " << bx << "," << by;
                EXPECT_EQ(Vy(out.get(), k), vy) << "block " << bx << "," << by;
            }
    }
}

TEST(BmBruteForceSearch, FindsTheTranslationBySadAndSsd) {
    // The margin holds the pattern too, so every block sees its match.
    const FramePair f = ShiftedPair(32, 40, 6, -5, 3, 5, 2, true);
    for (int criterion : {kBmCriterionSAD, kBmCriterionSSD}) {
        SCOPED_TRACE(criterion);
        FieldPtr out = FieldFor(f);
        // Range 6 goes past both components of the shift, so the true vector is not found merely
        // because the search ends there.
        BmBruteForceSearch(Args(f, out.get(), criterion), 6);
        for (int k = 0; k < out->nrow * out->ncol; ++k) {
            EXPECT_EQ(Hx(out.get(), k), -5);
            EXPECT_EQ(Vy(out.get(), k), 3);
        }
    }
}

TEST(BmSearches, FastSearchesNeverBeatTheFullSearchAndFindShiftsInReach) {
    // On noise a fast search may stop in a local minimum; on the patterns
    // whose error falls toward the true vector it must reach it.
    struct Case {
        const char* name;
        // The reach is the longest component a search can return: r itself for one-at-a-time, 2^N
        // - 1 for N steps, so 3 steps reach 4 + 2 + 1 = 7 and 2 steps reach 3.
        int vx, vy, range, reach;  // range: r, or N for the N-step search
        Pattern pattern;
    };
    const Case cases[] = {
        {"one-at-a-time", 3, -2, 4, 4, Pattern::RampAndRows}, {"one-at-a-time", -4, 4, 4, 4, Pattern::RampAndRows},
        {"one-at-a-time", 2, 3, 4, 4, Pattern::Noise},        {"n-step", 7, -7, 3, 7, Pattern::Triangles},
        {"n-step", -5, 2, 3, 7, Pattern::Triangles},          {"n-step", 1, 3, 2, 3, Pattern::Triangles},
        {"n-step", -6, 5, 3, 7, Pattern::Noise},
    };
    unsigned seed = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.vx << "," << c.vy);
        const int block = c.pattern == Pattern::Triangles ? 16 : kBlock;
        const FramePair f = ShiftedPair(64, 80, c.reach, c.vx, c.vy, seed++, 2, false, c.pattern);
        FieldPtr fast = FieldFor(f, 0, 0, block), full = FieldFor(f, 0, 0, block);
        // The first letter of the name selects the search, so a new case must keep to these names.
        if (c.name[0] == 'o') BmOneTimeSearch(Args(f, fast.get()), c.range);
        else BmNStepSearch(Args(f, fast.get()), c.range);
        // Takes the reach and not the range: with N = 3 the full search has to cover 7, or the
        // fast search could find a better block outside it.
        BmBruteForceSearch(Args(f, full.get()), c.reach);
        for (int by = 0; by < fast->nrow; ++by)
            for (int bx = 0; bx < fast->ncol; ++bx) {
                const int k = by * fast->ncol + bx, x = bx * block, y = by * block;
                // Both vectors are measured again with the same BlockMad, so the comparison does
                // not depend on errors computed inside the searches.
                const float fastMad = BlockMad(f, x, y, block, Hx(fast.get(), k), Vy(fast.get(), k));
                const float fullMad = BlockMad(f, x, y, block, Hx(full.get(), k), Vy(full.get(), k));
                EXPECT_GE(fastMad, fullMad) << "block " << bx << "," << by;
                // The margin does not hold the pattern here, so a block near the edge may have no
                // exact match and only its error is compared.
                if (c.pattern != Pattern::Noise && Interior(f, x, y, block, c.reach)) {
                    EXPECT_EQ(Hx(fast.get(), k), c.vx) << "block " << bx << "," << by;
                    EXPECT_EQ(Vy(fast.get(), k), c.vy) << "block " << bx << "," << by;
                }
            }
    }
}

TEST(BmSearches, DegenerateRangesAndFlatFrames) {
    // Range 0 (or no steps) keeps the initial vector; on a flat frame every
    // candidate ties and the first in the list wins: dx = dy = -reach.
    const FramePair moving = ShiftedPair(24, 24, 7, 2, 1, 3);
    // 38 = 24 + 2 * 7: the margin of 7 leaves room for the longest reach below, that of three
    // steps.
    const FramePair flat{NewImage(38, 38, 90.0f), NewImage(38, 38, 90.0f), 24, 24, 7};
    FieldPtr initial = FieldFor(moving, 2, -1);
    struct Case {
        const char* name;
        void (*search)(const BmSearchArgs&, int);
        // The component expected on the flat frame; the cases with range 0 do not use it.
        int range, flatVector;
    };
    // The first offset is -reach and the vector is its negative, so r = 5 gives +5. The N-step
    // search takes the first candidate in each step and adds up 4, 6, 7.
    const Case cases[] = {{"full r=0", BmBruteForceSearch, 0, 0},  {"one-at-a-time r=0", BmOneTimeSearch, 0, 0},
                          {"n-step N=0", BmNStepSearch, 0, 0},     {"full r=5", BmBruteForceSearch, 5, 5},
                          {"one-at-a-time r=4", BmOneTimeSearch, 4, 4}, {"n-step N=3", BmNStepSearch, 3, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FieldPtr out = FieldFor(moving);
        if (c.range == 0) {
            // The frames move by (2, 1) but the search starts at (2, -1), so a result that
            // followed the motion would fail.
            c.search(Args(moving, out.get(), kBmCriterionSAD, initial.get()), 0);
            for (int k = 0; k < out->nrow * out->ncol; ++k) {
                EXPECT_EQ(Hx(out.get(), k), 2);
                EXPECT_EQ(Vy(out.get(), k), -1);
            }
        } else {
            c.search(Args(flat, out.get()), c.range);
            for (int k = 0; k < out->nrow * out->ncol; ++k) {
                EXPECT_EQ(Hx(out.get(), k), c.flatVector);
                EXPECT_EQ(Vy(out.get(), k), c.flatVector);
            }
        }
    }
}

TEST(BmSearches, OneAtATimeSearchesVerticallyInTheColumnOfItsHorizontalResult) {
    // The initial vector (1, 1) plus the offsets found gives the true (3, -2).
    const FramePair f = ShiftedPair(40, 40, 6, 3, -2, 8, 2, true, Pattern::RampAndRows);
    FieldPtr initial = FieldFor(f, 1, 1), out = FieldFor(f);
    // From (1, 1) the search has to add 2 horizontally and -3 vertically, the latter exactly at
    // its range of 3.
    BmOneTimeSearch(Args(f, out.get(), kBmCriterionSAD, initial.get()), 3);
    for (int k = 0; k < out->nrow * out->ncol; ++k) {
        EXPECT_EQ(Hx(out.get(), k), 3);
        EXPECT_EQ(Vy(out.get(), k), -2);
    }
}

TEST(BmSearches, InvalidCriterionKeepsTheInitialVectorAfterItsMessage) {
    const FramePair f = ShiftedPair(16, 16, 3, 1, 1, 9);
    // Differs from the true shift (1, 1) and from zero, so neither a completed search nor a
    // cleared field would pass.
    FieldPtr initial = FieldFor(f, -1, 2);
    struct Case {
        void (*search)(const BmSearchArgs&, int);
        int range;
        const char* message;
    };
    const Case cases[] = {{BmBruteForceSearch, 2, "BmBruteForceSearch - Invalid evaluation criterium"},
                          {BmOneTimeSearch, 2, "BmOneTimeSearch - Invalid evaluation criterium"},
                          {BmNStepSearch, 2, "BmNStepSearch - Criterium not yet implemented"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        MessageRecorder messages;
        FieldPtr out = FieldFor(f);
        c.search(Args(f, out.get(), 7, initial.get()), c.range);
        ASSERT_FALSE(messages.Empty());
        // Only the last text is compared; how many messages a search gives is left open.
        EXPECT_EQ(messages.Last(), c.message);
        for (int k = 0; k < out->nrow * out->ncol; ++k) {
            EXPECT_EQ(Hx(out.get(), k), -1);
            EXPECT_EQ(Vy(out.get(), k), 2);
        }
    }
}

TEST(BmMinSAD, WindowWithoutPairsTakesTheCentreAfterThreeMessages) {
    // A matching block placed far outside the arrays has no pair at all.
    const FramePair f = ShiftedPair(16, 16, 2, 0, 0, 4);
    FieldPtr out = FieldFor(f);
    BmSearchArgs a = Args(f, out.get());
    // The frame is 16 pixels wide, 20 with its margins, so an offset of 100 puts each candidate
    // beyond it.
    a.offsetX = 100;
    MessageRecorder messages;
    BmBruteForceSearch(a, 2);
    // Three messages for each of the 2 x 2 blocks, 12 in all; texts 0 to 2 belong to the first
    // block.
    ASSERT_EQ(messages.Count(), 3u * out->nrow * out->ncol);
    EXPECT_EQ(messages.Texts()[0], "BmMinSAD - Software Error: Not enough points in window for calculation SAD");
    EXPECT_EQ(messages.Texts()[2], "Optimal motion vector is reset to zero ...");
    for (int k = 0; k < out->nrow * out->ncol; ++k) EXPECT_EQ(Hx(out.get(), k), 0);
}

TEST(BmMinSSD, CountsOnlyPairsInsideTheFramesForEveryRepresentation) {
    // Byte and integer frames whose edge blocks' candidates reach past the
    // arrays (the sanitizer build watches the reads); interior blocks find
    // the true vector (1, -1).
    const int H = 16, W = 16, w = 2, rows = H + 2 * w, cols = W + 2 * w;
    const FramePair f = ShiftedPair(H, W, w, 1, -1, 21, 2, true);
    for (int representation : {PACKED, INTEGER}) {
        SCOPED_TRACE(representation);
        LumImage *cur = nullptr, *prev = nullptr;
        AllocImg(&cur, rows, cols, representation, SEQ_LUM);
        AllocImg(&prev, rows, cols, representation, SEQ_LUM);
        // The owners free the two images at the end of each pass; the search arguments below only
        // borrow them.
        ImagePtr curOwner(cur), prevOwner(prev);
        for (int i = 0; i < rows * cols; ++i) {
            // Equal floats round to equal integers, so the exact match at the true vector survives
            // in both representations.
            const auto c = static_cast<int>(std::lround(f.current->FloatPlane()[i]));
            const auto p = static_cast<int>(std::lround(f.previous->FloatPlane()[i]));
            if (representation == PACKED) {
                cur->BytePlane()[i] = static_cast<uint8_t>(c);
                prev->BytePlane()[i] = static_cast<uint8_t>(p);
            } else {
                cur->IntPlane()[i] = c;
                prev->IntPlane()[i] = p;
            }
        }
        FieldPtr out = NewField(H / 4, W / 4, 4);
        BmSearchArgs a;
        a.current = cur;
        a.previous = prev;
        a.out = out.get();
        a.blockHeight = a.blockWidth = 12;  // larger than the grid block, reaching out
        a.offsetX = a.offsetY = 4;
        a.criterion = kBmCriterionSSD;
        a.margin = w;
        MessageRecorder messages;
        BmBruteForceSearch(a, 2);
        // Edge blocks lose some of their pairs but keep enough for a result, unlike the far offset
        // in the SAD test.
        EXPECT_TRUE(messages.Empty());
        // Index 5 in the 4 x 4 grid: the block that starts at pixel (4, 4), away from the frame
        // edge.
        const int k = 1 * out->ncol + 1;
        EXPECT_EQ(Hx(out.get(), k), 1);
        EXPECT_EQ(Vy(out.get(), k), -1);
    }
}
