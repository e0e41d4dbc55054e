// Damaged TIFF files: each is refused with one message, quickly, and the
// picture loaded before stays as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "imaging/Dib.h"
#include "platform/MessageRecorder.h"
#include "tests/support/BmpFixture.h"
#include "tests/support/TestSupport.h"

using namespace ostrel::test;

namespace {

// A classic little-endian TIFF of one 8-bit grey picture whose strips are
// given by the caller: the header, the strip data, the two strip tables, and
// the directory last.
struct GreyTiff {
    uint32_t width = 1;
    uint32_t length = 1;
    uint32_t rowsPerStrip = 1;
    uint16_t compression = 1;  // 1 none, 5 LZW
    std::vector<uint8_t> data;        // strip bytes, placed right after the header
    std::vector<uint32_t> offsets;    // absolute; empty: one strip over `data`
    std::vector<uint32_t> byteCounts;
};

void Append32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
}
void Append16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(v & 0xFF);
    b.push_back(v >> 8);
}

std::vector<uint8_t> MakeTiff(const GreyTiff& t) {
    std::vector<uint8_t> b;
    Append16(b, 0x4949);  // "II": little-endian
    Append16(b, 42);
    Append32(b, 0);       // the directory's place, set below
    b.insert(b.end(), t.data.begin(), t.data.end());
    std::vector<uint32_t> offsets = t.offsets, counts = t.byteCounts;
    if (offsets.empty()) {
        offsets = {8};
        counts = {static_cast<uint32_t>(t.data.size())};
    }
    auto table = [&b](const std::vector<uint32_t>& values) {
        const uint32_t at = static_cast<uint32_t>(b.size());
        for (uint32_t v : values) Append32(b, v);
        return at;
    };
    const uint32_t offsetsAt = table(offsets);
    const uint32_t countsAt = table(counts);
    const uint32_t ifd = static_cast<uint32_t>(b.size());
    PutU32(b, 4, ifd);
    struct Entry { uint16_t tag, type; uint32_t count, value; };
    const uint32_t n = static_cast<uint32_t>(offsets.size());
    const Entry entries[] = {
        {256, 4, 1, t.width}, {257, 4, 1, t.length}, {258, 3, 1, 8}, {259, 3, 1, t.compression},
        {262, 3, 1, 1}, {273, 4, n, n == 1 ? offsets[0] : offsetsAt}, {277, 3, 1, 1},
        {278, 4, 1, t.rowsPerStrip}, {279, 4, n, n == 1 ? counts[0] : countsAt},
    };
    Append16(b, static_cast<uint16_t>(std::size(entries)));
    for (const Entry& e : entries) {
        Append16(b, e.tag);
        Append16(b, e.type);
        Append32(b, e.count);
        Append32(b, e.value);  // a SHORT value sits in the low half, little-endian
    }
    Append32(b, 0);
    return b;
}

}  // namespace

TEST(TiffDamage, RefusedWithOneMessageAndThePreviousPictureKept) {
    // A vast picture declared over a few hundred bytes.
    GreyTiff vast;
    vast.width = 18420;
    vast.length = 22528;
    vast.rowsPerStrip = 22528;
    vast.data.assign(200, 0x80);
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
        {"strips past the end", tall, "picture data is missing or lies outside the file"},
        {"garbled strips", garbled, "The TIFF picture could not be read"},
    };
    TempDir dir;
    BmpSpec spec;
    spec.width = 3;
    spec.height = 2;
    spec.pixels.assign(6, 0x808080);
    WriteBytes(dir.File("before.bmp"), MakeBmp(spec));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = MakeTiff(c.tiff);
        if (c.tiff.width == 18420) {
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
