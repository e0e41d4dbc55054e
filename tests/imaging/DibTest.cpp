#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>

#include <sys/resource.h>
#include <sys/stat.h>

#include "imaging/Dib.h"
#include "imaging/DibConversions.h"
#include "imaging/StreamOpeners.h"
#include "platform/MessageRecorder.h"
#include "tests/support/BmpFixture.h"
#include "tests/support/TestSupport.h"

using namespace ostrel::test;
using ostrel::platform::MessageRecorder;

namespace {
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

std::string WriteBmp(const TempDir& dir, const std::string& name, const BmpSpec& spec) {
    std::string path = dir.File(name);
    WriteBytes(path, MakeBmp(spec));
    return path;
}

// A picture's bytes: header, table and pixels, or its pixels alone.
std::vector<uint8_t> StorageOf(const CDib& dib) { return {dib.GetStorage(), dib.GetStorage() + dib.GetStorageSize()}; }
std::vector<uint8_t> BitsOf(const CDib& dib) { return {dib.GetBits(), dib.GetBits() + dib.GetBitsSize()}; }
}  // namespace

// Every depth loads, keeps its depth and turns grey by (77 R + 150 G + 29 B) >> 8.
TEST(DibLoad, EveryDepthLoadsAndTurnsGreyByTheLoaderRule) {
    struct Case { int bitCount; std::vector<uint32_t> palette; std::vector<uint32_t> pixels; };
    const Case cases[] = {
        {1, {kRed, kWhite}, {0, 1, 0, 1, 1, 1, 0, 0}},
        {4, {kRed, kGreen, kBlue, kWhite}, {0, 1, 2, 3, 3, 2, 1, 0}},
        {8, {kRed, kGreen, kBlue, kWhite}, {0, 1, 2, 3, 3, 2, 1, 0}},
        {24, {}, {kRed, kGreen, kBlue, kWhite, kWhite, kBlue, kGreen, kRed}},
    };
    TempDir dir;
    MessageRecorder recorder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bitCount);
        BmpSpec spec;
        spec.bitCount = c.bitCount;
        spec.palette = c.palette;
        spec.pixels = c.pixels;
        CDib dib;
        const std::string path = WriteBmp(dir, "pic" + std::to_string(c.bitCount) + ".bmp", spec);
        ASSERT_GT(dib.LoadDibFile(path, true), 0);
        EXPECT_TRUE(dib.IsValid());
        EXPECT_EQ(dib.GetBitCount(), c.bitCount);
        EXPECT_EQ(dib.GetWidth(), 4);
        EXPECT_EQ(dib.GetHeight(), 2);
        EXPECT_EQ(dib.name, "pic" + std::to_string(c.bitCount));
        EXPECT_EQ(dib.path, path);
        const BgrPixel red = dib.GetPixelColor(0, 0);  // top-left is red everywhere
        EXPECT_EQ(red.red, 76);
        EXPECT_EQ(red.green, 76);
        EXPECT_EQ(red.blue, 76);
        const BgrPixel last = dib.GetPixelColor(1, 3);
        EXPECT_EQ(last.red, 76);
        if (c.bitCount == 24) {
            EXPECT_EQ(dib.GetPixelColor(0, 2).red, 28);  // (29 * 255) >> 8
        }
    }
    EXPECT_TRUE(recorder.Empty());
}

