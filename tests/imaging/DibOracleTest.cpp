// The picture core against standard tools: ImageMagick and ffmpeg make the
// files, ImageMagick, PIL and numpy read and measure them, tiffinfo
// describes our TIFFs.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "imaging/Dib.h"
#include "platform/MessageRecorder.h"
#include "tests/support/BmpFixture.h"
#include "tests/support/TestSupport.h"

using namespace ostrel::test;
using ostrel::platform::MessageRecorder;

namespace {
// Every pixel as PIL sees it: "width height" then "r g b" per pixel, top row first.
std::vector<int> PilPixels(const std::string& path) {
    CommandResult r = RunPython(
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGB')\n"
        "print(im.size[0], im.size[1])\nfor p in im.getdata(): print(*p)\n",
        {path});
    EXPECT_EQ(r.status, 0) << r.output;
    std::istringstream in(r.output);
    std::vector<int> values;
    for (int v; in >> v;) values.push_back(v);
    return values;
}

std::vector<int> OurPixels(const CDib& dib) {
    std::vector<int> values = {dib.GetWidth(), dib.GetHeight()};
    for (int r = 0; r < dib.GetHeight(); ++r)
        for (int c = 0; c < dib.GetWidth(); ++c) {
            const BgrPixel p = dib.GetPixelColor(r, c);
            values.insert(values.end(), {p.red, p.green, p.blue});
        }
    return values;
}

// Every pixel as ImageMagick reads it, in OurPixels' form; alpha is left out.
std::vector<int> MagickPixels(const std::string& path) {
    const CommandResult size = RunProgram({kImageMagickConvert, path, "-format", "%w %h", "info:"});
    EXPECT_EQ(size.status, 0) << size.output;
    std::vector<int> values;
    std::istringstream in(size.output);
    for (int v; in >> v;) values.push_back(v);
    const std::string raw = path + ".rgb";
    const CommandResult dumped = RunProgram({kImageMagickConvert, path, "-alpha", "off", "-depth", "8", "RGB:" + raw});
    EXPECT_EQ(dumped.status, 0) << dumped.output;
    for (uint8_t v : ReadBytes(raw)) values.push_back(v);
    return values;
}

// ImageMagick's convert: `options` are plain words, `output` is one argument
// whatever it holds.
void Magick(const std::string& options, const std::string& output) {
    std::vector<std::string> argv = {kImageMagickConvert};
    std::istringstream words(options);
    for (std::string word; words >> word;) argv.push_back(word);
    argv.push_back(output);
    CommandResult r = RunProgram(argv);
    ASSERT_EQ(r.status, 0) << r.output;
}
}  // namespace

TEST(DibOracle, ImageMagickBitmapsLoadAsPilSeesThemAndGreyByTheRule) {
    TempDir dir;
    struct Case { const char* name; const char* options; const char* format; int bits; };
    const Case cases[] = {
        {"b1.bmp", "-size 13x7 gradient:red-blue -type bilevel", "BMP3:", 1},
        {"b4.bmp", "-size 13x7 gradient:red-blue -colors 16", "BMP3:", 4},
        {"b8.bmp", "-size 61x17 gradient:red-blue -colors 200 -type palette -compress none", "BMP3:", 8},
        {"b24.bmp", "-size 13x7 gradient:red-blue -type truecolor", "BMP3:", 24},
        {"v5.bmp", "-size 13x7 gradient:green-yellow -type truecolor", "BMP:", 24},  // 124-byte header
    };
    MessageRecorder recorder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        Magick(c.options, c.format + path);
        CDib dib;
        ASSERT_GT(dib.LoadDibFile(path, false), 0);
        EXPECT_EQ(dib.GetBitCount(), c.bits);
        const std::vector<int> pil = PilPixels(path);
        EXPECT_EQ(OurPixels(dib), pil);

        CDib grey;
        ASSERT_GT(grey.LoadDibFile(path, true), 0);
        EXPECT_EQ(grey.GetBitCount(), c.bits) << "the depth stays";
        const std::vector<int> ours = OurPixels(grey);
        for (size_t i = 2; i + 2 < pil.size(); i += 3) {
            const int expected = (77 * pil[i] + 150 * pil[i + 1] + 29 * pil[i + 2]) >> 8;
            ASSERT_EQ(ours[i], expected) << i;
            ASSERT_EQ(ours[i + 1], expected);
            ASSERT_EQ(ours[i + 2], expected);
        }
        // Saved again, PIL reads the same grey picture.
        const std::string saved = dir.File(std::string("saved_") + c.name);
        ASSERT_TRUE(grey.SaveDibFile(saved));
        EXPECT_EQ(PilPixels(saved), ours);
    }
    EXPECT_TRUE(recorder.Empty()) << recorder.Last();
}

