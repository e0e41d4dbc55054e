// The decoder's views on scripted frames of 2x2 macroblocks: golden pixel
// probes for vectors, division, bits and intra marks; the texts that end a
// run; count checks; count-0 records that leave a view as it was; legend
// heights.
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/Dib.h"
#include "imaging/DibYuvDrawing.h"
#include "modules/video/h264/H264Error.h"
#include "modules/video/h264dec/H264Views.h"
#include "tests/modules/h264dec/H264DecTestSupport.h"

using namespace ostrel::h264dec;
using namespace h264dectest;
using ostrel::h264::H264Error;

namespace {

// A black RGB picture of 32 x 32.
void Black(CDib& d, int w = 32, int h = 32) {
    ASSERT_TRUE(d.Allocate24Bit(w, h));
    d.SetValid(true);
    std::memset(d.GetBits(), 0, d.GetBitsSize());
}

int Rgb(const CDib& d, int x, int y) {
    const BgrPixel p = d.GetPixelColor(y, x);
    return DibRgb(p.red, p.green, p.blue);
}

std::string Raised(const std::function<void()>& f) {
    try {
        f();
    } catch (const H264Error& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(H264Views, ForwardVectorOfAPPicture) {
    FrameScript f(32, 32, /*P*/ 0);
    f.Set("MBTYPE", {1, 0, 0, 0});
    f.Set("MV0X", f.Blocks(0, 5));
    f.Set("MV0Y", f.Blocks(0, -2));
    ScriptedProcess p(Stream({f}));
    CDib d;
    Black(d);
    DrawMotionVectors(*p, &d);
    EXPECT_EQ(Rgb(d, 8, 8), kVectorStartColour);
    EXPECT_EQ(Rgb(d, 9, 8), kList0Colour);  // (5, -2) quarter pixels -> (2, -1)
    EXPECT_EQ(Rgb(d, 10, 7), 0);            // the end point is not drawn
    EXPECT_EQ(Rgb(d, 7, 8), 0);

    FrameScript bad = f;
    bad.Set("MV1X", f.Blocks(0, 4));
    bad.Set("MV1Y", f.Blocks(0, 0));
    ScriptedProcess q(Stream({bad}));
    EXPECT_EQ(Raised([&] { DrawMotionVectors(*q, &d); }), "Two MV in non B Frame");
}

TEST(H264Views, BackwardVectorOfABPictureIsReversed) {
    FrameScript f(32, 32, /*B*/ 1);
    f.Set("MBTYPE", {0, 1, 0, 0});
    f.Set("MV1X", f.Blocks(4, 8));  // macroblock 1 starts at block 4
    f.Set("MV1Y", f.Blocks(4, 0));
    f.Set("MV0X", f.Blocks(0, 0));
    f.Set("MV0Y", f.Blocks(0, 0));
    ScriptedProcess p(Stream({f}));
    CDib d;
    Black(d);
    DrawMotionVectors(*p, &d);
    EXPECT_EQ(Rgb(d, 24, 8), kVectorStartColour);
    EXPECT_EQ(Rgb(d, 23, 8), kList1Colour);  // (8, 0) drawn as (-2, 0)
    EXPECT_EQ(Rgb(d, 25, 8), 0);
}

TEST(H264Views, BitsGreyFromFiftyFiveToTheLargest) {
    FrameScript f;
    f.Set("MBTYPE", {1, 1, 1, 1});
    f.Set("MBBITCOUNT", {0, 10, 5, 0});
    ScriptedProcess p(Stream({f}));
    CDib d;
    Black(d);
    DrawMbBits(*p, &d);
    EXPECT_EQ(Rgb(d, 3, 3), DibRgb(55, 55, 55));
    EXPECT_EQ(Rgb(d, 20, 3), DibRgb(255, 255, 255));
    EXPECT_EQ(Rgb(d, 3, 20), DibRgb(155, 155, 155));

    FrameScript zero;
    zero.Set("MBTYPE", {1, 1, 1, 1});
    zero.Set("MBBITCOUNT", {0, 0, 0, 0});
    ScriptedProcess q(Stream({zero}));
    DrawMbBits(*q, &d);
    for (auto [x, y] : {std::pair{3, 3}, {20, 3}, {30, 30}}) EXPECT_EQ(Rgb(d, x, y), DibRgb(55, 55, 55));
}

TEST(H264Views, SubBlockSplitsAndColours) {
    FrameScript f;
    f.Set("MBTYPE", {8, 2, 3, 10});
    f.Set("B8MODE", {6, 5, 7, 0, /*mb 1..3*/ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    f.Set("B8PDIR", {0, 0, 1, 0, /*mb 1*/ 1, 0, 0, 0, /*mb 2*/ 0, 0, 0, 0, 0, 0, 0, 0});
    ScriptedProcess p(Stream({f}));
    CDib d;
    Black(d);
    DrawBlockDivision(*p, &d);
    // 4x8 (top-left sub-block): the vertical split only.
    EXPECT_EQ(Rgb(d, 3, 3), kForwardColour);
    EXPECT_EQ(Rgb(d, 4, 3), kForwardColour);
    EXPECT_EQ(Rgb(d, 1, 3), 0);
    EXPECT_EQ(Rgb(d, 1, 4), 0);
    // 8x4 (top-right): the horizontal split only.
    EXPECT_EQ(Rgb(d, 10, 3), kForwardColour);
    EXPECT_EQ(Rgb(d, 10, 4), kForwardColour);
    EXPECT_EQ(Rgb(d, 11, 1), 0);
    EXPECT_EQ(Rgb(d, 12, 1), 0);
    // 4x4 (bottom-left, backward): both.
    EXPECT_EQ(Rgb(d, 3, 10), kBackwardColour);
    EXPECT_EQ(Rgb(d, 1, 11), kBackwardColour);
    // Direct (bottom-right): its box in the direct colour.
    EXPECT_EQ(Rgb(d, 10, 8), kDirectColour);
    EXPECT_EQ(Rgb(d, 10, 10), 0);
    // 16x8 (macroblock 1, backward): the split rows 8 and 7.
    EXPECT_EQ(Rgb(d, 20, 7), kBackwardColour);
    EXPECT_EQ(Rgb(d, 20, 8), kBackwardColour);
    // 8x16 (macroblock 2, forward): the split columns 8 and 7.
    EXPECT_EQ(Rgb(d, 7, 20), kForwardColour);
    EXPECT_EQ(Rgb(d, 8, 20), kForwardColour);
    // Intra 16x16: the box in the intra colour.
    EXPECT_EQ(Rgb(d, 20, 16), kIntraColour);
}

TEST(H264Views, DivisionOverThePictureKeepsItsBrightness) {
    CDib d;
    ASSERT_TRUE(d.Allocate24Bit(32, 32));
    std::string y(32 * 32, char(100)), uv(16 * 16, char(128));
    StoreH264Frame(&d, reinterpret_cast<const uint8_t*>(y.data()), reinterpret_cast<const uint8_t*>(uv.data()),
                   reinterpret_cast<const uint8_t*>(uv.data()), false);
    int none[4] = {0, 0, 0, 0};
    DrawMbDivision(&d, 0, 0, 1, none, none);
    const BgrPixel p = d.GetPixelColor(0, 5);  // still Y, U, V
    EXPECT_EQ(p.blue, 100);
    EXPECT_NE(p.green, 128);
}

TEST(H264Views, BadCodesEndTheRun) {
    CDib d;
    Black(d);
    int modes[4] = {2, 0, 0, 0}, dirs[4] = {0, 0, 0, 0};
    EXPECT_EQ(Raised([&] { DrawMbDivision(&d, 0, 0, 8, modes, dirs); }), "bad b8mode");
    EXPECT_EQ(Raised([&] { DrawMbDivision(&d, 0, 0, 11, modes, dirs); }), "bad type");
    EXPECT_EQ(Raised([&] { DrawIntra16Mode(&d, 0, 0, 4); }), "bad type of 16ipred");
    EXPECT_EQ(Raised([&] { DrawIntra4Mode(&d, 0, 0, 9, kIntraColour); }), "bad type of ipred");
    FrameScript f;
    f.Set("MBTYPE", {9, 14, 0, 0});
    f.Set("IMODE", std::vector<int32_t>(64, 2));
    ScriptedProcess p(Stream({f}));
    EXPECT_EQ(Raised([&] { DrawIntraModes(*p, &d); }), "What is PCM?");
    EXPECT_EQ(Rgb(d, 2, 2), kIntraColour);  // macroblock 0 was marked before
}

TEST(H264Views, CountsAreCheckedAgainstTheSequenceHeader) {
    // The walk takes MBTYPE's macroblocks as far as the 2x2 grid reaches:
    // fewer or more pass, what it reads beside them must be there.
    struct Case {
        std::vector<int32_t> types;
        const char* record;
        std::vector<int32_t> values;
        const char* text;
    };
    const std::vector<int32_t> four(4, 1);
    const Case cases[] = {
        {four, "B8MODE", std::vector<int32_t>(4, 0), "Buffer size doesn't fit in B8MODE: 4 elements, the picture needs 16"},
        {four, "I16MODE", {0, 0, 0}, "Buffer size doesn't fit in I16MODE: 3 elements, the picture needs 4"},
        {four, "MV0X", std::vector<int32_t>(63, 0), "Buffer size doesn't fit in MV0X: 63 elements, the picture needs 64"},
        {{1, 1, 1}, "MV0X", std::vector<int32_t>(64, 0), ""},
        {{1, 1, 1}, "B8PDIR", std::vector<int32_t>(12, 0), ""},
        {std::vector<int32_t>(6, 1), "MV0X", std::vector<int32_t>(64, 0), ""},
        {four, "MV0X", std::vector<int32_t>(65, 0), ""},
    };
    for (const Case& c : cases) {
        FrameScript f;
        f.Set("MBTYPE", c.types);
        f.Set(c.record, c.values);
        ScriptedProcess p(Stream({f}));
        EXPECT_EQ(Raised([&] { CheckFrameRecords(*p, 32, 32); }), c.text) << c.record << " " << c.values.size();
    }
    FrameScript shortY;
    shortY.records["Y"] = ByteRecord("Y", std::string(100, 'x'));
    ScriptedProcess p(Stream({shortY}));
    EXPECT_EQ(Raised([&] { CheckFrameRecords(*p, 32, 32); }),
              "Buffer size doesn't fit in Y: 100 elements, the picture needs 1024");
    FrameScript fine;
    ScriptedProcess q(Stream({fine}));
    EXPECT_EQ(Raised([&] { CheckFrameRecords(*q, 32, 32); }), "");
    EXPECT_EQ(Raised([&] { CheckFrameRecords(*q, 48, 32); }),
              "SEQ_HDR doesn't fit the start image: stream 32x32, start image 48x32");
}

TEST(H264Views, CountZeroRecordsLeaveTheViewsUntouched) {
    FrameScript f(32, 32, 0);  // every per-macroblock record count 0
    ScriptedProcess p(Stream({f}));
    CDib d;
    Black(d);
    for (int k = 0; k < 32; ++k) SetDibPixel(&d, k, k, DibRgb(1, 2, 3));
    CDib before;
    before.Copy(d);
    DrawBlockDivision(*p, &d);
    DrawMotionVectors(*p, &d);
    DrawMbBits(*p, &d);
    DrawIntraModes(*p, &d);
    EXPECT_EQ(std::memcmp(before.GetBits(), d.GetBits(), d.GetBitsSize()), 0);

    // Types reported, sub-block modes not: type-8 macroblocks stay undrawn.
    FrameScript g;
    g.Set("MBTYPE", {8, 8, 8, 8});
    g.Set("B8PDIR", std::vector<int32_t>(16, 0));
    ScriptedProcess q(Stream({g}));
    DrawBlockDivision(*q, &d);
    DrawMotionVectors(*q, &d);
    EXPECT_EQ(std::memcmp(before.GetBits(), d.GetBits(), d.GetBitsSize()), 0);
}

TEST(H264Views, IntraMarks) {
    FrameScript f;
    f.Set("MBTYPE", {10, 9, 0, 0});
    f.Set("I16MODE", {1, 0, 0, 0});
    std::vector<int32_t> imode(64, 2);
    imode[4] = 0;  // block (16, 0): a vertical line from (18, 0)
    f.Set("IMODE", imode);
    ScriptedProcess p(Stream({f}));
    CDib d;
    Black(d);
    DrawIntraModes(*p, &d);
    EXPECT_EQ(Rgb(d, 1, 8), kIntraColour);   // horizontal 16x16 mark from (1, 8)
    EXPECT_EQ(Rgb(d, 14, 8), kIntraColour);
    EXPECT_EQ(Rgb(d, 15, 8), 0);
    EXPECT_EQ(Rgb(d, 18, 1), kIntraColour);
    EXPECT_EQ(Rgb(d, 22, 2), kIntraColour);  // DC of block (20, 0): one pixel
}

TEST(H264Views, LegendHeights) {
    H264DecOptions all;
    all.divisionShown = all.vectorsShown = all.intraShown = all.bitsShown = true;
    CDib legend;
    EXPECT_EQ(BuildLegend(&legend, all), 88);
    EXPECT_EQ(legend.GetHeight(), 88);
    EXPECT_EQ(legend.GetWidth(), 116);
    H264DecOptions bits;
    bits.bitsShown = true;
    EXPECT_EQ(BuildLegend(&legend, bits), 26);
    // The bits scale: Y 55 at x 6, 255 at x 106 on row 5 (grey: U, V 127).
    EXPECT_EQ(legend.GetPixelColor(5, 6).green, YuvToBgr(55, 127, 127).green);
    EXPECT_EQ(legend.GetPixelColor(5, 106).green, YuvToBgr(255, 127, 127).green);
    H264DecOptions intraOnly;
    intraOnly.intraShown = true;
    EXPECT_EQ(BuildLegend(&legend, intraOnly), 0);
}

// A picture of 40 x 24 is coded as 3 x 2 macroblocks: the records cover
// them all (4x4 blocks 12 per row), the views clip them to the picture.
TEST(H264Views, PictureSizesThatAreNotMultiplesOfSixteen) {
    FrameScript f(40, 24, 2);
    f.Set("MBTYPE", {9, 9, 9, 9, 9, 9});
    std::vector<int32_t> imode(size_t(12 * 8), 2);
    imode[size_t(4 * 12 + 8)] = 1;  // block (32, 16) of the bottom-right macroblock: a horizontal mark
    f.Set("IMODE", imode);
    f.Set("MBBITCOUNT", {1, 1, 1, 1, 1, 5});
    ScriptedProcess p(Stream({f}));
    EXPECT_EQ(Raised([&] { CheckFrameRecords(*p, 40, 24); }), "");
    CDib d;
    Black(d, 40, 24);
    EXPECT_EQ(Raised([&] { DrawIntraModes(*p, &d); }), "");
    EXPECT_EQ(Rgb(d, 33, 18), kIntraColour);
    EXPECT_EQ(Rgb(d, 34, 22), kIntraColour);  // DC of block (32, 20)
    EXPECT_EQ(Raised([&] { DrawBlockDivision(*p, &d); }), "");
    EXPECT_EQ(Raised([&] { DrawMbBits(*p, &d); }), "");
    EXPECT_EQ(Rgb(d, 38, 23), DibRgb(255, 255, 255));  // the largest, cut at the picture's edge

    FrameScript cut(40, 24, 2);
    cut.Set("MBTYPE", {9, 9, 9, 9, 9, 9});
    cut.Set("IMODE", std::vector<int32_t>(size_t(10 * 6), 2));  // the displayed blocks only
    ScriptedProcess q(Stream({cut}));
    EXPECT_EQ(Raised([&] { CheckFrameRecords(*q, 40, 24); }),
              "Buffer size doesn't fit in IMODE: 60 elements, the picture needs 96");
}
