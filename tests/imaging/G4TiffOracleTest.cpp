// Group 4 fax TIFFs, as scanners write them: a white row takes about one
// bit, so a page of a few kilobytes holds tens of megapixels. Pictures
// within the limits open as tiffcp decodes them; larger ones are refused by
// their size in little memory.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/Dib.h"
#include "platform/MessageRecorder.h"
#include "tests/imaging/MeasuredRun.h"
#include "tests/support/TestSupport.h"

using namespace ostrel::test;

namespace {

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// A black rectangle on white, rows and columns from `top` and `left`.
struct Mark {
    uint32_t top, left, rows, columns;
};

bool Black(const std::vector<Mark>& marks, uint32_t row, uint32_t x) {
    for (const Mark& m : marks)
        if (row >= m.top && row < m.top + m.rows && x >= m.left && x < m.left + m.columns) return true;
    return false;
}

// A bilevel page in one Group 4 strip, 0 white, as a scanner writes it.
void WriteGroup4(const std::string& path, uint32_t width, uint32_t length, const std::vector<Mark>& marks) {
    TiffHandle tif(TIFFOpen(path.c_str(), "w"));
    ASSERT_TRUE(tif);
    TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, length);
    TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, uint16_t{1});
    TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, uint16_t{1});
    TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif.get(), TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif.get(), TIFFTAG_ROWSPERSTRIP, length);
    std::vector<uint8_t> row((width + 7) / 8);
    for (uint32_t r = 0; r < length; ++r) {
        std::fill(row.begin(), row.end(), 0);
        for (const Mark& m : marks)
            if (r >= m.top && r < m.top + m.rows)
                for (uint32_t x = m.left; x < m.left + m.columns; ++x) row[x / 8] |= 0x80 >> (x % 8);
        ASSERT_EQ(TIFFWriteScanline(tif.get(), row.data(), r, 0), 1) << r;
    }
}

// The page's rows as libtiff reads the uncompressed copy tiffcp made of it,
// one bit a pixel, top row first.
std::vector<std::vector<uint8_t>> TiffcpRows(const std::string& g4, const std::string& plain) {
    std::vector<std::vector<uint8_t>> rows;
    const CommandResult copied = RunProgram({"tiffcp", "-c", "none", g4, plain});
    EXPECT_EQ(copied.status, 0) << copied.output;
    TiffHandle tif(TIFFOpen(plain.c_str(), "r"));
    if (!tif) return rows;
    uint16_t compression = 0;
    uint32_t length = 0;
    TIFFGetField(tif.get(), TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &length);
    EXPECT_EQ(compression, COMPRESSION_NONE);
    rows.resize(length, std::vector<uint8_t>(static_cast<size_t>(TIFFScanlineSize(tif.get()))));
    for (uint32_t r = 0; r < length; ++r)
        if (TIFFReadScanline(tif.get(), rows[r].data(), r, 0) != 1) return {};
    return rows;
}

}  // namespace

TEST(G4TiffOracle, PagesWithinTheLimitsOpenAsTiffcpDecodesThemLargerOnesAreRefusedBySize) {
    OSTREL_NEEDS_TOOL(ToolAvailable("tiffcp"), "tiffcp");
    // A block of text-like marks near the top and one black pixel in the
    // last corner: most rows stay white, one bit each.
    auto marked = [](uint32_t width, uint32_t length) {
        return std::vector<Mark>{{100, 200, 40, 3000}, {160, 200, 12, 5}, {length / 2, width / 3, 64, 64},
                                 {length - 1, width - 1, 1, 1}};
    };
    struct Case {
        uint32_t width, length;
        std::vector<Mark> marks;
        size_t atMostBytes;  // the file: a few kilobytes, one bit a white row
        bool opens;
    };
    // The refusals first: a child's peak starts at the memory the test
    // holds as it starts the child.
    const Case cases[] = {
        {26000, 27000, {}, 3800, false},
        {40000, 40000, {}, 5400, false},
        {9000, 9000, {}, 1400, true},
        {9000, 9000, marked(9000, 9000), 2000, true},
        {16000, 8000, {}, 1400, true},
        {16000, 8000, marked(16000, 8000), 2000, true},
    };
    TempDir dir;
    const std::string g4 = dir.File("page.tif");
    for (const Case& c : cases) {
        const std::string size = std::to_string(c.width) + " x " + std::to_string(c.length);
        SCOPED_TRACE(size + (c.marks.empty() ? " white" : " marked"));
        WriteGroup4(g4, c.width, c.length, c.marks);
        EXPECT_LE(ReadBytes(g4).size(), c.atMostBytes);
        if (!c.opens) {
            const Measured run =
                RunMeasured({BinaryDir() + "/tools/probe/ostrel_probe", "info", g4}, dir.File("errors.txt"));
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.errors.rfind("LoadTifFile - The picture is " + size + " pixels: too large to open.", 0), 0u)
                << run.errors;
            EXPECT_GT(run.peakKb, 0);
            // About 4 MB; the sanitizers' own bookkeeping takes some more.
            EXPECT_LT(run.peakKb, 64 * 1024) << "peak resident size in KB";
            continue;
        }
        const std::vector<std::vector<uint8_t>> expected = TiffcpRows(g4, dir.File("plain.tif"));
        ASSERT_EQ(expected.size(), c.length);
        ostrel::platform::MessageRecorder messages;
        CDib dib;
        ASSERT_GT(dib.LoadTifFile(g4, false), 0) << messages.Last();
        EXPECT_TRUE(messages.Empty()) << messages.Last();
        ASSERT_EQ(dib.GetWidth(), static_cast<int>(c.width));
        ASSERT_EQ(dib.GetHeight(), static_cast<int>(c.length));
        // Every pixel as tiffcp decoded it, and the marks where they were drawn.
        size_t wrong = 0, misplaced = 0;
        for (uint32_t r = 0; r < c.length; ++r)
            for (uint32_t x = 0; x < c.width; ++x) {
                const bool black = expected[r][x / 8] & (0x80 >> (x % 8));
                const BgrPixel p = dib.GetPixelColor(static_cast<int>(r), static_cast<int>(x));
                const int grey = black ? 0 : 255;
                wrong += p.red != grey || p.green != grey || p.blue != grey;
                misplaced += black != Black(c.marks, r, x);
            }
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(misplaced, 0u);
    }
}