TEST(DibOracle, ImageMagicksUnsupportedBitmapsAreRefused) {
    TempDir dir;
    Magick("-size 13x7 gradient:red-blue -define bmp:subtype=RGB565", "BMP:" + dir.File("b16.bmp"));
    MessageRecorder recorder;
    CDib dib;
    EXPECT_EQ(dib.LoadDibFile(dir.File("b16.bmp"), true), -1);
    EXPECT_EQ(recorder.Texts(),
              (std::vector<std::string>{
                  "Sorry, Number of colors not supported.\r\nPlease convert to 8/24 bit bmp or tga file."}));
}

// Run-length coded, 32-bit and top-down bitmaps, from ImageMagick, ffmpeg
// and by hand, load as ImageMagick reads them, pixel for pixel (32-bit ones
// as 24-bit pictures, their alpha dropped).
TEST(DibOracle, RunLengthThirtyTwoBitAndTopDownBitmapsLoadAsImageMagickReadsThem) {
    TempDir dir;
    Magick("-size 61x17 gradient:black-white -depth 8 -type grayscale", dir.File("grey.png"));
    Magick(dir.File("grey.png"), dir.File("grey.bmp"));  // ImageMagick's default for an 8-bit grey picture
    Magick("-size 61x17 gradient:red-blue -colors 200 -type palette -compress RLE", "BMP3:" + dir.File("rle8.bmp"));
    Magick("-size 13x7 gradient:red-blue -alpha set -channel A -evaluate set 50% +channel", "BMP:" + dir.File("v5.bmp"));
    const CommandResult ffmpeg = RunProgram({"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=13x7",
                                             "-frames:v", "1", "-pix_fmt", "bgra", dir.File("bgra.bmp")});
    ASSERT_EQ(ffmpeg.status, 0) << ffmpeg.output;
    // By hand: RLE4 with runs, absolute runs, end of line, a delta and an
    // early end; masks that swap red and blue; rows from the top.
    std::vector<uint32_t> colours;
    for (uint32_t i = 0; i < 16; ++i) colours.push_back(i * 0x0F0D0Bu ^ 0x00A05000u);
    BmpSpec rle4;
    rle4.width = 11;
    rle4.height = 5;
    rle4.bitCount = 4;
    rle4.compression = 2;
    rle4.palette = colours;
    rle4.coded = {7, 0x1F, 0, 4, 0x23, 0x45, 0, 0,  // 1 F 1 F 1 F 1, 2 3 4 5, end of line
                  0, 2, 3, 1,                     // 3 right, 1 up
                  0, 3, 0xCD, 0xE0, 0, 0,         // C D E, end of line
                  11, 0x98, 0, 1,                 // 9 8 9 ..., end of bitmap before the top row
                  0, 0, 0, 0, 0, 0, 0, 0};        // ImageMagick reads on past the end (and fails at the file's)
    BmpSpec swapped;
    swapped.width = 9;
    swapped.height = 4;
    swapped.bitCount = 32;
    swapped.compression = 3;
    swapped.masks = {0x000000FF, 0x0000FF00, 0x00FF0000};
    for (uint32_t i = 0; i < 36; ++i) swapped.pixels.push_back(i * 0x0103070Bu);
    std::vector<std::pair<std::string, BmpSpec>> handMade = {{"rle4.bmp", rle4}, {"swapped.bmp", swapped}};
    for (int bitCount : {4, 8, 24, 32}) {
        BmpSpec topDown;
        topDown.width = 7;
        topDown.height = -5;
        topDown.bitCount = bitCount;
        topDown.palette = colours;
        for (uint32_t i = 0; i < 35; ++i) topDown.pixels.push_back(bitCount >= 24 ? i * 0x00070B0Du : i % 16);
        handMade.emplace_back("top" + std::to_string(bitCount) + ".bmp", topDown);
    }
    for (const auto& [name, spec] : handMade) WriteBytes(dir.File(name), MakeBmp(spec));

    struct Case {
        const char* file;
        uint32_t compression;  // as the file says, so each case is what it claims
        int bits;              // of the picture loaded
    };
    const Case cases[] = {
        {"grey.bmp", 1, 8}, {"rle8.bmp", 1, 8}, {"rle4.bmp", 2, 4}, {"v5.bmp", 3, 24}, {"bgra.bmp", 0, 24},
        {"swapped.bmp", 3, 24}, {"top4.bmp", 0, 4}, {"top8.bmp", 0, 8}, {"top24.bmp", 0, 24}, {"top32.bmp", 0, 24},
    };
    MessageRecorder recorder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir.File(c.file);
        const std::vector<uint8_t> bytes = ReadBytes(path);
        ASSERT_GE(bytes.size(), 34u);
        EXPECT_EQ(bytes[30] | bytes[31] << 8 | bytes[32] << 16 | bytes[33] << 24, static_cast<int>(c.compression));
        CDib dib;
        ASSERT_GT(dib.LoadDibFile(path, false), 0);
        EXPECT_EQ(dib.GetBitCount(), c.bits);
        EXPECT_EQ(OurPixels(dib), MagickPixels(path));
    }
    EXPECT_TRUE(recorder.Empty()) << recorder.Last();
}

