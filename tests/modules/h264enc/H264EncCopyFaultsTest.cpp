// Reads of the sequence that fail while the encoder module copies it to
// 4:2:0, through strace's fault injection.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/MessageRecorder.h"
#include "tests/modules/h264enc/H264EncCopyFixture.h"
#include "tests/support/StraceFaults.h"

// A read that fails is named with its reason in the run's failure (it used
// to say only which picture), lencod84 never starts, the old stream stays
// and the half-made copy goes; an interrupted read is tried again.
TEST_F(H264EncCopyTest, AFailedReadOfTheSequenceFailsTheRunWithItsReason) {
    if (const char* folder = ostrel::test::InTracedChild()) {
        UseFolder(folder);
        ostrel::platform::MessageRecorder messages;
        const auto run = Run(Params(6), Hooks());
        std::printf("failure: %s|coded: %d\n", run.figures.failure.c_str(), run.figures.frames);
        return;
    }
    OSTREL_NEEDS_TOOL(ostrel::test::StraceWorks(), "strace (allowed to trace)");
    WriteSequence(6, 6 * kPicture422);
    struct Case {
        const char* inject;
        std::string said;
        bool coded;
    };
    const Case cases[] = {
        {"error=EIO:when=3", ": Input/output error|coded: 0", false},
        {"error=EINTR:when=2+3", "failure: |coded: 6", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inject);
        ostrel::test::WriteText(stream_, "old");
        const auto traced = ostrel::test::RunThisTestTraced(folder_, sequence_, "read", c.inject);
        EXPECT_TRUE(traced.injected) << traced.result.output;
        EXPECT_NE(traced.result.output.find(c.said), std::string::npos) << traced.result.output;
        if (!c.coded) {
            EXPECT_NE(traced.result.output.find("failure: Can't read picture "), std::string::npos)
                << traced.result.output;
        }
        EXPECT_EQ(ostrel::test::ReadText(stream_) != "old", c.coded);
        EXPECT_EQ(TmpEntries(), std::vector<std::string>{});
    }
}
