// Field upsampling, box smoothing, the value table and the hierarchical
// driver at the module's frame sizes and level tables.
#include <gtest/gtest.h>

#include <array>

#include "modules/video/me/BmHierarchy.h"
#include "modules/video/me/BmSearch.h"
#include "modules/video/me/MeSettings.h"
#include "platform/MessageRecorder.h"
#include "tests/modules/me/MeFrames.h"

using namespace ostrel::test;
using ostrel::platform::MessageRecorder;

TEST(UpsampleVF, CopiesAndInterpolatesTowardZero) {
    // The target starts at 9, so a vector that is not written shows up.
    FieldPtr one = NewField(1, 1, 8, -3, 5), four = NewField(2, 2, 4, 9, 9);
    UpsampleVF(one.get(), four.get());
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(Hx(four.get(), k), -3);
        EXPECT_EQ(Vy(four.get(), k), 5);
    }
    // 2 x 2 source (horizontal components) -> 4 x 4.
    FieldPtr src = NewField(2, 2, 8), dst = NewField(4, 4, 4);
    // The four source vectors land on the even rows and columns of the target: 1 at (0, 0), -4 at
    // (0, 2), 6 at (2, 0) and 3 at (2, 2). The places between two of them take the mean, for
    // example (1 - 4) / 2 = -1.5, cut to -1. The last row and column have no further neighbour and
    // repeat the one before.
    const int8_t s[4] = {1, -4, 6, 3};
    std::copy_n(s, 4, static_cast<int8_t*>(src->horizontal));
    UpsampleVF(src.get(), dst.get());
    const int8_t expected[16] = {1, -1, -4, -4,  //
                                 3, 1, 0, 0,     // (1 + 6) / 2, (-1 + 4) / 2, (-4 + 3) / 2 toward zero
                                 6, 4, 3, 3,     //
                                 6, 4, 3, 3};
    for (int k = 0; k < 16; ++k) EXPECT_EQ(Hx(dst.get(), k), expected[k]) << k;
}

TEST(BoxSmoothImg, ConstantStaysAndInteriorIsTheWindowMean) {
    // The smoothed image starts at 0, so pixels near the edge, where the 5 x 5 window does not
    // fit, must be written as well.
    ImagePtr constant = NewImage(9, 11, 42.5f), out = NewImage(9, 11, 0.0f);
    BoxSmoothImg(constant.get(), out.get(), 2);
    for (int i = 0; i < 99; ++i) EXPECT_FLOAT_EQ(out->FloatPlane()[i], 42.5f);

    const std::vector<float> noise = SmoothNoise(20, 23, 7, 0);
    ImagePtr src = NewImage(20, 23), dst = NewImage(20, 23);
    std::copy(noise.begin(), noise.end(), src->FloatPlane());
    const int r = 3;
    BoxSmoothImg(src.get(), dst.get(), r);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 23; ++x) {
            // A pixel nearer than r to an edge is expected to keep its source value, since its
            // window would leave the image.
            double expected = noise[y * 23 + x];
            if (y >= r && y < 20 - r && x >= r && x < 23 - r) {
                expected = 0.0;
                for (int dy = -r; dy <= r; ++dy)
                    for (int dx = -r; dx <= r; ++dx) expected += noise[(y + dy) * 23 + x + dx];
                // Radius 3 gives a window of 7 x 7 = 49 pixels.
                expected /= 49.0;
            }
            EXPECT_NEAR(dst->FloatPlane()[y * 23 + x], expected, 1e-3) << x << "," << y;
        }
    // Smaller than the window: only copied.
    ImagePtr tiny = NewImage(4, 30, 3.0f), tinyOut = NewImage(4, 30, 0.0f);
    // Index 35 is row 1, column 5. The window of radius 2 needs 5 rows and the image has 4; any
    // averaging would flatten this spike, so finding 100 again shows a plain copy.
    tiny->FloatPlane()[35] = 100.0f;
    BoxSmoothImg(tiny.get(), tinyOut.get(), 2);
    EXPECT_EQ(tinyOut->FloatPlane()[35], 100.0f);
}