TEST(DibOracle, TiffFilesRoundTripThroughLibtiffAndPil) {
    TempDir dir;
    MessageRecorder recorder;
    // Colour TIFFs of several layouts read as PIL reads them.
    for (const char* options : {"-compress none", "-compress lzw", "-compress zip -depth 16", "-type palette -colors 20"}) {
        SCOPED_TRACE(options);
        const std::string path = dir.File("in.tif");
        Magick("-size 23x9 gradient:red-blue " + std::string(options), path);
        CDib dib;
        ASSERT_GT(dib.LoadTifFile(path, false), 0);
        EXPECT_EQ(dib.GetBitCount(), 24);
        EXPECT_EQ(dib.name, "in");
        EXPECT_EQ(OurPixels(dib), PilPixels(path));
    }
    // Saved grey: 8 bits, uncompressed, one row per strip, the red bytes.
    CDib dib;
    Magick("-size 23x9 gradient:red-blue -type truecolor", "BMP3:" + dir.File("c.bmp"));
    ASSERT_GT(dib.LoadDibFile(dir.File("c.bmp"), false), 0);
    ASSERT_TRUE(dib.SaveByFileType(dir.File("grey.TIF")));
    const std::string info = RunProgram({"tiffinfo", dir.File("grey.TIF")}).output;
    EXPECT_NE(info.find("Bits/Sample: 8"), std::string::npos) << info;
    EXPECT_NE(info.find("Compression Scheme: None"), std::string::npos);
    EXPECT_NE(info.find("Rows/Strip: 1"), std::string::npos);
    EXPECT_NE(info.find("Samples/Pixel: 1"), std::string::npos);
    const std::vector<int> colour = OurPixels(dib);
    std::vector<int> reds = {colour[0], colour[1]};
    for (size_t i = 2; i < colour.size(); i += 3) reds.insert(reds.end(), {colour[i], colour[i], colour[i]});
    EXPECT_EQ(PilPixels(dir.File("grey.TIF")), reds);
    // And in colour.
    ASSERT_TRUE(dib.SaveTifFile(dir.File("rgb.tif"), false));
    EXPECT_EQ(PilPixels(dir.File("rgb.tif")), colour);
    EXPECT_TRUE(recorder.Empty()) << recorder.Last();

    WriteText(dir.File("fake.tif"), "not a tiff at all");
    EXPECT_EQ(dib.LoadTifFile(dir.File("fake.tif"), true), -1);
    EXPECT_EQ(recorder.Texts(), std::vector<std::string>{"Sorry, file is not in TIFF format"});
    EXPECT_EQ(dib.GetWidth(), 23) << "the picture stays";
}