TEST(DibLoad, RefusesWhatItCannotShowWithItsMessage) {
    const std::string kColors = "Sorry, Number of colors not supported.\r\nPlease convert to 8/24 bit bmp or tga file.";
    const std::string kDamaged = "Sorry, the bitmap file is damaged or incomplete.";
    struct Case { const char* what; std::vector<uint8_t> bytes; std::string message; };
    auto spec = [](auto change) {
        BmpSpec s;
        s.bitCount = 8;
        change(s);
        return MakeBmp(s);
    };
    std::vector<uint8_t> truncated = spec([](BmpSpec&) {});
    truncated.resize(truncated.size() - 3);
    std::vector<uint8_t> badOffset = spec([](BmpSpec&) {});
    PutU32(badOffset, 10, 0x7FFFFFF0);
    std::vector<uint8_t> hugeWidth = spec([](BmpSpec& s) { s.bitCount = 24; });
    PutU32(hugeWidth, 18, 16000);  // within the limits: a larger one is refused by its size
    // Masks of 32-bit pixels (red, green, blue, alpha), and runs of a 4 x 2
    // picture, each with its fault.
    auto masked = [&spec](std::vector<uint32_t> masks) {
        return spec([&masks](BmpSpec& s) {
            s.bitCount = 32;
            s.compression = masks.size() == 4 ? 6 : 3;
            s.masks = masks;
        });
    };
    auto runs = [&spec](int bitCount, std::vector<uint8_t> coded, int height = 2) {
        return spec([&](BmpSpec& s) {
            s.bitCount = bitCount;
            s.compression = bitCount == 8 ? 1 : 2;
            s.height = height;
            s.coded = coded;
        });
    };
    std::vector<uint8_t> lowest = spec([](BmpSpec&) {});
    PutU32(lowest, 22, 0x80000000u);
    std::vector<uint8_t> rle8On4Bits = runs(4, {0, 1});
    PutU32(rle8On4Bits, 30, 1);
    std::vector<uint8_t> sizeCutsRuns = runs(8, {4, 7, 0, 0, 4, 7, 0, 1});  // whole, but declared 4 bytes long
    PutU32(sizeCutsRuns, 34, 4);
    std::vector<uint8_t> lowestWidth = spec([](BmpSpec&) {});
    PutU32(lowestWidth, 18, 0x80000000u);
    std::vector<uint8_t> tableCut = spec([](BmpSpec&) {});
    tableCut.resize(14 + 40 + 100);
    std::vector<uint8_t> headerCut = spec([](BmpSpec& s) { s.headerSize = 124; });
    headerCut.resize(100);
    const Case cases[] = {
        {"16 bits", spec([](BmpSpec& s) { s.bitCount = 16; }), kColors},
        {"16 bits with masks", spec([](BmpSpec& s) {
             s.bitCount = 16;
             s.compression = 3;
             s.masks = {0xF800, 0x07E0, 0x001F};
         }), kColors},
        {"not BM", {'P', '6', ' ', '1', ' ', '1', ' ', '2', '5', '5', '\n', 0, 0, 0, 0, 0}, "This isn't a bitmap file!"},
        {"shorter than a file header", {'B', 'M', 1}, "This isn't a bitmap file!"},
        {"JPEG inside", spec([](BmpSpec& s) { s.compression = 4; }),
         "Sorry, compressed bitmaps are not supported.\r\nPlease convert to an uncompressed 8/24 bit bmp file."},
        {"height -2^31", lowest, kDamaged},
        {"masks overlap", masked({0xFF0000, 0x01FF00, 0xFF}), kDamaged},
        {"a mask with a gap", masked({0xFF0000, 0xF0F0, 0xFF}), kDamaged},
        {"an empty mask", masked({0xFF0000, 0, 0xFF}), kDamaged},
        {"alpha overlaps blue", masked({0xFF0000, 0xFF00, 0xFF, 0xFF0000FF}), kDamaged},
        {"alpha in a V5 header overlaps red", spec([](BmpSpec& s) {
             s.bitCount = 32;
             s.compression = 3;
             s.headerSize = 124;
             s.masks = {0xFF0000, 0xFF00, 0xFF, 0x01000000 | 0x800000};
         }), kDamaged},
        {"masks missing", spec([](BmpSpec& s) {
             s.bitCount = 32;
             s.compression = 3;
             s.width = 1;
             s.height = 1;
         }), kDamaged},
        {"masks on 24 bits", spec([](BmpSpec& s) {
             s.bitCount = 24;
             s.compression = 3;
             s.masks = {0xFF0000, 0xFF00, 0xFF};
         }), kDamaged},
        {"RLE8 on 4 bits", rle8On4Bits, kDamaged},
        {"RLE run past the padded row", runs(8, {5, 7, 0, 1}), kDamaged},
        {"RLE4 run past the padded row", runs(4, {9, 0x12, 0, 1}), kDamaged},
        {"RLE absolute run past the row", runs(8, {0, 5, 1, 2, 3, 4, 5, 0, 0, 1}), kDamaged},
        {"RLE delta past the last row", runs(8, {0, 2, 1, 2, 0, 1}), kDamaged},
        {"RLE delta past the row", runs(8, {2, 7, 0, 2, 3, 0, 0, 1}), kDamaged},
        {"RLE run below the last row", runs(8, {4, 7, 0, 0, 4, 7, 0, 0, 1, 7, 0, 1}), kDamaged},
        {"RLE ends before its rows", runs(8, {4, 7, 0, 0, 2, 7}), kDamaged},
        {"RLE absolute run cut short", runs(8, {0, 4, 1, 2}), kDamaged},
        {"RLE delta cut short", runs(8, {4, 7, 0, 0, 0, 2, 1}), kDamaged},
        {"RLE image size cuts the runs", sizeCutsRuns, kDamaged},
        {"RLE top-down", runs(8, {4, 7, 0, 1}, -2), kDamaged},
        {"core header", spec([](BmpSpec& s) { s.headerSize = 12; }),
         "Sorry, this bitmap header format is not supported.\r\nPlease convert to 8/24 bit bmp file."},
        {"truncated rows", truncated, kDamaged},
        {"offset past the end", badOffset, kDamaged},
        {"width beyond the file", hugeWidth, kDamaged},
        {"oversized palette", spec([](BmpSpec& s) { s.clrUsed = 300; }), kDamaged},
        {"table past the end", tableCut, kDamaged},
        {"header past the end", headerCut, kDamaged},
        {"width -2^31", lowestWidth, kDamaged},
        {"zero width", spec([](BmpSpec& s) { s.width = 0; }), kDamaged},
    };
    TempDir dir;
    // A picture already held stays as it was after every failed load.
    BmpSpec good;
    good.pixels = {kRed, kGreen};
    const std::string goodPath = WriteBmp(dir, "good.bmp", good);
    CDib dib;
    ASSERT_GT(dib.LoadDibFile(goodPath, false), 0);
    const std::vector<uint8_t> before = StorageOf(dib);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MessageRecorder recorder;
        const std::string path = dir.File("bad.bmp");
        WriteBytes(path, c.bytes);
        EXPECT_EQ(dib.LoadDibFile(path, true), -1);
        EXPECT_EQ(recorder.Texts(), std::vector<std::string>{c.message});
        EXPECT_TRUE(dib.IsValid());
        EXPECT_EQ(dib.path, goodPath);
        EXPECT_EQ(StorageOf(dib), before);
    }
    MessageRecorder recorder;
    EXPECT_EQ(dib.LoadDibFile(dir.File("missing.bmp"), true), -1);
    EXPECT_TRUE(recorder.Empty()) << "a missing file is silent";
    // A folder opens as a file does and its reads fail: it is named for
    // what it is, not taken for a file that is no bitmap.
    ASSERT_EQ(mkdir(dir.File("folder.bmp").c_str(), 0755), 0);
    EXPECT_EQ(dib.LoadDibFile(dir.File("folder.bmp"), true), -1);
    EXPECT_EQ(recorder.Texts(),
              std::vector<std::string>{"LoadDibFile - Cannot read " + dir.File("folder.bmp") + ": it is a folder"});
    EXPECT_EQ(dib.path, goodPath);
}

