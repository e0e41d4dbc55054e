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

// A 24-bit bitmap of width x height whose rows are a hole in a sparse file:
// as long as its rows say, without taking the disk space.
void WriteBmpDeclaring(const std::string& path, int width, int height) {
    BmpSpec spec;
    spec.width = 1;
    spec.height = 1;
    std::vector<uint8_t> b = MakeBmp(spec);
    PutU32(b, 18, static_cast<uint32_t>(width));
    PutU32(b, 22, static_cast<uint32_t>(height));
    b.resize(54);
    WriteBytes(path, b);
    const off_t rows = static_cast<off_t>((3 * static_cast<int64_t>(width) + 3) / 4 * 4) * height;
    ASSERT_EQ(::truncate(path.c_str(), 54 + rows), 0);
}

// A deflate TIFF declaring width x height over a few bytes: enough for the
// check that compressed strips can fill the picture, not to decode it.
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
    auto bmp = [](int w, int h) {
        return [w, h](CDib& dib, TempDir& dir) {
            WriteBmpDeclaring(dir.File("big.bmp"), w, h);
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
        {"tiff one too wide", tiff(16001, 1), "LoadTifFile - The picture is 16001 x 1 pixels"},
        {"tiff above 128 megapixels", tiff(12000, 12000), "LoadTifFile - The picture is 12000 x 12000 pixels"},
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