TEST(DibOracle, TiffWhoseStripsLieBeyondItsEndIsAFailedLoad) {
    TempDir dir;
    Magick("-size 64x64 gradient:red-blue -compress none", dir.File("broken.tif"));
    // Point every strip past the end of the file, as a cut-off copy would.
    CommandResult broke = RunPython(
        "import sys, struct\n"
        "b = bytearray(open(sys.argv[1], 'rb').read())\n"
        "assert b[:2] == b'II'\n"
        "ifd = struct.unpack_from('<I', b, 4)[0]\n"
        "for i in range(struct.unpack_from('<H', b, ifd)[0]):\n"
        "    tag, kind, count, value = struct.unpack_from('<HHII', b, ifd + 2 + 12 * i)\n"
        "    if tag == 273:\n"
        "        size = 4 if kind == 4 else 2\n"
        "        at = value if count * size > 4 else ifd + 2 + 12 * i + 8\n"
        "        for k in range(count):\n"
        "            struct.pack_into('<I' if size == 4 else '<H', b, at + k * size, 0x7FF0 + k)\n"
        "open(sys.argv[1], 'wb').write(b)\n",
        {dir.File("broken.tif")});
    ASSERT_EQ(broke.status, 0) << broke.output;
    MessageRecorder recorder;
    CDib dib;
    EXPECT_EQ(dib.LoadTifFile(dir.File("broken.tif"), true), -1);
    // Refused before its picture is read, with one message.
    EXPECT_EQ(recorder.Texts(), std::vector<std::string>{
        "LoadTifFile - The TIFF file is damaged: its picture data is missing or lies outside the file"});
    EXPECT_EQ(dib.GetStorage(), nullptr);
}

TEST(DibOracle, DistortionFiguresAgreeWithNumpy) {
    TempDir dir;
    // A horizontal gradient and the same gradient plus 10, as grey BMPs.
    CommandResult made = RunPython(
        "import sys\nimport numpy as np\nfrom PIL import Image\n"
        "g = np.tile(np.arange(0, 240, 240 / 64).astype(np.uint8), (32, 1))\n"
        "Image.fromarray(g).convert('RGB').save(sys.argv[1])\n"
        "Image.fromarray(g + 10).convert('RGB').save(sys.argv[2])\n"
        "a = g.astype(np.float64); b = a + 10\n"
        "mse = np.mean((a - b) ** 2)\n"
        "print(mse, 10 * np.log10(a.var() / mse), 10 * np.log10(255 ** 2 / mse))\n",
        {dir.File("a.bmp"), dir.File("b.bmp")});
    ASSERT_EQ(made.status, 0) << made.output;
    double mse = 0, snr = 0, psnr = 0;
    std::istringstream(made.output) >> mse >> snr >> psnr;
    EXPECT_DOUBLE_EQ(mse, 100.0);
    EXPECT_NEAR(psnr, 28.1308, 1e-4);

    const std::string probe = BinaryDir() + "/tools/probe/ostrel_probe";
    CommandResult ours = RunProgram({probe, "measure", dir.File("a.bmp"), dir.File("b.bmp")});
    ASSERT_EQ(ours.status, 0) << ours.output;
    double ourMse = 0, ourSnr = 0, ourPsnr = 0;
    std::istringstream(ours.output) >> ourMse >> ourSnr >> ourPsnr;
    // Grey values pass through the holder's weights (which sum to 1), so the
    // difference stays 10 up to float rounding.
    EXPECT_NEAR(ourMse, mse, 1e-3);
    EXPECT_NEAR(ourSnr, snr, 1e-3);
    EXPECT_NEAR(ourPsnr, psnr, 1e-4);
}