TEST(DibLoad, LongerHeadersAndShortTablesLoadIntoTheClassicLayout) {
    TempDir dir;
    MessageRecorder recorder;
    BmpSpec v5;
    v5.headerSize = 124;
    v5.width = 5;
    v5.pixels = {kRed, kGreen, kBlue, kWhite, kRed};
    CDib dib;
    ASSERT_GT(dib.LoadDibFile(WriteBmp(dir, "v5.bmp", v5), false), 0);
    EXPECT_EQ(dib.GetInfoHeader()->biSize, 40u);
    EXPECT_EQ(dib.GetPixelColor(0, 2).blue, 255);
    ASSERT_TRUE(dib.SaveDibFile(dir.File("v5copy.bmp")));
    CDib again;
    ASSERT_GT(again.LoadDibFile(dir.File("v5copy.bmp"), false), 0);
    EXPECT_EQ(BitsOf(again), BitsOf(dib));

    // Two table entries for an 8-bit picture whose pixel says 200: the table
    // is completed with black so that every index has an entry.
    BmpSpec shortTable;
    shortTable.bitCount = 8;
    shortTable.clrUsed = 2;
    shortTable.palette = {kWhite, kRed};
    shortTable.pixels = {200, 1, 0};
    CDib pal;
    ASSERT_GT(pal.LoadDibFile(WriteBmp(dir, "short.bmp", shortTable), true), 0);
    EXPECT_EQ(pal.GetNumColors(), 256);
    EXPECT_EQ(pal.GetPixelColor(0, 0).red, 0);
    EXPECT_EQ(pal.GetPixelColor(0, 1).red, 76);
    EXPECT_EQ(pal.GetPixelColor(0, 2).red, 255);

    // A table in a 24-bit file is skipped, also when the file gives no
    // offset to the pixels: they follow the table.
    BmpSpec tabled;
    tabled.clrUsed = 2;
    tabled.palette = {kWhite, kGreen};
    tabled.pixels = {kRed, kBlue, kGreen, kWhite};
    std::vector<uint8_t> noOffset = MakeBmp(tabled);
    PutU32(noOffset, 10, 0);
    WriteBytes(dir.File("nooffset.bmp"), noOffset);
    CDib direct, skipped;
    ASSERT_GT(direct.LoadDibFile(WriteBmp(dir, "tabled.bmp", tabled), false), 0);
    ASSERT_GT(skipped.LoadDibFile(dir.File("nooffset.bmp"), false), 0);
    EXPECT_EQ(skipped.GetPixelColor(0, 0).red, 255);
    EXPECT_EQ(BitsOf(skipped), BitsOf(direct));
    EXPECT_TRUE(recorder.Empty());
}

