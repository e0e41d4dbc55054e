/*
 * Checks TpltApply directly, without a dialog, on small pictures whose result can be worked out by
 * hand. Ramp builds the 24-bit inputs, and a MessageRecorder made before each run catches what the
 * run says. The first test goes through the four settings, the second looks at row padding, and
 * the third feeds in an 8-bit palette file. Results come back in two ways: the run object holds
 * report and counts, the CDib passed by pointer holds the picture.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/Dib.h"
#include "modules/still/template/TpltApply.h"
#include "platform/MessageRecorder.h"
#include "tests/support/TestSupport.h"

using ostrel::platform::MessageRecorder;

namespace {
// A 24-bit picture whose pixel (r, c) has blue 10 r + c and other bytes apart.
void Ramp(CDib& dib, int w, int h) {
    // ASSERT_TRUE leaves just this function, so a failed allocation is recorded as a failure but
    // the calling test goes on.
    ASSERT_TRUE(dib.Allocate24Bit(w, h));
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            // Rows are stored bottom up: row 0 lies at the end of the buffer, h - 1 strides in.
            // The stride includes padding, so 3 * w can't be used in its place.
            uint8_t* p = dib.GetBits() + static_cast<size_t>(h - 1 - r) * dib.GetRowStride() + 3 * c;
            p[0] = static_cast<uint8_t>(10 * r + c);
            // Green and red differ from blue, so an output that is grey with the ramp's values
            // must have been taken from the blue byte.
            p[1] = 200;
            p[2] = 100;
        }
    dib.name = "ramp";
    dib.SetValid(true);
}
}  // namespace

TEST(Template, SettingsGiveTheirPicturesReportsAndCounts) {
    // The picture has 4 * 3 = 12 pixels. Inverting adds another 12 to processed, while mirroring
    // leaves the number as it is: mirror alone gives 12, both together 24.
    struct Case { bool invert, mirror; const char* report; int processed; };
    const Case cases[] = {
        {false, false, "\r\nNumber of pixels processed\t: 12\r\n", 12},
        {true, false, "The image intensities have been inverted\r\n\r\nNumber of pixels processed\t: 24\r\n", 24},
        {false, true, "The image has been horizontally mirrored.\r\n\r\nNumber of pixels processed\t: 12\r\n", 12},
        {true, true, "The image intensities have been inverted\r\nThe image has been horizontally mirrored.\r\n\r\n"
               "Number of pixels processed\t: 24\r\n", 24},
    };
    CDib start;
    Ramp(start, 4, 3);
    for (const auto& c : cases) {
        // The trace number reads as two digits, so 10 is invert alone and 1 is mirror alone.
        SCOPED_TRACE(c.invert * 10 + c.mirror);
        MessageRecorder recorder;
        CDib result;
        const auto run = TpltApply(start, c.invert, c.mirror, &result);
        ASSERT_TRUE(run.Done());
        EXPECT_EQ(run.report, c.report);
        EXPECT_EQ(run.figures.processed, c.processed);
        // The message shows the choices as numbers: 1 yes, 2 no.
        EXPECT_EQ(recorder.Texts().front(), "User choices; invert=" + std::to_string(c.invert ? 1 : 2) +
                                                ", mirror=" + std::to_string(c.mirror ? 1 : 2));
        EXPECT_TRUE(run.Result(1).shown);
        EXPECT_FALSE(run.Result(2).shown);
        EXPECT_EQ(run.Result(1).information, "This information shows up in the Image Information pane");
        EXPECT_EQ(recorder.Count(), 1u) << "a 4-pixel row needs no padding";
        EXPECT_EQ(result.title, "The name of the image window");
        EXPECT_EQ(result.name, "ramp");
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 4; ++col) {
                // With both choices, row 2 column 0 takes the pixel of column 3: 10 * 2 + 3 = 23,
                // then 255 - 23 = 232.
                int v = 10 * r + (c.mirror ? 3 - col : col);
                if (c.invert) v = 255 - v;
                const BgrPixel p = result.GetPixelColor(r, col);
                ASSERT_EQ(p.blue, v);
                ASSERT_EQ(p.green, v);
                ASSERT_EQ(p.red, v);
            }
    }
}

TEST(Template, PaddedRowsAreReported) {
    CDib start, result;
    // 101 pixels take 303 bytes, rounded up to 304 for the 4-byte row boundary. The message comes
    // once for the run, not once for each of the two rows.
    Ramp(start, 101, 2);
    MessageRecorder recorder;
    EXPECT_TRUE(TpltApply(start, false, true, &result).Done());
    EXPECT_EQ(recorder.Texts(),
              (std::vector<std::string>{"User choices; invert=2, mirror=1",
                                        "For this image is the actual elements per line (303) different from the stored one (304)."}));
}

TEST(Template, PalettePicturesAreReadAsGrey24BitOnes) {
    // An 8-bit picture: the run converts it instead of reading indices as pixels.
    CDib start;
    ASSERT_TRUE(start.Allocate24Bit(2, 1));  // make a palette picture by hand
    // Info header of 40 bytes, 256 palette entries of 4 bytes, then one row of two index bytes
    // padded to 4.
    std::vector<uint8_t> storage(40 + 4 * 256 + 4, 0);
    BitmapInfoHeader h{};
    h.biSize = 40;
    h.biWidth = 2;
    h.biHeight = 1;
    h.biPlanes = 1;
    h.biBitCount = 8;
    h.biSizeImage = 4;
    std::memcpy(storage.data(), &h, 40);
    // Entry i is the grey i, so the indices 30 and 220 stand for the greys 30 and 220.
    for (int i = 0; i < 256; ++i) storage[40 + 4 * i] = storage[41 + 4 * i] = storage[42 + 4 * i] = static_cast<uint8_t>(i);
    storage[40 + 1024] = 30;
    storage[40 + 1025] = 220;
    const ostrel::test::TempDir dir;
    const std::string path = dir.File("palette.bmp");
    // The 14-byte file header. Its last four bytes are the offset of the pixels, low byte first:
    // 54 + 4 * 256 = 1078, which is 14 + 40 + 1024.
    std::vector<uint8_t> file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 4, 0, 0};
    file.insert(file.end(), storage.begin(), storage.end());
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(file.data(), 1, file.size(), f);
    fclose(f);
    ASSERT_GT(start.LoadDibFile(path, false), 0);
    // Makes sure that the file replaced the 24-bit picture allocated above; otherwise the
    // conversion would not be exercised.
    ASSERT_EQ(start.GetBitCount(), 8);
    MessageRecorder recorder;
    CDib result;
    TpltApply(start, true, false, &result);
    EXPECT_EQ(result.GetBitCount(), 24);
    EXPECT_EQ(result.GetPixelColor(0, 0).red, 255 - 30);
    EXPECT_EQ(result.GetPixelColor(0, 1).red, 255 - 220);
}
