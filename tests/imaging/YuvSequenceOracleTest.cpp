// Raw sequences made by ffmpeg, checked against numpy: the first picture of a
// 4:2:0 clip as a bitmap, and 4:2:2 clips (planar and packed) filtered down
// to 4:2:0.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/Dib.h"
#include "imaging/YUVReader.h"
#include "platform/MessageRecorder.h"
#include "tests/support/TestSupport.h"
#include "tests/support/YuvHeaderFixture.h"

using ostrel::platform::MessageRecorder;
using ostrel::test::CommandResult;
using ostrel::test::Quote;
using ostrel::test::RunCommand;
using ostrel::test::RunPython;
using ostrel::test::TempDir;
using ostrel::test::WriteBytes;
using ostrel::test::WriteText;

namespace {

// The availability check and the command line both use this absolute path, so an ffmpeg found
// elsewhere on the PATH plays no part.
constexpr const char* kFfmpeg = "/usr/bin/ffmpeg";

// Three frames of ffmpeg's test pattern, raw, in the given pixel format.
void MakeClip(const std::string& path, const char* pixelFormat, int cols, int rows) {
    // With "-v error" the output holds nothing but errors, which makes it fit to print when the
    // assertion below fails; "-y" lets a rerun overwrite the clip instead of asking.
    const std::string command = std::string(kFfmpeg) + " -v error -y -f lavfi -i testsrc=size=" +
                                std::to_string(cols) + "x" + std::to_string(rows) +
                                ":rate=25 -frames:v 3 -pix_fmt " + pixelFormat + " -threads 1 -f rawvideo " + Quote(path);
    const CommandResult result = RunCommand(command);
    // ASSERT leaves this helper but not the test that called it; after a failure here the test
    // runs on and fails again when the clip is read.
    ASSERT_EQ(result.status, 0) << result.output;
}

// Rows come first here, while MakeClip takes cols first. Swapped, a 180 x 150 clip would still
// have the right number of bytes, and the mistake would show only as wrong pixels.
std::string Header(int rows, int cols, int progressive, int chroma, int frames) {
    return ostrel::test::YuvHeaderText(rows, cols, progressive, chroma, frames, -1, "made by ffmpeg");
}

class YuvOracle : public testing::Test {
protected:
    // The tool is asked for in SetUp, before a test body can start ffmpeg.
    void SetUp() override {
        OSTREL_NEEDS_TOOL(ostrel::test::ToolAvailable(kFfmpeg), kFfmpeg);
    }
    TempDir dir;
};

// The first picture, cut from 180 x 150 to 176 x 144, equals the integer
// rule applied by numpy to ffmpeg's planes of frame 1, byte for byte,
// bottom-up rows as a 24-bit bitmap stores them.
TEST_F(YuvOracle, FirstPictureOfA420ClipFollowsTheIntegerRule) {
    // Neither size is a multiple of 16, so the cut is tested both ways: 180 becomes 176 and 150
    // becomes 144. Rows in the file stay 180 bytes apart, and reading them 176 apart would slant
    // the picture.
    const int cols = 180, rows = 150;
    const std::string clip = dir.File("Clip.yuv");
    MakeClip(clip, "yuv420p", cols, rows);
    WriteText(dir.File("Clip.hdr"), Header(rows, cols, 1, 2, 3));

    MessageRecorder messages;
    CDib dib;
    ASSERT_GT(dib.PrepareDibforYUVFile(clip), 0) << messages.Last();
    ASSERT_EQ(dib.GetWidth(), 176);
    ASSERT_EQ(dib.GetHeight(), 144);
    WriteBytes(dir.File("bits.bin"), std::vector<uint8_t>(dib.GetBits(), dib.GetBits() + dib.GetBitsSize()));

    // The planes start at bytes 0, 27000 and 33750 of the clip. Samples are widened to int32
    // first, since the products overflow a byte, and >> rounds toward minus infinity: cb = -38
    // gives 443 * -38 = -16834, shifted to -66. Each chroma sample is repeated over 2 x 2 pixels,
    // and bgr[::-1] puts the bottom row first.
    const char* script = R"(
import sys, numpy as np
clip, bits, cols, rows = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
raw = np.fromfile(clip, dtype=np.uint8)
y = raw[:rows * cols].reshape(rows, cols).astype(np.int32)
u = raw[rows * cols:rows * cols * 5 // 4].reshape(rows // 2, cols // 2).astype(np.int32)
v = raw[rows * cols * 5 // 4:rows * cols * 3 // 2].reshape(rows // 2, cols // 2).astype(np.int32)
w, h = cols - cols % 16, rows - rows % 16
y = y[:h, :w]
cb = np.repeat(np.repeat(u[:h // 2, :w // 2], 2, axis=0), 2, axis=1) - 128
cr = np.repeat(np.repeat(v[:h // 2, :w // 2], 2, axis=0), 2, axis=1) - 128
blue = y + ((443 * cb) >> 8)
green = y - ((86 * cb + 178 * cr) >> 8)
red = y + ((351 * cr) >> 8)
bgr = np.clip(np.stack([blue, green, red], axis=2), 0, 255).astype(np.uint8)
expected = bgr[::-1].reshape(h, w * 3)
got = np.fromfile(bits, dtype=np.uint8).reshape(h, -1)[:, :w * 3]
assert got.shape == expected.shape, (got.shape, expected.shape)
diff = np.argwhere(got != expected)
print('OK' if len(diff) == 0 else 'differ at %d bytes, first %s' % (len(diff), diff[0]))
)";
    const CommandResult result =
        RunPython(script, {clip, dir.File("bits.bin"), std::to_string(cols), std::to_string(rows)});
    // A mismatch prints the number of differing bytes and the place of the first one, which then
    // appears in the failure text.
    EXPECT_EQ(result.output, "OK\n");
}

// A 4:2:2 clip stored planar and packed (U, Y, V, Y is ffmpeg's uyvy422)
// reads into one set of 4:2:0 planes, which numpy's reading of the vertical
// filters on ffmpeg's planar chroma reproduces.
TEST_F(YuvOracle, Clips422PlanarAndPackedFilterAlike) {
    // Both sizes are multiples of 16, so nothing is cut and whole planes can be compared.
    const int cols = 96, rows = 80;
    MakeClip(dir.File("planar.yuv"), "yuv422p", cols, rows);
    MakeClip(dir.File("packed.yuv"), "uyvy422", cols, rows);
    // Each filter's twelve weights add up to 512, hence the 256 for rounding and the shift by 9.
    // The progressive filter turns every two rows into one. The interlaced one turns four into two
    // and keeps the fields apart: even offsets from an even row reach even rows, odd offsets odd
    // ones. Rows outside the picture are replaced by the nearest row of the same field, which is
    // why the limits are 0 and rows - 2, or 1 and rows - 1.
    const char* script = R"(
import sys, numpy as np
clip, planes, cols, rows, progressive = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
size = rows * cols * 2
raw = np.fromfile(clip, dtype=np.uint8)[size:2 * size]  # picture 2
y = raw[:rows * cols].reshape(rows, cols)
chroma = [raw[rows * cols:rows * cols * 3 // 2].reshape(rows, cols // 2).astype(np.int64),
          raw[rows * cols * 3 // 2:].reshape(rows, cols // 2).astype(np.int64)]
def down(x):
    out = np.zeros((rows // 2, cols // 2), dtype=np.int64)
    def tap(k, lo, hi):
        return x[min(max(k, lo), hi)]
    for i in range(0, rows, 2 if progressive else 4):
        if progressive:
            taps = dict(zip(range(-5, 7), [5, 11, -21, -37, 70, 228, 228, 70, -37, -21, 11, 5]))
            out[i // 2] = 256 + sum(wt * tap(i + o, 0, rows - 1) for o, wt in taps.items())
        else:
            top = dict(zip(range(-10, 13, 2), [8, 5, -30, -18, 113, 242, 192, 35, -38, -10, 11, 2]))
            bottom = dict(zip(range(-9, 14, 2), [2, 11, -10, -38, 35, 192, 242, 113, -18, -30, 5, 8]))
            out[i // 2] = 256 + sum(wt * tap(i + o, 0, rows - 2) for o, wt in top.items())
            out[i // 2 + 1] = 256 + sum(wt * tap(i + o, 1, rows - 1) for o, wt in bottom.items())
    return np.clip(out >> 9, 0, 255).astype(np.uint8)
expected = np.concatenate([y.ravel()] + [down(c).ravel() for c in chroma])
got = np.fromfile(planes, dtype=np.uint8)
print('OK' if np.array_equal(got, expected) else 'differ at %d samples' % np.count_nonzero(got != expected))
)";
    // The clips stay the same while the headers are rewritten on each pass; the progressive flag
    // alone picks the filter. New readers are made inside the loop so that they take up the new
    // header.
    for (int progressive : {1, 0}) {
        SCOPED_TRACE(progressive ? "progressive" : "interlaced");
        WriteText(dir.File("planar.hdr"), Header(rows, cols, progressive, 1, 3));
        WriteText(dir.File("packed.hdr"), Header(rows, cols, progressive, 3, 3));
        MessageRecorder messages;
        CYUVReader planar, packed;
        ASSERT_EQ(planar.ReadPicture(dir.File("planar.yuv"), 2), 0) << messages.Last();
        ASSERT_EQ(packed.ReadPicture(dir.File("packed.yuv"), 2), 0) << messages.Last();
        // For 96 x 80 this is 7680 luma samples and 1920 in each chroma plane, as the planes are
        // 4:2:0 after filtering.
        const size_t luma = rows * cols, chroma = luma / 4;
        std::vector<uint8_t> a(planar.Y, planar.Y + luma), b(packed.Y, packed.Y + luma);
        a.insert(a.end(), planar.U, planar.U + chroma);
        a.insert(a.end(), planar.V, planar.V + chroma);
        b.insert(b.end(), packed.U, packed.U + chroma);
        b.insert(b.end(), packed.V, packed.V + chroma);
        EXPECT_EQ(a, b);
        // One set of planes is enough for numpy, because the comparison above already ties the
        // packed result to the planar one.
        WriteBytes(dir.File("planes.bin"), a);
        const CommandResult result = RunPython(script, {dir.File("planar.yuv"), dir.File("planes.bin"),
                                                        std::to_string(cols), std::to_string(rows),
                                                        std::to_string(progressive)});
        EXPECT_EQ(result.output, "OK\n");
    }
}

}  // namespace