// Rows stored from the top (a negative height) load in the bottom-up order
// of the classic layout: the same bytes as the bottom-up file's.
TEST(DibLoad, TopDownFilesLoadAsTheirBottomUpTwins) {
    TempDir dir;
    MessageRecorder recorder;
    for (int bitCount : {1, 8, 24, 32}) {
        SCOPED_TRACE(bitCount);
        BmpSpec spec;
        spec.bitCount = bitCount;
        spec.width = 5;
        spec.height = 3;
        for (uint32_t i = 0; i < 15; ++i) spec.pixels.push_back(bitCount >= 24 ? i * 0x0A0B11u : i % (1u << std::min(bitCount, 8)));
        CDib bottomUp, topDown;
        ASSERT_GT(bottomUp.LoadDibFile(WriteBmp(dir, "up.bmp", spec), false), 0);
        spec.height = -3;
        ASSERT_GT(topDown.LoadDibFile(WriteBmp(dir, "down.bmp", spec), false), 0);
        EXPECT_EQ(topDown.GetHeight(), 3);
        EXPECT_EQ(StorageOf(topDown), StorageOf(bottomUp));
        EXPECT_EQ(topDown.GetPixelColor(0, 1).blue, bitCount >= 24 ? 0x11 : bitCount == 1 ? 255 : 1);
    }
    EXPECT_TRUE(recorder.Empty()) << recorder.Last();
}