TEST(BuildValueTable, ListsDistinctValuesInOrderOfFirstAppearance) {
    const int values[] = {3, 2, 3, 1, 2};
    // The table has room for five entries, the case in which all values differ; only the first
    // `distinct` of them are compared.
    int codes[5], table[5], distinct = 0;
    BuildValueTable(5, values, codes, &distinct, table);
    EXPECT_EQ(distinct, 3);
    EXPECT_EQ((std::array<int, 3>{table[0], table[1], table[2]}), (std::array<int, 3>{3, 2, 1}));
    // Each code is the position of its value in the table, so table[codes[i]] gives values[i]
    // back: code 2 at index 3 leads to the value 1.
    EXPECT_EQ((std::array<int, 5>{codes[0], codes[1], codes[2], codes[3], codes[4]}), (std::array<int, 5>{0, 1, 0, 2, 1}));
}

namespace {

// Owns both pyramids and frees them at the end of the scope, also when an ASSERT leaves Smooth
// early. Do not copy it: both copies would free the same pyramids.
struct Pyramids {
    BmPyramid* current = nullptr;
    BmPyramid* previous = nullptr;
    ~Pyramids() {
        FreeBmPyramid(current);
        FreeBmPyramid(previous);
    }
};

// The module's pyramids for a frame pair and a level table.
void Smooth(const FramePair& f, const MeLevelTable& t, Pyramids* p) {
    // The sizes of the stored arrays, margin included, and not the active size f.H x f.W.
    const int rows = f.current->nrow, cols = f.current->ncol;
    // ASSERT returns from the function it stands in without a value, so Smooth has to be void and
    // hands its result over through p.
    ASSERT_EQ(AllocBmPyramid(&p->current, rows, cols, FLOAT, SEQ_LUM, t.radiusCount), 0);
    ASSERT_EQ(AllocBmPyramid(&p->previous, rows, cols, FLOAT, SEQ_LUM, t.radiusCount), 0);
    // Each level is smoothed directly from the full frame with its own radius, not from the level
    // before it, so the levels do not depend on each other.
    for (int j = 0; j < t.radiusCount; ++j) {
        BoxSmoothImg(f.current.get(), BmPyramidLevels(p->current)[j], t.radii[j]);
        BoxSmoothImg(f.previous.get(), BmPyramidLevels(p->previous)[j], t.radii[j]);
    }
}

// Runs the whole chain for one frame pair: smooth both frames for each radius of the level table,
// then let the driver fill a field with one vector per block.
FieldPtr Hierarchical(const FramePair& f, const MeSettings& s, const MeLevelTable& t) {
    Pyramids p;
    Smooth(f, t, &p);
    // The start value 99 lies outside what the tests accept, so a block the driver skips cannot
    // pass as a result.
    FieldPtr out = NewField(f.H / s.blockSize, f.W / s.blockSize, s.blockSize, 99, 99);
    const BmLevelParams params{t.range, t.block, t.window, t.image, t.subsample};
    BmHierBlockMatch(p.current, p.previous, out.get(), s.searchMethod, s.levels, params, t.total);
    return out;
}

}  // namespace

TEST(BmHierBlockMatch, InteriorBlocksFindAGlobalShiftBeyondOneLevelsRange) {
    // Two levels "7 - 3" reach 10; three levels "7 - 3 - 1" reach 11.
    struct Case {
        int levels, maxDisplacement, vx, vy;
    };
    // In each case at least one component is longer than 7, so the first level cannot reach it
    // alone: 9 needs at least 2 more from the second. The components of 10 and 11 sit exactly at
    // the summed limit.
    const Case cases[] = {{2, 10, 9, -6}, {2, 10, -10, 4}, {3, 11, 11, 8}, {3, 11, -7, -11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.levels << " levels, shift " << c.vx << "," << c.vy);
        MeSettings s;
        s.levels = c.levels;
        s.maxDisplacement = c.maxDisplacement;
        s.blockSize = 8;
        MeLevelTable t;
        ASSERT_TRUE(MeMakeLevelTable(s, &t));
        const FramePair f = ShiftedPair(96, 128, t.total, c.vx, c.vy, 77 + c.levels, 2);
        MessageRecorder messages;
        FieldPtr out = Hierarchical(f, s, t);
        EXPECT_TRUE(messages.Empty());
        const int margin = 40;  // blocks whose windows stay well inside
        for (int by = 0; by < out->nrow; ++by)
            for (int bx = 0; bx < out->ncol; ++bx) {
                const int x = bx * 8, y = by * 8;
                // With 8-pixel blocks in the 128 x 96 frame this leaves x from 40 to 88 and y from
                // 40 to 56, which is 7 x 3 = 21 blocks.
                if (x < margin || y < margin || x + margin > f.W || y + margin > f.H) continue;
                const int k = by * out->ncol + bx;
                EXPECT_EQ(Hx(out.get(), k), c.vx) << "block " << bx << "," << by;
                EXPECT_EQ(Vy(out.get(), k), c.vy) << "block " << bx << "," << by;
            }
    }
}

