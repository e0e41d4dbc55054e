/*
 * Runs TemplateApply on small pictures built in memory or loaded from a temporary file, and
 * compares the result's pixels, the report, the pixel count and the recorded messages. The first
 * test goes through the four on/off combinations of inverting and mirroring, the second through
 * padded rows and settings outside 1 and 2, the third through an 8-bit palette picture. A
 * MessageRecorder has to exist before each run, as it collects what the run reports.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/Dib.h"
#include "modules/still/template/TemplateCore.h"
#include "platform/MessageRecorder.h"

using ostrel::platform::MessageRecorder;

namespace {
// A 24-bit picture whose pixel (r, c) has blue 10 r + c and other bytes apart.
void Ramp(CDib& dib, int w, int h) {
    ASSERT_TRUE(dib.Allocate24Bit(w, h));
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            // Rows are stored bottom-up: in a picture of height 3, row 0 starts two strides into
            // the buffer. The stride includes padding, so it must not be replaced by 3 * w.
            uint8_t* p = dib.GetBits() + static_cast<size_t>(h - 1 - r) * dib.GetRowStride() + 3 * c;
            p[0] = static_cast<uint8_t>(10 * r + c);
            // Green and red differ from every blue value of the 4 x 3 picture, which ends at 23. A
            // grey result equal to blue therefore proves that only blue was read.
            p[1] = 200;
            p[2] = 100;
        }
    dib.name = "ramp";
    dib.SetValid(true);
}
}  // namespace

TEST(Template, SettingsGiveTheirPicturesReportsAndCounts) {
    // A setting of 1 switches the step on and 2 leaves it off. Inverting counts the 12 pixels a
    // second time, giving 24, while mirroring adds nothing.
    struct Case { int invert, mirror; const char* report; int processed; };
    const Case cases[] = {
        {2, 2, "\r\nNumber of pixels processed\t: 12\r\n", 12},
        {1, 2, "The image intensities have been inverted\r\n\r\nNumber of pixels processed\t: 24\r\n", 24},
        {2, 1, "The image has been horizontally mirrored.\r\n\r\nNumber of pixels processed\t: 12\r\n", 12},
        {1, 1, "The image intensities have been inverted\r\nThe image has been horizontally mirrored.\r\n\r\n"
               "Number of pixels processed\t: 24\r\n", 24},
    };
    CDib start;
    Ramp(start, 4, 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.invert * 10 + c.mirror);
        MessageRecorder recorder;
        CDib result;
        const TemplateRun run = TemplateApply(start, c.invert, c.mirror, result);
        EXPECT_EQ(run.report, c.report);
        EXPECT_EQ(run.processed, c.processed);
        EXPECT_EQ(recorder.Texts().front(),
                  "User choices; invert=" + std::to_string(c.invert) + ", mirror=" + std::to_string(c.mirror));
        EXPECT_EQ(recorder.Count(), 1u) << "a 4-pixel row needs no padding";
        EXPECT_EQ(result.title, "The name of the image window");
        EXPECT_EQ(result.name, "ramp");
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 4; ++col) {
                // With both steps on, row 1, column 0 takes the value from column 3, which is 13,
                // and becomes 255 - 13 = 242.
                int v = 10 * r + (c.mirror == 1 ? 3 - col : col);
                if (c.invert == 1) v = 255 - v;
                const BgrPixel p = result.GetPixelColor(r, col);
                ASSERT_EQ(p.blue, v);
                ASSERT_EQ(p.green, v);
                ASSERT_EQ(p.red, v);
            }
    }
}

TEST(Template, PaddedRowsAndOddSettingsAreReported) {
    CDib start, result;
    // 101 pixels take 303 bytes, and rows are padded to a multiple of 4, hence 304. The settings 3
    // and 4 are neither on nor off, so each brings its own message, in this order.
    Ramp(start, 101, 2);
    MessageRecorder recorder;
    TemplateApply(start, 3, 4, result);
    EXPECT_EQ(recorder.Texts(),
              (std::vector<std::string>{"User choices; invert=3, mirror=4",
                                        "For this image is the actual elements per line (303) different from the stored one (304).",
                                        "Internal error in CtpltDlg::OnTpltApply (#1). Please report to author",
                                        "Internal error in CtpltDlg::OnTpltApply (#2). Please report to author"}));
}

TEST(Template, PalettePicturesAreReadAsGrey24BitOnes) {
    // An 8-bit picture: the run converts it instead of reading indices as pixels.
    CDib start;
    ASSERT_TRUE(start.Allocate24Bit(2, 1));  // make a palette picture by hand
    // Header of 40 bytes, 256 palette entries of 4 bytes, then one row: two index bytes padded to
    // 4.
    std::vector<uint8_t> storage(40 + 4 * 256 + 4, 0);
    BitmapInfoHeader h{};
    h.biSize = 40;
    h.biWidth = 2;
    h.biHeight = 1;
    h.biPlanes = 1;
    h.biBitCount = 8;
    h.biSizeImage = 4;
    std::memcpy(storage.data(), &h, 40);
    // Entry i is grey level i, so the indices 30 and 220 stand for those same levels.
    for (int i = 0; i < 256; ++i) storage[40 + 4 * i] = storage[41 + 4 * i] = storage[42 + 4 * i] = static_cast<uint8_t>(i);
    storage[40 + 1024] = 30;
    storage[40 + 1025] = 220;
    const std::string path = testing::TempDir() + "/palette.bmp";
    // The file header takes 14 bytes. The pair 54, 4 is the low byte first, 54 + 4 * 256 = 1078,
    // which is where the pixels start: 14 + 40 + 1024.
    std::vector<uint8_t> file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 4, 0, 0};
    file.insert(file.end(), storage.begin(), storage.end());
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(file.data(), 1, file.size(), f);
    fclose(f);
    ASSERT_GT(start.LoadDibFile(path, false), 0);
    ASSERT_EQ(start.GetBitCount(), 8);
    MessageRecorder recorder;
    CDib result;
    TemplateApply(start, 1, 2, result);
    EXPECT_EQ(result.GetBitCount(), 24);
    EXPECT_EQ(result.GetPixelColor(0, 0).red, 255 - 30);
    EXPECT_EQ(result.GetPixelColor(0, 1).red, 255 - 220);
}