// 32-bit pixels become 24-bit ones through their masks, alpha dropped: the
// fixed layout of uncompressed files, and masks in a classic header's tail
// or inside a longer header, of 8, 10 and fewer bits a channel.
TEST(DibLoad, ThirtyTwoBitPixelsLoadThroughTheirMasks) {
    struct Case {
        const char* what;
        uint32_t headerSize, compression;
        std::vector<uint32_t> masks;
        uint32_t pixel;
        uint8_t red, green, blue;
    };
    const Case cases[] = {
        {"uncompressed", 40, 0, {}, 0x80123456, 0x12, 0x34, 0x56},
        {"uncompressed, masks in the header ignored", 124, 0, {0xFF, 0xFF00, 0xFF0000}, 0x80123456, 0x12, 0x34, 0x56},
        {"red and blue swapped", 40, 3, {0xFF, 0xFF00, 0xFF0000}, 0x00123456, 0x56, 0x34, 0x12},
        {"alpha mask, classic header", 40, 6, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 0x7F123456, 0x12, 0x34, 0x56},
        {"alpha mask in a V5 header", 124, 3, {0xFF00, 0xFF0000, 0xFF000000, 0xFF}, 0x123456FF, 0x56, 0x34, 0x12},
        {"10 bits a channel", 56, 3, {0x3FF00000, 0xFFC00, 0x3FF}, 0x3FF80001, 255, 128, 0},
        {"5, 6, 5 bits", 40, 3, {0xF800, 0x07E0, 0x001F}, 0xFFFFFC01, 255, 130, 8},  // 31, 32 of 63, 1 of 31
        // A 52-byte header holds no alpha mask: the pixels' first word is none.
        {"alpha mask asked of a 52-byte header", 52, 6, {0xFF0000, 0xFF00, 0xFF}, 0x80123456, 0x12, 0x34, 0x56},
    };
    TempDir dir;
    MessageRecorder recorder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BmpSpec spec;
        spec.bitCount = 32;
        spec.width = 3;
        spec.headerSize = c.headerSize;
        spec.compression = c.compression;
        spec.masks = c.masks;
        spec.pixels.assign(6, c.pixel);
        spec.pixels[0] = 0;
        CDib dib;
        ASSERT_GT(dib.LoadDibFile(WriteBmp(dir, "in.bmp", spec), false), 0);
        EXPECT_EQ(dib.GetBitCount(), 24);
        EXPECT_EQ(dib.GetNumColors(), 0);
        EXPECT_EQ(dib.GetInfoHeader()->biCompression, 0u);
        const BgrPixel p = dib.GetPixelColor(0, 1);
        EXPECT_EQ(p.red, c.red);
        EXPECT_EQ(p.green, c.green);
        EXPECT_EQ(p.blue, c.blue);
        // Saved, it is a plain 24-bit file of the same pixels.
        ASSERT_TRUE(dib.SaveDibFile(dir.File("out.bmp")));
        CDib again;
        ASSERT_GT(again.LoadDibFile(dir.File("out.bmp"), false), 0);
        EXPECT_EQ(StorageOf(again), StorageOf(dib));
    }
    EXPECT_TRUE(recorder.Empty()) << recorder.Last();
}

