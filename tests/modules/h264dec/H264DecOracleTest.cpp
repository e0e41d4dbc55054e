// The decoder module against ffmpeg on the libx264 sample stream: the
// sequence it saves equals ffmpeg's raw decode byte for byte with a header
// of the stream's size, and the opener's start picture is ffmpeg's first
// picture through the one YUV-to-RGB rule.
#include <gtest/gtest.h>

#include "imaging/Dib.h"
#include "imaging/YUVReader.h"
#include "imaging/YuvPlanes.h"
#include "modules/video/h264dec/H264DecApply.h"
#include "modules/video/h264dec/H264FirstFrame.h"
#include "platform/MessageRecorder.h"
#include "tests/support/TestSupport.h"

using namespace ostrel::h264dec;
using ostrel::test::Quote;

TEST(H264DecOracle, SavedSequenceAndStartPictureMatchFfmpeg) {
    OSTREL_NEEDS_TOOL(ostrel::test::ToolAvailable("ffmpeg"), "ffmpeg");
    const std::string programs = OSTREL_H264_PROGRAM_DIR;
    const std::string stream = ostrel::test::SourceDir() + "/data/samples/testsrc.264";
    ostrel::test::TempDir dir;
    const std::string raw = dir.File("ffmpeg.yuv");
    ASSERT_EQ(ostrel::test::RunCommand("ffmpeg -nostdin -v error -y -i " + Quote(stream) +
                                       " -f rawvideo -pix_fmt yuv420p " + Quote(raw))
                  .status,
              0);
    const std::vector<uint8_t> expected = ostrel::test::ReadBytes(raw);
    constexpr size_t kFrame = 176 * 144 * 3 / 2;
    ASSERT_EQ(expected.size(), 5 * kFrame);

    ostrel::platform::MessageRecorder messages;
    auto paths = [&](ostrel::h264::Codec, ostrel::h264::CodecFileKind kind) {
        return programs + (kind == ostrel::h264::CodecFileKind::Executable ? "/ldecod84" : "/ldecod84.cft");
    };
    ostrel::h264::SetProgramDirForTesting(programs);
    CDib start;
    ASSERT_EQ(PrepareDibforH264File(&start, stream, {}), 1);
    for (int y = 0; y < 144; y += 7)
        for (int x = 0; x < 176; x += 5) {
            const BgrPixel want = YuvToBgr(expected[size_t(y) * 176 + x], expected[176 * 144 + (y / 2) * 88 + x / 2],
                                           expected[176 * 144 * 5 / 4 + (y / 2) * 88 + x / 2]);
            const BgrPixel got = start.GetPixelColor(y, x);
            ASSERT_EQ(got.blue, want.blue) << x << "," << y;
            ASSERT_EQ(got.green, want.green);
            ASSERT_EQ(got.red, want.red);
        }

    H264DecOptions options;
    options.save = true;
    options.outputPath = dir.File("Decoded.yuv");
    options.outputName = "Decoded.yuv";
    H264DecHooks hooks;
    hooks.codecPath = paths;
    const auto run = H264DecApply(start, options, hooks);
    ostrel::h264::SetProgramDirForTesting("");
    EXPECT_TRUE(run.Done()) << *run.report;
    EXPECT_TRUE(messages.Empty()) << messages.Last();
    EXPECT_EQ(ostrel::test::ReadBytes(options.outputPath), expected);
    CYUVReader header;
    ASSERT_EQ(header.ReadYUVHeader(options.outputPath), 0);
    EXPECT_EQ(header.cols, 176);
    EXPECT_EQ(header.rows, 144);
    EXPECT_EQ(header.frames, 5);
}
