// What a decoding run counts and reports: sub-block modes, the frame text
// with and without SNR lines, the note on sub-block modes not reported, and
// the totals in their order.
#include <gtest/gtest.h>

#include "modules/video/h264dec/H264DecStatistics.h"
#include "tests/modules/h264dec/H264DecTestSupport.h"

using namespace ostrel::h264dec;
using namespace h264dectest;

TEST(H264DecStatistics, SubBlockModesAndTheFrameText) {
    FrameScript f(32, 32, 0);
    // By the text expected below, the fields are display order 3, type 0 (P), bit stream order 2,
    // quantizer 30 and 7 msec. The bits at index 6 stay 0, so the 100 can only come from
    // MBBITCOUNT.
    f.header = {3, 0, 2, 30, 7, 0, 0, 0};
    f.Set("MBTYPE", {8, 1, 9, 10});
    // Four entries per macroblock, read only where the type is 8. The twelve zeros of the other
    // three macroblocks would otherwise raise the direct count from 1 to 13.
    f.Set("B8MODE", {4, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    f.Set("MBBITCOUNT", {10, 20, 30, 40});
    ScriptedProcess p(Stream({f}));
    CH264DecStatistics s;
    s.Accumulate(*p);
    EXPECT_EQ(s.modes[4], 2);  // 8x8
    EXPECT_EQ(s.modes[5], 1);  // 8x4
    EXPECT_EQ(s.modes[0], 1);  // direct
    EXPECT_EQ(s.frameBits, 100);
    // The script's default SNR record is all zeros, and the text then has no SNR lines.
    EXPECT_EQ(s.FormatDecodedFrame(*p),
              "Display Order\t=\t3\r\nBit Stream Order\t=\t2\r\nPicture Type\t=\tP\r\nQuantizer Param\t=\t30\r\n"
              "Bits Per Frame\t=\t100 [bits]\r\nDecoding Time\t=\t7 [msec]\r\n"
              "Inter MB Direct\t=\t1\r\nInter MB 16x16\t=\t1\r\nInter MB 8x16\t=\t0\r\nInter MB 16x8\t=\t0\r\n"
              "Inter MB 8x8\t=\t2\r\nInter MB 4x8\t=\t0\r\nInter MB 8x4\t=\t1\r\nInter MB 4x4\t=\t0\r\n"
              "Intra MB 4x4\t=\t1\r\nIntra MB 16x16\t=\t1\r\n");
}

TEST(H264DecStatistics, WithoutSubBlockModesATypeEightCountsNowhere) {
    FrameScript f;
    // B8MODE keeps its default count of 0, so only the two type 1 macroblocks can be counted.
    f.Set("MBTYPE", {8, 8, 1, 1});
    // Written to the map directly because Set makes integer records.
    f.records["SNR"] = FloatRecord("SNR", {30.5f, 40.25f, 41.0f});
    ScriptedProcess p(Stream({f}));
    CH264DecStatistics s;
    s.Accumulate(*p);
    // Summed over the whole array, so that a type 8 counted under any mode would show.
    int sum = 0;
    for (int m : s.modes) sum += m;
    EXPECT_EQ(sum, 2);
    const std::string text = s.FormatDecodedFrame(*p);
    EXPECT_NE(text.find("Sub-8x8 modes not reported\r\n"), std::string::npos);
    EXPECT_NE(text.find("Y-SNR\t\t=\t30.50\r\nU-SNR\t\t=\t40.25\r\nV-SNR\t\t=\t41.00\r\nDecoding Time"),
              std::string::npos);
}

TEST(H264DecStatistics, TotalsInTheirOrder) {
    // The third argument is the picture type: 2 is I, 1 is B, 0 is P.
    FrameScript i(32, 32, 2), b(32, 32, 1), pf(32, 32, 0);
    i.Set("MBTYPE", {9, 9, 10, 10});
    b.Set("MBTYPE", {0, 0, 1, 1});
    pf.Set("MBTYPE", {1, 2, 3, 1});
    // 1000 + 240 + 10 = 1250 msec, reported as 1.25 sec.
    i.header[4] = 1000, b.header[4] = 240, pf.header[4] = 10;
    ScriptedProcess p(Stream({i, b, pf}));
    CH264DecStatistics s;
    // The first frame is already current when the process starts, so it is accumulated before the
    // next is read.
    for (;;) {
        s.Accumulate(*p);
        if (!p->HasNextFrame()) break;
        p->ReadNextFrame();
    }
    // 16x16 adds up across frames: two from the B and two from the P picture.
    EXPECT_EQ(s.FormatTotals(),
              "--------------------------\r\nTotal Frames Number : 3\r\nTotal Decoding Time : 1.25 sec\r\n\r\n"
              "Total Modes usage\r\n"
              "Inter MB Direct\t=\t2\r\nInter MB 16x16\t=\t4\r\nInter MB 8x16\t=\t1\r\nInter MB 16x8\t=\t1\r\n"
              "Inter MB 8x8\t=\t0\r\nInter MB 4x8\t=\t0\r\nInter MB 8x4\t=\t0\r\nInter MB 4x4\t=\t0\r\n"
              "Intra MB 4x4\t=\t2\r\nIntra MB 16x16\t=\t2\r\n"
              "\r\nTotal Frame Usage\r\nI - Frame\t\t=\t1\r\nP - Frame\t\t=\t1\r\nB - Frame\t\t=\t1\r\n");
}

// Interlaced frames come without bits per macroblock: the frame
// header's bits stand in; reported bits per macroblock win.
TEST(H264DecStatistics, BitsPerFrameFromTheHeaderWithoutMacroblockBits) {
    struct Case {
        std::vector<int32_t> mbBits;
        int64_t bits;
    };
    for (const Case& c : {Case{{}, 26688}, Case{{10, 20, 30, 40}, 100}}) {
        FrameScript f;
        // The same in both cases, so a result of 100 shows that the header's bits are neither
        // preferred nor added.
        f.header[6] = 26688;
        f.Set("MBBITCOUNT", c.mbBits);
        ScriptedProcess p(Stream({f}));
        CH264DecStatistics s;
        s.Accumulate(*p);
        EXPECT_EQ(s.frameBits, c.bits);
        EXPECT_NE(s.FormatDecodedFrame(*p).find("Bits Per Frame\t=\t" + std::to_string(c.bits) + " [bits]\r\n"),
                  std::string::npos);
    }
}