// Run-length coded pictures load as the plain palette pictures they hold:
// runs, absolute runs (padded to 16 bits, odd ones of RLE4 too), end of
// line, deltas and an early end of bitmap; skipped pixels are index 0, and a
// run that fills a row's padding (as some writers code it) leaves the
// padding zero, also the last half byte of a row of odd width.
TEST(DibLoad, RunLengthCodedPicturesLoadAsThePicturesTheyHold) {
    struct Case {
        int bitCount, width;
        std::vector<uint8_t> coded;  // rows from the bottom
        std::vector<int> indices;    // rows from the top
    };
    const Case cases[] = {
        {8, 6,
         {3, 5, 0, 3, 1, 2, 3, 0, 0, 0,  // 5 5 5, then 1 2 3 and a pad byte; end of line
          8, 9, 0, 0,                    // 9 into the padding
          0, 2, 2, 0, 2, 7, 0, 1},       // delta 2 right, 7 7, end of bitmap
         {0, 0, 7, 7, 0, 0, /**/ 9, 9, 9, 9, 9, 9, /**/ 5, 5, 5, 1, 2, 3}},
        {4, 5,
         {5, 0x12, 0, 0,                 // 1 2 1 2 1; end of line
          0, 3, 0x34, 0x50,              // 3 4 5
          0, 2, 1, 1, 1, 0x60, 0, 1},    // delta 1 right and 1 up, 6, end of bitmap
         {0, 0, 0, 0, 6, /**/ 3, 4, 5, 0, 0, /**/ 1, 2, 1, 2, 1}},
        {4, 7,
         {0, 5, 0x12, 0x34, 0x50, 0, 2, 0x66, 0, 0,  // 1 2 3 4 5 and a pad byte, 6 6; end of line
          8, 0x78, 0, 0,                             // 7 8 7 8 7 8 7, the last 8 into the padding
          0, 2, 3, 0, 3, 0x9A, 0, 1},                // delta 3 right, 9 10 9, end of bitmap
         {0, 0, 0, 9, 10, 9, 0, /**/ 7, 8, 7, 8, 7, 8, 7, /**/ 1, 2, 3, 4, 5, 6, 6}},
    };
    TempDir dir;
    MessageRecorder recorder;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bitCount) + " bits, " + std::to_string(c.width) + " wide");
        BmpSpec spec;
        spec.bitCount = c.bitCount;
        spec.width = c.width;
        spec.height = 3;
        spec.compression = c.bitCount == 8 ? 1 : 2;
        spec.coded = c.coded;
        CDib dib;
        ASSERT_GT(dib.LoadDibFile(WriteBmp(dir, "rle.bmp", spec), false), 0);
        EXPECT_EQ(dib.GetBitCount(), c.bitCount);
        EXPECT_EQ(dib.GetInfoHeader()->biCompression, 0u);
        EXPECT_EQ(dib.GetBitsSize(), 3 * dib.GetRowStride());
        std::vector<int> indices;
        for (int r = 0; r < 3; ++r)
            for (int x = 0; x < c.width; ++x) indices.push_back(dib.GetPixelIndex(r, x));
        EXPECT_EQ(indices, c.indices);
        // The same picture written plainly loads into the same bytes.
        BmpSpec plain = spec;
        plain.compression = 0;
        plain.coded.clear();
        plain.pixels.assign(c.indices.begin(), c.indices.end());
        CDib twin;
        ASSERT_GT(twin.LoadDibFile(WriteBmp(dir, "plain.bmp", plain), false), 0);
        EXPECT_EQ(StorageOf(dib), StorageOf(twin));
        // An image size beyond the file's end: the runs are what the file holds.
        std::vector<uint8_t> oversized = MakeBmp(spec);
        PutU32(oversized, 34, 0xFFFFFFF0u);
        WriteBytes(dir.File("oversized.bmp"), oversized);
        CDib beyond;
        ASSERT_GT(beyond.LoadDibFile(dir.File("oversized.bmp"), false), 0);
        EXPECT_EQ(BitsOf(beyond), BitsOf(dib));
    }
    EXPECT_TRUE(recorder.Empty()) << recorder.Last();
}

TEST(DibLoad, ALargerPictureLoadsIntoAnOccupiedDib) {
    TempDir dir;
    BmpSpec small, large;
    large.width = 64;
    large.height = 48;
    CDib dib;
    ASSERT_GT(dib.LoadDibFile(WriteBmp(dir, "small.bmp", small), false), 0);
    ASSERT_GT(dib.LoadDibFile(WriteBmp(dir, "large.bmp", large), false), 0);
    EXPECT_EQ(dib.GetWidth(), 64);
    EXPECT_EQ(dib.name, "large");
}

TEST(DibSave, RoundTripKeepsDepthPaletteAndRowPadding) {
    TempDir dir;
    MessageRecorder recorder;
    for (int bitCount : {1, 4, 8, 24}) {
        SCOPED_TRACE(bitCount);
        BmpSpec spec;
        spec.bitCount = bitCount;
        spec.width = 7;  // rows need padding at every depth
        spec.height = 3;
        for (int i = 0; i < 21; ++i) spec.pixels.push_back(bitCount == 24 ? i * 0x0B0703u : i % (1 << std::min(bitCount, 4)));
        const std::vector<uint8_t> original = MakeBmp(spec);
        WriteBytes(dir.File("in.bmp"), original);
        CDib dib;
        ASSERT_GT(dib.LoadDibFile(dir.File("in.bmp"), false), 0);
        ASSERT_TRUE(dib.SaveDibFile(dir.File("out.bmp")));
        EXPECT_EQ(ReadBytes(dir.File("out.bmp")), original);
    }
    EXPECT_TRUE(recorder.Empty());
}

