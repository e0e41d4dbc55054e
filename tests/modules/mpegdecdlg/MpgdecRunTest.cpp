// The MPEG decoder module's run without a window: the vector drawing rule,
// and frames that do not fit the start picture's block.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "imaging/Dib.h"
#include "imaging/StreamOpeners.h"
#include "modules/video/mpegdec/MpegStreamDriver.h"
#include "modules/video/mpegdec/MpgdecApply.h"
#include "platform/MessageRecorder.h"
#include "tests/modules/mpegdec/mpegdec_test_support.h"
#include "tests/support/TestSupport.h"

using namespace ostrel::mpegdec;
using ostrel::test::TempDir;
using ostrel::test::WriteBytes;
namespace tiny = ostrel::test::mpegdec;

namespace {

constexpr int kW = 20, kH = 12;

// Pixels as 'w' white, 'r' red, '.' untouched, rows top-down of bit rows.
std::string Picture(const std::vector<uint8_t>& bits) {
    std::string text;
    const int row = (3 * kW + 3) & ~3;
    for (int y = kH - 1; y >= 0; --y) {
        for (int x = 0; x < kW; ++x) {
            const uint8_t* p = &bits[static_cast<size_t>(y) * row + 3 * x];
            text += p[2] == 255 && p[1] == 255 ? 'w' : p[2] == 255 ? 'r' : '.';
        }
        text += '\n';
    }
    return text;
}

int Count(const std::string& text, char c) { return static_cast<int>(std::count(text.begin(), text.end(), c)); }

}  // namespace

TEST(MpgdecVectors, LinesAreWalkedWithTheMidpointRuleAndLeftOutWhenOutside) {
    struct Case {
        int x0, y0, x1, y1, white, red;
    } cases[] = {
        {5, 5, 5, 5, 0, 1},     // zero vector: the centre only, red
        {2, 3, 12, 3, 10, 1},   // horizontal
        {4, 1, 4, 9, 8, 1},     // vertical
        {2, 2, 8, 5, 6, 1},     // x-major: one pixel per column
        {8, 10, 6, 1, 9, 1},    // y-major, walked from the lower end
        {5, 5, 25, 5, 0, 0},    // the end outside: nothing at all
        {-1, 5, 3, 5, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bits(static_cast<size_t>((3 * kW + 3) & ~3) * kH, 0);
        DrawMbVector(bits.data(), kW, kH, c.x0, c.y0, c.x1, c.y1);
        const std::string picture = Picture(bits);
        SCOPED_TRACE(picture);
        EXPECT_EQ(Count(picture, 'w'), c.white);
        EXPECT_EQ(Count(picture, 'r'), c.red);
    }
    // The midpoint rule from (2, 2) to (8, 5): rows 2, 2, 3, 3, 4, 4, 5.
    std::vector<uint8_t> bits(static_cast<size_t>((3 * kW + 3) & ~3) * kH, 0);
    DrawMbVector(bits.data(), kW, kH, 2, 2, 8, 5);
    const int row = (3 * kW + 3) & ~3;
    const int expected[] = {2, 2, 3, 3, 4, 4, 5};
    for (int x = 2; x <= 8; ++x) EXPECT_EQ(bits[static_cast<size_t>(expected[x - 2]) * row + 3 * x + 2], 255) << x;
}

TEST(MpgdecRunCore, FramesLargerThanTheStartPictureReprepareIt) {
    TempDir dir;
    // A start picture of one macroblock, then a stream of 16 x 32 fields.
    const std::string small = dir.File("small.mpg");
    WriteBytes(small, tiny::TinyMpeg1Stream({{'I', 1}, {'P'}}));
    const std::string large = dir.File("large.mpg");
    WriteBytes(large, tiny::TinyMpeg2Stream({{'I', 1, 2}, {'I', 2, 2}, {'P', 1, 0}, {'P', 2, 0}}));
    SetMpegFirstPictureLoader(LoadMpegFirstPictureInto);
    CDib image;
    ASSERT_GT(image.PrepareDibforMpegFile(small), 0);
    ASSERT_EQ(image.GetHeight(), 16);
    ostrel::platform::MessageRecorder messages;
    image.path = large;
    MpgdecOptions options;
    options.vectorOverlay = 1;
    int frames = 0;
    MpgdecHooks hooks;
    hooks.showFrame = [&frames](const std::string&, const std::string&) { ++frames; };
    const auto run = MpgdecApply(image, options, hooks);
    SetMpegFirstPictureLoader(nullptr);
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(image.GetWidth(), 16);
    EXPECT_EQ(image.GetHeight(), 32);
    // The overlay of field pictures is refused once in the program's life.
    EXPECT_TRUE(messages.Contains(
        "Sorry: Motion field overlay is not\r\nsupported for Mpeg-2 field pictures\r\n (too messy for sensible display)"));
    EXPECT_NE(run.report.value_or("").find("Coded picture types   : Fields\r\n"), std::string::npos);
    EXPECT_NE(run.report.value_or("").find("\r\nSequence of decoded field types:\r\n"), std::string::npos);
}
