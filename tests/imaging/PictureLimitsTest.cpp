// Pictures above the limits (16000 pixels a side, 128 megapixels) are
// refused by every file loader before memory is set aside, with a message
// that names the size; the picture loaded before stays as it was. A refusal
// reads no picture data, so the files hold little or none.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imaging/Dib.h"
#include "imaging/PictureLimits.h"
#include "platform/MessageRecorder.h"
#include "tests/support/BmpFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TiffFixture.h"
#include "tests/support/YuvHeaderFixture.h"

using namespace ostrel::test;

namespace {

// A bitmap header declaring width x height (negative: top-down) with its
// colour table; `whole` adds the rows as a hole in a sparse file, as long as
// the header says without taking the disk space, else the file ends there.
void WriteBmpDeclaring(const std::string& path, int width, int height, int bits = 24, uint32_t compression = 0,
                       bool whole = true) {
    BmpSpec spec;
    spec.width = 1;
    spec.height = 1;
    spec.bitCount = bits;
    std::vector<uint8_t> b = MakeBmp(spec);
    const uint32_t offBits = b[10] | b[11] << 8;
    PutU32(b, 18, static_cast<uint32_t>(width));
    PutU32(b, 22, static_cast<uint32_t>(height));
    PutU32(b, 30, compression);
    b.resize(offBits);
    WriteBytes(path, b);
    if (!whole) return;
    const int64_t rows = height < 0 ? -static_cast<int64_t>(height) : height;
    const off_t rowBytes = static_cast<off_t>((static_cast<int64_t>(width) * bits + 31) / 32 * 4 * rows);
    ASSERT_EQ(::truncate(path.c_str(), offBits + rowBytes), 0);
}

// A deflate TIFF declaring width x height over a few kilobytes that do not
// decode to it.
std::vector<uint8_t> TiffDeclaring(uint32_t width, uint32_t length) {
    GreyTiff t;
    t.width = width;
    t.length = length;
    t.rowsPerStrip = length;
    t.compression = 8;
    t.data.assign(4096, 0);
    return MakeTiff(t);
}

}  // namespace

TEST(PictureLimits, EveryLoaderRefusesALargerPictureNamingItsSize) {
    struct Case {
        const char* what;
        std::function<int(CDib&, TempDir&)> load;
        const char* refusal;  // in the one message; null: the limits let the picture through
    };
    auto bmp = [](int w, int h, int bits = 24, uint32_t compression = 0, bool whole = true) {
        return [=](CDib& dib, TempDir& dir) {
            WriteBmpDeclaring(dir.File("big.bmp"), w, h, bits, compression, whole);
            return dib.LoadDibFile(dir.File("big.bmp"), true);
        };
    };
    auto tiff = [](uint32_t w, uint32_t h) {
        return [w, h](CDib& dib, TempDir& dir) {
            WriteBytes(dir.File("big.tif"), TiffDeclaring(w, h));
            return dib.LoadTifFile(dir.File("big.tif"), true);
        };
    };
    auto yuv = [](int rows, int cols) {
        return [rows, cols](CDib& dib, TempDir& dir) {
            WriteText(dir.File("big.hdr"), YuvHeaderText(rows, cols, 1, 2, 1));
            WriteBytes(dir.File("big.yuv"), std::vector<uint8_t>(64, 16));
            return dib.PrepareDibforYUVFile(dir.File("big.yuv"));
        };
    };
    const Case cases[] = {
        {"bitmap one too wide", bmp(16001, 1), "LoadDibFile - The picture is 16001 x 1 pixels"},
        {"bitmap one too tall", bmp(1, 16001), "LoadDibFile - The picture is 1 x 16001 pixels"},
        {"bitmap above 128 megapixels", bmp(11314, 11314), "LoadDibFile - The picture is 11314 x 11314 pixels"},
        // The size comes first, whatever else is wrong with the file.
        {"bitmap above 2 GB", bmp(30000, 30000), "LoadDibFile - The picture is 30000 x 30000 pixels"},
        {"bitmap header alone", bmp(30000, 30000, 24, 0, false), "LoadDibFile - The picture is 30000 x 30000 pixels"},
        {"bitmap one too wide, header alone", bmp(16001, 1, 1, 0, false),
         "LoadDibFile - The picture is 16001 x 1 pixels"},
        {"bitmap of 32 bits", bmp(20000, 20000, 32), "LoadDibFile - The picture is 20000 x 20000 pixels"},
        {"bitmap compressed", bmp(20000, 20000, 8, 1, false), "LoadDibFile - The picture is 20000 x 20000 pixels"},
        {"bitmap top-down", bmp(20000, -20000), "LoadDibFile - The picture is 20000 x 20000 pixels"},
        {"tiff one too wide", tiff(16001, 1), "LoadTifFile - The picture is 16001 x 1 pixels"},
        {"tiff above 128 megapixels", tiff(12000, 12000), "LoadTifFile - The picture is 12000 x 12000 pixels"},
        {"tiff above 2 GB", tiff(40000, 40000), "LoadTifFile - The picture is 40000 x 40000 pixels"},
        {"tiff at the side limit", tiff(16000, 1), nullptr},
        // The sequence reader takes up to 16384 a side; the picture does not.
        {"sequence one too wide", yuv(16, 16016), "PrepareDibforYUVFile - The picture is 16016 x 16 pixels"},
        {"sequence above 128 megapixels", yuv(11328, 11328), "PrepareDibforYUVFile - The picture is 11328 x 11328"},
        {"sequence within the limits", yuv(16, 16000), nullptr},
    };
    TempDir dir;
    WriteBytes(dir.File("before.bmp"), MakeFlatBmp(3, 2, 0x808080));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDib dib;
        ASSERT_GT(dib.LoadDibFile(dir.File("before.bmp"), true), 0);
        ostrel::platform::MessageRecorder recorder;
        const int loaded = c.load(dib, dir);
        if (c.refusal) {
            EXPECT_EQ(loaded, -1);
            ASSERT_EQ(recorder.Count(), 1u) << recorder.Last();
            EXPECT_EQ(recorder.Last().rfind(c.refusal, 0), 0u) << recorder.Last();
            EXPECT_NE(recorder.Last().find("16000 pixels a side and 128 megapixels"), std::string::npos);
            EXPECT_EQ(dib.GetWidth(), 3);
            EXPECT_EQ(dib.name, "before");
        } else {
            EXPECT_EQ(recorder.Last().find("The picture is"), std::string::npos) << recorder.Last();
        }
    }
}

TEST(PictureLimits, HoldAtTheirEdges) {
    using ostrel::imaging::PictureWithinLimits;
    struct Case { int64_t width, height; bool within; };
    const Case cases[] = {
        {16000, 8000, true},   {8000, 16000, true},  {16000, 8001, false}, {16001, 1, false},
        {1, 16001, false},     {11313, 11314, true}, {11314, 11314, false}, {1, 1, true},
        {4294967295, 4294967295, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PictureWithinLimits(c.width, c.height), c.within) << c.width << " x " << c.height;
}