TEST(DibSave, FailedSavesAreReportedAndKeepTheOldFile) {
    TempDir dir;
    BmpSpec spec;
    CDib dib;
    ASSERT_GT(dib.LoadDibFile(WriteBmp(dir, "in.bmp", spec), false), 0);
    WriteText(dir.File("keep.bmp"), "precious");
    MessageRecorder recorder;
    EXPECT_FALSE(dib.SaveDibFile("/dev/full"));
    EXPECT_FALSE(dib.SaveTifFile("/dev/full", true));
    EXPECT_FALSE(dib.SaveDibFile(dir.File("no/such/folder/x.bmp")));
    // One message a save: the full disk, not also libtiff's failure to
    // write the header; any other failure with the file and its reason.
    EXPECT_EQ(recorder.Texts(),
              (std::vector<std::string>{"Sorry, Disk Full", "Sorry, Disk Full",
                                        "Sorry, File could not be saved\r\n" + dir.File("no/such/folder/x.bmp") +
                                            ": No such file or directory"}));
    CDib empty;
    EXPECT_FALSE(empty.SaveDibFile(dir.File("keep.bmp")));
    EXPECT_EQ(ReadBytes(dir.File("keep.bmp")), (std::vector<uint8_t>{'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
}

TEST(DibCopy, ReusesLargeEnoughStorageAndCopiesTitleAndName) {
    TempDir dir;
    BmpSpec small, large;
    large.width = 40;
    large.height = 30;
    CDib smallDib, largeDib;
    ASSERT_GT(smallDib.LoadDibFile(WriteBmp(dir, "small.bmp", small), false), 0);
    ASSERT_GT(largeDib.LoadDibFile(WriteBmp(dir, "large.bmp", large), false), 0);
    smallDib.title = "T";
    const uint8_t* storage = largeDib.GetStorage();
    largeDib.Copy(smallDib);
    EXPECT_EQ(largeDib.GetStorage(), storage);  // kept
    EXPECT_EQ(largeDib.GetWidth(), 4);
    EXPECT_EQ(largeDib.title, "T");
    EXPECT_EQ(largeDib.name, "small");
    EXPECT_EQ(largeDib.path, dir.File("large.bmp"));  // the path is not copied
    EXPECT_EQ(0, std::memcmp(largeDib.GetBits(), smallDib.GetBits(), smallDib.GetBitsSize()));

    CDib target;
    target.Copy(largeDib);
    EXPECT_NE(target.GetStorage(), largeDib.GetStorage());
    EXPECT_EQ(target.GetStorageSize(), largeDib.GetStorageSize());
    CDib none;
    target.Copy(none);
    EXPECT_EQ(target.GetStorage(), nullptr);
    EXPECT_EQ(target.GetHeight(), -1);
    EXPECT_EQ(target.GetWidth(), 1);
}

TEST(DibYuv, StoredFramesFollowTheIntegerRule) {
    CDib dib;
    ASSERT_EQ(dib.PrepareDib("/some/where/Clip.264", 2, 4), 1);
    EXPECT_EQ(dib.name, "Clip");
    EXPECT_EQ(dib.GetBitCount(), 24);
    // Left half grey, right half Y 100 with Cb' 100 and Cr' 0.
    uint8_t y[8] = {128, 128, 100, 100, 128, 128, 100, 100};
    uint8_t u[2] = {128, 228};
    uint8_t v[2] = {128, 128};
    dib.StoreYUVFrame(YuvPlanes{y, u, v});
    for (int row = 0; row < 2; ++row) {
        const BgrPixel grey = dib.GetPixelColor(row, 0);
        EXPECT_EQ(grey.blue, 128);
        EXPECT_EQ(grey.green, 128);
        EXPECT_EQ(grey.red, 128);
        const BgrPixel p = dib.GetPixelColor(row, 3);
        EXPECT_EQ(p.blue, 255);  // 273 clamped
        EXPECT_EQ(p.green, 67);
        EXPECT_EQ(p.red, 100);
    }
}

TEST(DibMpeg, StartCodesAreCheckedBeforeTheDecoderIsAsked) {
    TempDir dir;
    struct Case { std::vector<uint8_t> bytes; bool accepted; bool system; };
    const Case cases[] = {
        {{0, 0, 1, 0xB3, 0x10}, true, false},
        {{0, 0, 1, 0xBA, 0x44}, true, true},
        {{9, 9, 1, 0xB3}, true, false},  // bytes 0 and 1 are not looked at
        {{0, 0, 1, 0xB5}, false, false},
        {{0, 0, 1}, false, false},
    };
    for (const auto& c : cases) {
        MessageRecorder recorder;
        const std::string path = dir.File("clip.mpg");
        WriteBytes(path, c.bytes);
        CDib dib;
        EXPECT_EQ(dib.PrepareDibforMpegFile(path), -1);
        EXPECT_EQ(recorder.Last(), c.accepted ? "Sorry, MPEG streams cannot be opened: the MPEG decoder is not available."
                                              : "Selected file is not an MPEG file");
    }
    // A registered decoder fills the picture; its size and bit rate come back.
    bool sawSystem = false;
    SetMpegFirstPictureLoader([&](CDib& dib, const std::string&, bool system) {
        sawSystem = system;
        dib.Allocate24Bit(16, 16);
        dib.SetMpegBitrate(1000);
        return static_cast<int>(dib.GetStorageSize());
    });
    const std::string path = dir.File("sys.mpg");
    WriteBytes(path, {0, 0, 1, 0xBA});
    CDib dib;
    EXPECT_GT(dib.PrepareDibforMpegFile(path), 0);
    EXPECT_TRUE(sawSystem);
    EXPECT_TRUE(dib.IsValid());
    EXPECT_EQ(dib.GetWidth(), 16);
    EXPECT_EQ(dib.GetMpegBitrate(), 1000);
    EXPECT_EQ(dib.name, "sys");
    SetMpegFirstPictureLoader(nullptr);
    MessageRecorder recorder;
    EXPECT_EQ(dib.PrepareDibforMpegFile(dir.File("missing.mpg")), -1);
    EXPECT_TRUE(recorder.Empty());
}

// A file-size limit makes writes fail part-way, as a filling disk does.
TEST(DibSave, WritesThatFailPartWayKeepTheOldFile) {
    TempDir dir;
    BmpSpec spec;
    spec.width = 100;
    spec.height = 100;
    CDib dib;
    ASSERT_GT(dib.LoadDibFile(WriteBmp(dir, "in.bmp", spec), false), 0);
    WriteText(dir.File("old.bmp"), "old");
    WriteText(dir.File("old.tif"), "old");

    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 2000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    MessageRecorder recorder;
    const bool bmp = dib.SaveDibFile(dir.File("old.bmp"));
    const bool tif = dib.SaveTifFile(dir.File("old.tif"), true);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(bmp);
    EXPECT_FALSE(tif);
    // Each save says the full disk once (the TIFF save said libtiff's
    // "Write error at scanline" and its own "Write error" before).
    EXPECT_EQ(recorder.Texts(), (std::vector<std::string>{"Sorry, Disk Full", "Sorry, Disk Full"}));
    EXPECT_EQ(ReadBytes(dir.File("old.bmp")), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(ReadBytes(dir.File("old.tif")), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

// Turning a palette picture into 24-bit grey keeps every grey entry's value
// (the weights sum to 1, and 109, 215 and 218 once came out one less).
TEST(DibConversion, PaletteToGreyKeepsEveryGreyValue) {
    BmpSpec spec;
    spec.width = 256;
    spec.height = 1;
    spec.bitCount = 8;
    for (uint32_t i = 0; i < 256; ++i) {
        spec.palette.push_back(i * 0x010101u);
        spec.pixels.push_back(i);
    }
    TempDir dir;
    MessageRecorder recorder;
    CDib dib;
    ASSERT_GT(dib.LoadDibFile(WriteBmp(dir, "ramp.bmp", spec), false), 0);
    ASSERT_TRUE(ConvertPaletteToGray24(dib));
    ASSERT_EQ(dib.GetBitCount(), 24);
    for (int c = 0; c < 256; ++c) EXPECT_EQ(dib.GetBits()[3 * c], c) << "grey " << c;
}
