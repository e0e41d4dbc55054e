// Damaged TIFF files: each is refused with one message, quickly, and the
// picture loaded before stays as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "imaging/Dib.h"
#include "platform/MessageRecorder.h"
#include "tests/support/BmpFixture.h"
#include "tests/support/TiffFixture.h"
#include "tests/support/TestSupport.h"

using namespace ostrel::test;

TEST(TiffDamage, RefusedWithOneMessageAndThePreviousPictureKept) {
    // A picture at the limits declared over a few hundred bytes.
    GreyTiff vast;
    vast.width = 16000;
    vast.length = 8000;
    vast.rowsPerStrip = 8000;
    vast.data.assign(200, 0x80);
    // Compressed, its strip runs past the end of the file.
    GreyTiff cut = vast;
    cut.compression = 8;
    cut.offsets = {8};
    cut.byteCounts = {4000};
    // 1 x 5000, one row per strip; only the first strip is in the file.
    GreyTiff tall;
    tall.length = 5000;
    tall.data = {0x40};
    for (uint32_t i = 0; i < tall.length; ++i) {
        tall.offsets.push_back(i == 0 ? 8 : 1000000 + i);
        tall.byteCounts.push_back(1);
    }
    // Strips inside the file whose compressed data is garbage: libtiff
    // complains about every one of them.
    GreyTiff garbled;
    garbled.length = 50;
    garbled.compression = 5;
    for (uint32_t i = 0; i < garbled.length; ++i) {
        garbled.offsets.push_back(8 + 4 * i);
        garbled.byteCounts.push_back(4);
        for (int k = 0; k < 4; ++k) garbled.data.push_back(0xFF);
    }
    struct Case { const char* what; GreyTiff tiff; const char* message; };
    const Case cases[] = {
        {"vast picture, no data", vast, "picture data is missing or lies outside the file"},
        {"compressed strip cut short", cut, "picture data is missing or lies outside the file"},
        {"strips past the end", tall, "picture data is missing or lies outside the file"},
        {"garbled strips", garbled, "The TIFF picture could not be read"},
    };
    TempDir dir;
    WriteBytes(dir.File("before.bmp"), MakeFlatBmp(3, 2, 0x808080));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = MakeTiff(c.tiff);
        if (c.tiff.width == 16000) {
            EXPECT_LT(bytes.size(), 400u);
        }
        WriteBytes(dir.File("damaged.tif"), bytes);
        CDib dib;
        ASSERT_GT(dib.LoadDibFile(dir.File("before.bmp"), true), 0);
        const std::vector<uint8_t> before(dib.GetBits(), dib.GetBits() + dib.GetBitsSize());
        ostrel::platform::MessageRecorder recorder;
        EXPECT_EQ(dib.LoadTifFile(dir.File("damaged.tif"), true), -1);
        ASSERT_EQ(recorder.Count(), 1u) << recorder.Last();
        EXPECT_NE(recorder.Last().find(c.message), std::string::npos) << recorder.Last();
        EXPECT_EQ(dib.GetWidth(), 3);
        EXPECT_EQ(dib.GetHeight(), 2);
        EXPECT_EQ(std::vector<uint8_t>(dib.GetBits(), dib.GetBits() + before.size()), before);
        EXPECT_EQ(dib.name, "before");
    }
}