TEST(BmHierBlockMatch, VectorsStayWithinTheMarginAtTheModulesSizes) {
    // Frames whose sides are not multiples of the coarse grids; every method,
    // level count and the two largest block sizes. No message, no read
    // outside (sanitizer build), every vector within +-T.
    struct Size {
        int W, H;
    };
    // Advances twice per combination, so the two frames of a pair come from different seeds and no
    // combination repeats another's noise.
    unsigned seed = 500;
    for (const Size size : {Size{176, 144}, Size{352, 288}})
        for (int levels : {2, 3})
            for (int block : {16, 8})
                for (int method : {kBmFullSearch, kBmOneTimeSearch, kBmNStepSearch}) {
                    SCOPED_TRACE(testing::Message() << size.W << "x" << size.H << " levels " << levels << " block "
                                                    << block << " method " << method);
                    MeSettings s;
                    s.levels = levels;
                    s.blockSize = block;
                    s.searchMethod = method;
                    s.maxDisplacement = levels == 2 ? 22 : 25;  // the largest choices
                    s.steps = 4;
                    MeLevelTable t;
                    ASSERT_TRUE(MeMakeLevelTable(s, &t));
                    // Unrelated frames: vectors go wherever the noise leads.
                    FramePair f = ShiftedPair(size.H, size.W, t.total, 0, 0, seed++, 1);
                    const FramePair other = ShiftedPair(size.H, size.W, t.total, 0, 0, seed++, 1);
                    // f keeps its own previous frame and gets a copy of the other pair's current
                    // frame, so no common motion links the two.
                    f.current = NewImage(other.current->nrow, other.current->ncol);
                    std::copy_n(other.current->FloatPlane(), static_cast<size_t>(other.current->nrow) * other.current->ncol,
                                f.current->FloatPlane());
                    MessageRecorder messages;
                    FieldPtr out = Hierarchical(f, s, t);
                    EXPECT_TRUE(messages.Empty()) << messages.Last();
                    for (int k = 0; k < out->nrow * out->ncol; ++k) {
                        // t.total is also the margin given to ShiftedPair, so a longer vector
                        // would lead an edge block out of the stored array.
                        ASSERT_LE(std::abs(Hx(out.get(), k)), t.total) << k;
                        ASSERT_LE(std::abs(Vy(out.get(), k)), t.total) << k;
                    }
                }
}

TEST(BmHierBlockMatch, InvalidMethodGivesItsMessageAndZeroVectors) {
    MeSettings s;
    s.levels = 2;
    MeLevelTable t;
    ASSERT_TRUE(MeMakeLevelTable(s, &t));
    const FramePair f = ShiftedPair(32, 32, t.total, 2, 2, 3);
    // Set only after the level table is made, so the invalid method first matters in the driver.
    s.searchMethod = 5;
    MessageRecorder messages;
    FieldPtr out = Hierarchical(f, s, t);
    EXPECT_EQ(messages.Last(), "BmHierBlockMatch - invalid search method");
    // The field started at 99, so zeros show that the driver cleared it and did not just return
    // early.
    for (int k = 0; k < out->nrow * out->ncol; ++k) EXPECT_EQ(Hx(out.get(), k), 0);
}
