/*
 * Checks the resampling without any dialog: a computed grey picture goes through ResizeApply, and
 * each result pixel is compared with a nearest-neighbour formula worked out here. The result keeps
 * the size of the start picture, so a smaller resized picture leaves a filler grey and a larger
 * one is cut. Refused sizes must give one message and leave the result picture as it was. The
 * reading of typed sizes is checked on its own, since its numbers are what the range check later
 * sees.
 */
#include <gtest/gtest.h>

#include "imaging/Dib.h"
#include "modules/analysis/resize/ResizeApply.h"
#include "platform/MessageRecorder.h"
#include "tests/modules/noise/NoiseTestPictures.h"  // GreyPicture

using ostrel::platform::MessageRecorder;
using ostrel::test::GreyPicture;

namespace {

int Grey(const CDib& dib, int r, int c) { return dib.GetPixelColor(r, c).blue; }

// Neighbouring pixels differ by 7 across and 13 down, so sampling one pixel off shows up. On the
// 12 x 10 picture the largest value is 77 + 117 = 194, so 253 can only be filler there.
int Pattern(int r, int c) { return (7 * c + 13 * r) % 256; }

}  // namespace

TEST(ResizeApply, ResultKeepsTheStartSizeWith253WhereThePictureDoesNotReach) {
    CDib start, result;
    GreyPicture(start, 12, 10, Pattern);
    // The last size mixes both cases: 30 columns are cut at 12, while 3 rows leave rows 3 to 9 as
    // filler.
    const struct {
        int width, height;
    } sizes[] = {{4, 4}, {6, 5}, {12, 10}, {24, 20}, {30, 3}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(testing::Message() << s.width << " x " << s.height);
        MessageRecorder recorder;
        const ResizeRun run = ResizeApply(start, s.width, s.height, &result);
        ASSERT_TRUE(run.Done());
        EXPECT_TRUE(recorder.Empty()) << recorder.Last();
        EXPECT_FALSE(run.report.has_value());
        EXPECT_TRUE(run.Result(1).shown);
        EXPECT_FALSE(run.Result(2).shown);
        EXPECT_EQ(result.title, "Resized image");
        EXPECT_EQ(run.Result(1).information, "");
        ASSERT_EQ(result.GetWidth(), 12);
        ASSERT_EQ(result.GetHeight(), 10);
        // Start pixels per resized pixel. For width 4 the factor is 3, so column 1 reads (1 + 0.5)
        // * 3 = 4.5, that is column 4. The 1e-7 below keeps a product meant to be whole, such as
        // 2.5 * 0.4 = 1, from being truncated to the pixel before.
        const double sx = 12.0 / s.width, sy = 10.0 / s.height;
        for (int r = 0; r < 10; ++r)
            for (int c = 0; c < 12; ++c) {
                // Nearest neighbour at pixel centres: (c + 0.5) / factor.
                const int expected = r < s.height && c < s.width
                                         ? Pattern(int((r + 0.5) * sy + 1e-7), int((c + 0.5) * sx + 1e-7))
                                         : 253;
                ASSERT_EQ(Grey(result, r, c), expected) << r << ", " << c;
            }
    }
}

TEST(ResizeApply, SizesOutOfRangeAreRefusedBeforeAnythingIsMade) {
    CDib start, result;
    GreyPicture(start, 8, 8, Pattern);
    const struct {
        int width, height;
        const char* message;
    } cases[] = {
        {0, 4, "ResizeApply - the new size 0 x 4 is outside 1 ... 16384; nothing was resized."},
        {4, -5, "ResizeApply - the new size 4 x -5 is outside 1 ... 16384; nothing was resized."},
        {16385, 4, "ResizeApply - the new size 16385 x 4 is outside 1 ... 16384; nothing was resized."},
        {4, 2147483647, "ResizeApply - the new size 4 x 2147483647 is outside 1 ... 16384; nothing was resized."},
    };
    for (const auto& c : cases) {
        // Refilled for each case with a size that no resize of the 8 x 8 start would give, so a
        // width of 3 afterwards proves the refusal came first.
        GreyPicture(result, 3, 2, [](int, int) { return 9; });
        MessageRecorder recorder;
        const ResizeRun run = ResizeApply(start, c.width, c.height, &result);
        EXPECT_FALSE(run.Done());
        EXPECT_FALSE(run.Result(1).shown);
        ASSERT_EQ(recorder.Count(), 1u);
        EXPECT_EQ(recorder.Last(), c.message);
        EXPECT_EQ(result.GetWidth(), 3) << "the result picture is not touched";
    }
    // The bound itself is accepted.
    MessageRecorder recorder;
    EXPECT_TRUE(ResizeApply(start, 16384, 1, &result).Done());
    EXPECT_TRUE(recorder.Empty()) << recorder.Last();
}

TEST(ResizeApply, ReadsTheSizeTextsForgivingly) {
    EXPECT_EQ(ReadResizeSide(kResizeInitialText), 4);
    EXPECT_EQ(ReadResizeSide("128"), 128);
    EXPECT_EQ(ReadResizeSide("-5"), -5);
    EXPECT_EQ(ReadResizeSide("abc"), 0);
    EXPECT_EQ(ReadResizeSide(""), 0);
    // Too large for an int, so it reads as 0 like text without a number. Zero lies outside the
    // accepted range, which lets ResizeApply do the refusing.
    EXPECT_EQ(ReadResizeSide("99999999999"), 0);
}
