// The template against ImageMagick: inverting and mirroring a 512 x 512
// grey picture is "-negate -flop".
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/Dib.h"
#include "modules/still/template/TpltApply.h"
#include "platform/MessageRecorder.h"
#include "tests/support/TestSupport.h"

using namespace ostrel::test;

// Each picture passes through a BMP file, so both programs start from the same bytes. Grey input
// gives a pixel three equal channels, and the comparison then doesn't depend on which channel the
// template reads.
TEST(TemplateOracle, InvertAndMirrorEqualNegateAndFlop) {
    TempDir dir;
    // The fixed seed makes the random plasma repeatable from run to run.
    const CommandResult made = RunProgram({kImageMagickConvert, "-seed", "3", "-size", "512x512", "plasma:fractal",
                                           "-colorspace", "gray", "-type", "truecolor", "BMP3:" + dir.File("in.bmp")});
    ASSERT_EQ(made.status, 0) << made.output;
    const CommandResult flopped = RunProgram({kImageMagickConvert, dir.File("in.bmp"), "-negate", "-flop", "-type",
                                              "truecolor", "BMP3:" + dir.File("expected.bmp")});
    ASSERT_EQ(flopped.status, 0) << flopped.output;
    CDib start, expected, result;
    ASSERT_GT(start.LoadDibFile(dir.File("in.bmp"), true), 0);
    ASSERT_GT(expected.LoadDibFile(dir.File("expected.bmp"), false), 0);
    ostrel::platform::MessageRecorder recorder;
    const auto run = TpltApply(start, true, true, &result);
    // Inverting doubles the count: 2 * 262144 = 524288.
    EXPECT_EQ(run.figures.processed, 2 * 512 * 512);
    EXPECT_EQ(run.report, "The image intensities have been inverted\r\nThe image has been horizontally mirrored.\r\n"
                          "\r\nNumber of pixels processed\t: 524288\r\n");
    // Equal sizes are needed before memcmp reads both buffers. A row is 512 * 3 = 1536 bytes, a
    // multiple of 4, so no padding bytes take part in the comparison.
    ASSERT_EQ(result.GetBitsSize(), expected.GetBitsSize());
    EXPECT_EQ(0, std::memcmp(result.GetBits(), expected.GetBits(), expected.GetBitsSize()));
}
