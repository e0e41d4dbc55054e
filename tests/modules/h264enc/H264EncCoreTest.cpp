// The H.264 encoder module's core: frames to encode, the InterFrame rules
// and the frame text; a stalled encoder given up through the key poll.
#include <gtest/gtest.h>

#include "imaging/Dib.h"
#include "modules/video/h264/H264Process.h"
#include "modules/video/h264enc/H264EncApply.h"
#include "platform/MessageRecorder.h"
#include "tests/modules/h264dec/H264DecTestSupport.h"

using namespace ostrel::h264;
using namespace ostrel::h264enc;
using ostrel::platform::MessageRecorder;

namespace {
const char* const kBCut = "Number of B Frames Changed - Cannot exceed number of skipped frames !";
const char* const kPeriodCut = "Period of I-Frames Changed";
}  // namespace

TEST(H264Enc, FramesToEncodeAndTheInterFrameRules) {
    EXPECT_EQ(FramesToEncode(10, 1), 5);
    EXPECT_EQ(FramesToEncode(10, 0), 10);
    EXPECT_EQ(FramesToEncode(10, 9), 1);

    MessageRecorder messages;
    H264EncoderParams p;  // skip 1, B frames 1
    InterFrameChange c = ApplyInterFrame(p, 10, 3, 0, 2);
    EXPECT_TRUE(c.bFramesCut);
    EXPECT_EQ(p.numberBFrames, 0);
    EXPECT_EQ(p.randomIntraMBRefresh, 3);
    EXPECT_EQ(p.numberReferenceFrames, 2);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{kBCut});

    messages.Clear();
    H264EncoderParams q;
    q.intraPeriod = 4;
    c = ApplyInterFrame(q, 10, 0, 4, 1);  // 2 frames to encode
    EXPECT_FALSE(c.bFramesCut);
    EXPECT_TRUE(c.intraPeriodCut);
    EXPECT_EQ(q.intraPeriod, 1);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{kPeriodCut});
}

TEST(H264Enc, FrameText) {
    using namespace h264dectest;
    FrameScript f(32, 32, 2);
    f.header = {4, 2, 3, 28, 12, 0, 9000, 0};
    f.records["SNR"] = FloatRecord("SNR", {38.5f, 40.0f, 41.125f});
    FrameScript g = f;
    g.header = {5, 0, 5, 28, 12, 1, 800, 7};
    ScriptedProcess p(Stream({f, g}));
    EXPECT_EQ(FormatEncodedFrame(*p),
              "Display Order\t=\t4\r\nBit Stream Order\t=\t3\r\nPicture Type\t=\tI\r\nBit Rate\t\t=\t9000 [bpf]\r\n"
              "Quantizer Param\t=\t28\r\nTime\t\t=\t12 [msec]\r\nSNR\t\t=\t38.50,40.00,41.12\r\n");
    p->ReadNextFrame();
    const std::string text = FormatEncodedFrame(*p);
    EXPECT_NE(text.find("SNR\t\t=\t38.50,40.00,41.12\r\nIntra MBs\t\t=\t7\r\nField Picture.\r\n"), std::string::npos);
}


// The user's stop ends the run the same way whenever it comes: at the
// question after a frame, or while the encoder keeps silent (it stops
// writing without closing its output): Done, stopped, the frames shown so
// far, one report.
TEST(H264Enc, AStopBetweenFramesAndAStopWhileWaitingEndTheRunAlike) {
    using namespace h264dectest;
    ostrel::test::TempDir dir;
    // Frame 0 whole, then frame 1's header and silence.
    const std::string nextHeader = IntRecord("FRM_HDR", {1, 0, 1, 28, 5, 0, 0, 0});
    ostrel::test::WriteText(dir.File("stall.cft"), "hang\n" + Stream({FrameScript(32, 32, 2)}) + nextHeader);
    std::vector<std::string> reports;
    // Counted from frame 0 on (before it, the polls of the encoder's start
    // find no key): the question after it; the wait for frame 1.
    for (const int stopAtPoll : {1, 2}) {
        SCOPED_TRACE(stopAtPoll);
        CDib start;
        ASSERT_TRUE(start.Allocate24Bit(32, 32));
        H264EncoderParams params;
        params.sourceWidth = params.sourceHeight = 32;
        params.framesToBeEncoded = 4;
        H264EncHooks hooks;
        hooks.codecPath = [&](Codec, CodecFileKind kind) {
            return kind == CodecFileKind::Executable ? std::string(OSTREL_H264_FAKE_CHILD) : dir.File("stall.cft");
        };
        bool shown = false;
        hooks.showFrame = [&](int, int, const std::string& type) { shown = shown || !type.empty(); };  // not the reset
        int polls = 0;
        hooks.keyPressed = [&] { return shown && ++polls == stopAtPoll; };
        MessageRecorder messages;
        messages.QueueAnswer(ostrel::platform::Answer::No);
        const auto run = H264EncApply(start, params, "out.264", hooks);
        EXPECT_EQ(polls, stopAtPoll);
        EXPECT_EQ(messages.Texts(),
                  std::vector<std::string>{"H.264 Encoder interrupted by User\nContinue with rest of sequence?"});
        EXPECT_EQ(run.status, ostrel::RunStatus::Done);
        EXPECT_TRUE(run.figures.stoppedByUser);
        EXPECT_EQ(run.figures.failure, "");
        EXPECT_EQ(run.figures.frames, 1);
        EXPECT_EQ(params.framesToBeEncoded, 4);
        ASSERT_TRUE(run.report);
        EXPECT_EQ(run.report->substr(run.report->size() - 20), "\r\nEncoder Finished !") << *run.report;
        reports.push_back(*run.report);
    }
    EXPECT_EQ(reports[0], reports[1]);
}
