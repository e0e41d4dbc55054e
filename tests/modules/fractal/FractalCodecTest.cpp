// The fractal codec: bit packer, layout and tiling, flat leaves, the
// round trip, and the files the decoder refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "modules/still/fractal/FractalBits.h"
#include "modules/still/fractal/FractalDecoder.h"
#include "modules/still/fractal/FractalEncoder.h"
#include "modules/still/fractal/FractalLayout.h"
#include "platform/MessageRecorder.h"
#include "platform/Paths.h"
#include "tests/modules/fractal/FractalTestFiles.h"
#include "tests/modules/jpeg/jpeg_test_support.h"
#include "tests/support/StraceFaults.h"
#include "tests/support/TestSupport.h"

namespace {

using ostrel::test::jpeg::Picture;
using ostrel::test::jpeg::Psnr;
using ostrel::test::jpeg::Synthetic;
namespace files = ostrel::test::fractal;

std::vector<uint8_t> Encode(Picture& p, int maxBlock, int minBlock, int threshold = 8, int scaleBits = 4,
                            int offsetBits = 6, float* statistics = nullptr) {
    std::vector<uint8_t> bytes;
    float figures[2] = {0, 0};
    EXPECT_EQ(FractalEncodeBytes(*p.Image(), maxBlock, minBlock, threshold, scaleBits, offsetBits, &bytes, figures),
              FractalEncodeStatus::Done);
    if (statistics) std::copy(figures, figures + 2, statistics);
    return bytes;
}

int Decode(Picture& out, const std::vector<uint8_t>& bytes, int iterations = 8) {
    return FractalDecodeBytes(out.Image(), iterations, 0, bytes.data(), bytes.size());
}

// ---------------------------------------------------------------- bits

TEST(FractalBits, FieldsFillBytesFromTheTopLeastSignificantBitFirst) {
    struct Case {
        std::vector<std::pair<int, uint32_t>> fields;  // (width, value)
        std::vector<uint8_t> bytes;                     // after the flush
    };
    const Case cases[] = {
        {{{4, 5}, {1, 1}, {3, 2}}, {0xAA}},
        {{{8, 0xAA}}, {0x55}},                     // a full byte, no padding byte at the flush
        {{{3, 1}}, {0x80}},                        // zero padding on the right
        {{{12, 0xFFF}, {4, 0}}, {0xFF, 0xF0}},
        {{}, {}},                                  // nothing written, nothing flushed
    };
    for (const Case& c : cases) {
        FractalBitWriter out;
        for (auto [n, v] : c.fields) write_code_bits(n, v, &out);
        write_code_bits(-1, 0, &out);
        EXPECT_EQ(out.bytes, c.bytes);
        EXPECT_EQ(write_code_bits(-2, 0, &out), static_cast<int>(c.bytes.size()));
        write_code_bits(0, 1, &out);  // widths below 1 other than -1 and -2 write nothing
        write_code_bits(-1, 0, &out);
        EXPECT_EQ(out.bytes, c.bytes);
    }
}

TEST(FractalBits, RoundTripOfMixedWidthsAndReadingPastTheEnd) {
    FractalBitWriter out;
    std::vector<std::pair<int, uint32_t>> fields;
    uint32_t seed = 12345;
    for (int i = 0; i < 300; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int n = 1 + static_cast<int>(seed >> 27) % 24;
        const uint32_t v = (seed >> 3) & ((1u << n) - 1);
        fields.emplace_back(n, v);
        write_code_bits(n, v, &out);
    }
    write_code_bits(-1, 0, &out);
    FractalBitReader in;
    StartFractalBitReader(&in, out.bytes.data(), out.bytes.size());
    for (auto [n, v] : fields) {
        const uint32_t next = read_code_bits(-1, &in);
        ASSERT_EQ(next, v & 1u) << "peek";
        ASSERT_EQ(read_code_bits(n, &in), v);
    }
    EXPECT_EQ(read_code_bits(0, &in), 0u);
    EXPECT_FALSE(in.overrun);
    while (in.byteIndex < in.size) read_code_bits(1, &in);  // the padding
    EXPECT_FALSE(in.overrun);
    EXPECT_EQ(read_code_bits(7, &in), 0u);
    EXPECT_TRUE(in.overrun);
}

// ---------------------------------------------------------------- layout

TEST(FractalLayoutTest, DepthsAndLevelTables) {
    EXPECT_EQ(FractalDepthFor(256, 256, 16), 4);
    EXPECT_EQ(FractalDepthFor(256, 256, 4), 6);
    FractalLayout layout;
    std::string fault;
    ASSERT_TRUE(BuildFractalLayout(files::Header(256, 256, 4, 6), &layout, &fault));
    EXPECT_EQ(layout.exponent, 8);
    ASSERT_EQ(layout.levels.size(), 3u);
    EXPECT_EQ(layout.levels[0].domainSide, 32);  // twice the 16 x 16 range blocks
    EXPECT_EQ(layout.levels[0].nh, 8);
    EXPECT_EQ(layout.levels[0].indexBits, 6);
    EXPECT_EQ(layout.levels[2].domainSide, 8);
    EXPECT_EQ(layout.levels[2].indexBits, 10);

    // A level with a single domain has 0-bit indices.
    ASSERT_TRUE(BuildFractalLayout(files::Header(8, 8, 1, 2), &layout, &fault));
    EXPECT_EQ(layout.levels[0].nh * layout.levels[0].nv, 1);
    EXPECT_EQ(layout.levels[0].indexBits, 0);
    EXPECT_EQ(layout.levels[1].indexBits, 2);
}

TEST(FractalLayoutTest, TilingOf352By288) {
    std::vector<std::tuple<int, int, int, int>> squares;
    ForEachFractalTile(352, 288, 8, [&](int x, int y, int s, int d) { squares.emplace_back(x, y, s, d); });
    std::vector<std::tuple<int, int, int, int>> expected = {{0, 0, 256, 0}, {256, 0, 64, 2}};
    for (int y = 0; y < 288; y += 32) expected.emplace_back(320, y, 32, 3);  // right of the 64 squares
    for (int y = 64; y < 256; y += 64) expected.emplace_back(256, y, 64, 2);
    expected.emplace_back(256, 256, 32, 3);
    expected.emplace_back(288, 256, 32, 3);
    for (int x = 0; x < 256; x += 32) expected.emplace_back(x, 256, 32, 3);  // below the 256 square
    EXPECT_EQ(squares, expected);
}

// ---------------------------------------------------------------- decoding

TEST(FractalDecoding, FlatLeavesDecodeToTheirOffsetAndZeroIterationsLeaveGrey) {
    ostrel::platform::MessageRecorder messages;
    // 8 x 8 split once without bits into four 4 x 4 leaves: TL, TR, BL, BR.
    const std::vector<uint8_t> bytes = files::FlatLeaves(files::Header(8, 8, 1, 1), {0, 10, 32, 63});
    EXPECT_EQ(bytes.size(), (kFractalHeaderBits + 4 * (4 + 6) + 7) / 8);  // a flat leaf costs S + O bits
    Picture out(8, 8);
    ASSERT_EQ(Decode(out, bytes), kFractalDecoded);
    const int expected[2][2] = {{0, 40}, {130, 255}};  // trunc(k / 63 * 255 + 0.5)
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) EXPECT_EQ(out.at(r, c), expected[r / 4][c / 4]) << r << "," << c;

    ASSERT_EQ(Decode(out, bytes, 0), kFractalDecoded);
    for (float v : out.samples) EXPECT_EQ(v, 128.0f);
    EXPECT_TRUE(messages.Empty());
}

TEST(FractalDecoding, EqualBlockSizesWriteNoSplitBits) {
    Picture flat(32, 32, 100.0f);
    // Sixteen 8 x 8 flat leaves of S + O = 10 bits; a split bit each when
    // the sizes differ.
    EXPECT_EQ(Encode(flat, 8, 8).size(), (kFractalHeaderBits + 16 * 10 + 7) / 8);
    EXPECT_EQ(Encode(flat, 8, 4).size(), (kFractalHeaderBits + 16 * 11 + 7) / 8);
    Picture out(32, 32);
    ASSERT_EQ(Decode(out, Encode(flat, 8, 8)), kFractalDecoded);
    for (float v : out.samples) EXPECT_EQ(v, 101.0f);  // offset index 25: 25 / 63 * 255 + 0.5
}

TEST(FractalDecoding, ExtremeScalesStayInsideTheByteRange) {
    // Largest scale and offset on every leaf, then the most negative scale.
    for (int scaleIndex : {15, 0}) {
        FractalBitWriter w;
        WriteFractalHeader(files::Header(16, 16, 2, 2), &w);
        for (int leaf = 0; leaf < 16; ++leaf) {
            write_code_bits(4, scaleIndex, &w);
            write_code_bits(6, scaleIndex ? 63 : 0, &w);
            write_code_bits(3, leaf % 8, &w);
            write_code_bits(2, leaf % 4, &w);
        }
        write_code_bits(-1, 0, &w);
        Picture out(16, 16);
        ASSERT_EQ(Decode(out, w.bytes, 5), kFractalDecoded);
        for (float v : out.samples) {
            EXPECT_GE(v, 0.0f);
            EXPECT_LE(v, 255.0f);
            EXPECT_EQ(v, static_cast<float>(static_cast<int>(v)));
        }
    }
}

// ---------------------------------------------------------------- round trip

TEST(FractalRoundTrip, ReconstructsTheSyntheticPictureDeterministically) {
    Picture input = Synthetic(64, 64);
    float statistics[2] = {0, 0};
    const std::vector<uint8_t> first = Encode(input, 16, 4, 8, 4, 6, statistics);
    EXPECT_EQ(Encode(input, 16, 4), first) << "encoding twice writes identical files";
    EXPECT_FLOAT_EQ(statistics[0], 8.0f * first.size() / (64 * 64));
    EXPECT_GT(statistics[1], 0.0f);
    EXPECT_LE(statistics[1], 100.0f);

    Picture a(64, 64), b(64, 64);
    ASSERT_EQ(Decode(a, first), kFractalDecoded);
    ASSERT_EQ(Decode(b, first), kFractalDecoded);
    EXPECT_EQ(a.samples, b.samples);
    // Blocks are accepted up to an rms error of 8 grey levels (PSNR 30 dB);
    // blocks at the smallest size may miss it and the iterated collage adds
    // its own error, so the whole picture must stay within 3 dB of that
    // (it reaches 30.3 dB at 0.7 bpp).
    EXPECT_GT(Psnr(input, a), 27.0);
    // A tighter threshold and finer blocks do better.
    Picture c(64, 64);
    ASSERT_EQ(Decode(c, Encode(input, 8, 2, 2, 6, 8)), kFractalDecoded);
    EXPECT_GT(Psnr(input, c), Psnr(input, a));
}

TEST(FractalRoundTrip, FileThroughTheOutputFolder) {
    ostrel::platform::MessageRecorder messages;
    ostrel::test::TempDir dir;
    Picture input = Synthetic(32, 32);
    const std::string path = ostrel::platform::JoinPath(dir.Path(), kFractalBitstreamFileName);
    float statistics[2] = {-1, -1};
    std::vector<uint8_t> written;
    ASSERT_EQ(FractalEncoder(input.Image(), 8, 4, 8, 4, 6, statistics, path, &written), FractalEncodeStatus::Done);
    EXPECT_EQ(ostrel::test::ReadBytes(path), written);
    Picture out(32, 32);
    EXPECT_EQ(FractalDecoder(out.Image(), 8, 1, path), kFractalDecoded);  // with edge smoothing
    EXPECT_GT(Psnr(input, out), 20.0);

    // No file: every sample 0, result 1, nothing shown.
    EXPECT_EQ(FractalDecoder(out.Image(), 8, 0, dir.File("none.fif")), kFractalNoFile);
    for (float v : out.samples) EXPECT_EQ(v, 0.0f);
    // A folder that cannot hold the file: the old file stays.
    const std::string blocked = ostrel::platform::JoinPath(path + "/below", kFractalBitstreamFileName);
    EXPECT_EQ(FractalEncoder(input.Image(), 8, 4, 8, 4, 6, statistics, blocked), FractalEncodeStatus::CannotOpen);
    EXPECT_EQ(ostrel::test::ReadBytes(path), written);
    EXPECT_TRUE(messages.Empty());
}

// A file that is there but cannot be opened or read is named with the
// reason (a black picture, result 2), never taken for a missing file: a
// folder named like the file, a link loop, and the file's open or reads
// failing under strace in a child run of this test, which decodes and
// prints what came of it. EINTR is retried.
TEST(FractalFileReads, AReadThatFailsIsNamedNotTakenForAMissingFile) {
    if (const char* path = ostrel::test::InTracedChild()) {
        ostrel::platform::MessageRecorder messages;
        Picture out(32, 32, -1.0f);
        std::printf("result: %d\n", FractalDecoder(out.Image(), 8, 0, path));
        ostrel::test::PrintMessageLines(messages.Texts());
        return;
    }
    ostrel::test::TempDir dir;
    const std::string folder = dir.File("folder.fif"), loop = dir.File("loop.fif");
    std::filesystem::create_directory(folder);
    std::filesystem::create_symlink("loop.fif", loop);
    for (const auto& [file, reason] : {std::pair{folder, "Is a directory"},
                                       std::pair{loop, "Too many levels of symbolic links"}}) {
        ostrel::platform::MessageRecorder messages;
        Picture out(32, 32, -1.0f);
        EXPECT_EQ(FractalDecoder(out.Image(), 8, 0, file), kFractalRefused);
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{"FractalDecoder - Cannot read " + file + ": " + reason});
        for (float v : out.samples) ASSERT_EQ(v, 0.0f);
    }
    OSTREL_NEEDS_TOOL(ostrel::test::StraceWorks(), "strace (allowed to trace)");
    const std::string path = dir.File(kFractalBitstreamFileName);
    Picture input = Synthetic(32, 32);
    float statistics[2] = {};
    ASSERT_EQ(FractalEncoder(input.Image(), 8, 4, 8, 4, 6, statistics, path), FractalEncodeStatus::Done);
    // What the child printed: its result and its messages.
    auto said = [](const std::string& output) {
        std::istringstream lines(output);
        std::string kept;
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("result: ", 0) == 0 || line.rfind("message: ", 0) == 0) kept += line + "\n";
        return kept;
    };
    EXPECT_EQ(said(ostrel::test::RunProgram(ostrel::test::ThisTestAgain(path)).output), "result: 0\n");
    auto failed = [&path](const char* reason) {
        return "result: 2\nmessage: FractalDecoder - Cannot read " + path + ": " + reason + "\n";
    };
    const struct {
        const char* calls;
        const char* inject;
        std::string said;
    } cases[] = {
        {"read", "error=EIO:when=1+", failed("Input/output error")},
        {"read", "error=EIO:when=2+", failed("Input/output error")},  // the read that would have told the end
        {"read", "error=EINTR:when=1", "result: 0\n"},
        {"read", "error=EINTR:when=2", "result: 0\n"},
        {"openat", "error=EACCES", failed("Permission denied")},
        {"openat", "error=EIO", failed("Input/output error")},
        {"openat", "error=EINTR:when=1", "result: 0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.calls) + " " + c.inject);
        const auto run = ostrel::test::RunThisTestTraced(path, path, c.calls, c.inject);
        EXPECT_TRUE(run.injected) << run.result.output;
        EXPECT_EQ(said(run.result.output), c.said);
    }
}

// The output is opened before the coding: an output that may not be
// written is refused without one sample of the picture read. The samples
// lie in memory that may not be read, so any coding would crash the run
// (a child process here).
TEST(FractalEncoderOutput, AnOutputThatMayNotBeWrittenIsRefusedBeforeCoding) {
    ostrel::test::TempDir dir;
    ostrel::test::WriteText(dir.File("plain"), "not a folder");
    std::filesystem::create_directory(dir.File("folder.fif"));
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {dir.File("folder.fif"), EISDIR},
        {ostrel::platform::JoinPath(dir.File("plain"), kFractalBitstreamFileName), ENOTDIR},
        {ostrel::platform::JoinPath(dir.File("missing"), kFractalBitstreamFileName), ENOENT},
    };
    ostrel::test::jpeg::UnreadablePicture picture(64, 64);
    ASSERT_NE(picture.Image()->plane[0], nullptr);
    LumImage* image = picture.Image();
    // Exits 0 when the run was refused for the expected reason with no
    // figures written; crashes when it reads the picture.
    auto refused = [image](const std::string& path, int expected) {
        float statistics[2] = {-1, -1};
        int error = 0;
        const FractalEncodeStatus status = FractalEncoder(image, 16, 4, 8, 4, 6, statistics, path, nullptr, &error);
        std::exit(status == FractalEncodeStatus::CannotOpen && error == expected && statistics[0] == -1 ? 0 : 1);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EXIT(refused(c.path, c.error), testing::ExitedWithCode(0), "");
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder.fif")));
}

TEST(FractalRoundTrip, RefusedParameters) {
    struct Case {
        int rows, cols, maxBlock, minBlock, scaleBits, offsetBits;
    };
    const Case cases[] = {
        {16, 4096, 8, 4, 4, 6}, {2, 8, 2, 2, 4, 6},  {16, 16, 16, 4, 4, 6},
        {16, 16, 4, 8, 4, 6},   {16, 16, 8, 3, 4, 6}, {24, 20, 8, 8, 4, 6},
        {16, 16, 8, 4, 0, 6},   {16, 16, 8, 4, 4, 9},
    };
    for (const Case& c : cases) {
        ostrel::platform::MessageRecorder messages;
        Picture p(c.rows, c.cols);
        std::vector<uint8_t> bytes;
        float statistics[2] = {0, 0};
        EXPECT_EQ(FractalEncodeBytes(*p.Image(), c.maxBlock, c.minBlock, 8, c.scaleBits, c.offsetBits, &bytes,
                                     statistics),
                  FractalEncodeStatus::Refused)
            << c.rows << "x" << c.cols << " " << c.maxBlock << "/" << c.minBlock;
        EXPECT_EQ(messages.Count(), 1u);
        EXPECT_EQ(messages.Last(), FractalParameterFault(c.cols, c.rows, c.maxBlock, c.minBlock, c.scaleBits,
                                                         c.offsetBits));
        EXPECT_TRUE(bytes.empty());
    }
}

// ---------------------------------------------------------------- refused files

// A copy of `bytes` with its header changed by `change`, the body kept bit
// for bit.
std::vector<uint8_t> WithHeader(const std::vector<uint8_t>& bytes, const std::function<void(FractalHeader*)>& change) {
    FractalBitReader in;
    StartFractalBitReader(&in, bytes.data(), bytes.size());
    FractalHeader h = ReadFractalHeader(&in);
    change(&h);
    FractalBitWriter out;
    WriteFractalHeader(h, &out);
    for (size_t bit = kFractalHeaderBits; bit < bytes.size() * 8; ++bit) write_code_bits(1, read_code_bits(1, &in), &out);
    write_code_bits(-1, 0, &out);
    return out.bytes;
}

TEST(FractalRefusedFiles, EachDamageGivesOneMessageAndABlackPicture) {
    Picture input = Synthetic(16, 24);
    const std::vector<uint8_t> good = Encode(input, 8, 4);
    // 24 x 16 at Dmin = Dmax = 2: 4 x 4 ranges, 8 x 8 domains in 3 x 2 places,
    // 3-bit indices; the first leaf names domain 7.
    FractalBitWriter beyond;
    WriteFractalHeader(files::Header(24, 16, 2, 2), &beyond);
    write_code_bits(4, 0, &beyond);
    write_code_bits(6, 0, &beyond);
    write_code_bits(3, 0, &beyond);
    write_code_bits(3, 7, &beyond);
    for (int leaf = 1; leaf < 24; ++leaf) write_code_bits(10, 8, &beyond);
    write_code_bits(-1, 0, &beyond);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string reason;
    };
    const Case cases[] = {
        {"O = 0", WithHeader(good, [](FractalHeader* h) { h->offsetBits = 0; }), "scale or offset bits outside 1..8"},
        {"S = 9", WithHeader(good, [](FractalHeader* h) { h->scaleBits = 9; }), "scale or offset bits outside 1..8"},
        {"W differs", WithHeader(good, [](FractalHeader* h) { h->width = 32; }),
         "size 32 x 16 differs from the picture's 24 x 16"},
        {"H differs", WithHeader(good, [](FractalHeader* h) { h->height = 0; }),
         "size 24 x 0 differs from the picture's 24 x 16"},
        {"Dmin > Dmax", WithHeader(good, [](FractalHeader* h) { h->minDepth = 2, h->maxDepth = 1; }),
         "quadtree depths out of range"},
        {"Dmin = 0", WithHeader(good, [](FractalHeader* h) { h->minDepth = 0; }), "quadtree depths out of range"},
        {"Dmax > E", WithHeader(good, [](FractalHeader* h) { h->maxDepth = 5; }), "quadtree depths out of range"},
        {"step 0", WithHeader(good, [](FractalHeader* h) { h->domainType = 2, h->domainStep = 0; }),
         "domain step below 1"},
        {"step type 0 with s = 0", WithHeader(good, [](FractalHeader* h) { h->domainStep = 0; }),
         "domain step below 1"},
        {"index beyond range", beyond.bytes, "domain index beyond the picture"},
        {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2),
         "file ends before the last block"},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 5), "file ends before the last block"},
        {"empty", {}, "file ends before the last block"},
    };
    for (const Case& c : cases) {
        ostrel::platform::MessageRecorder messages;
        Picture out(16, 24, 77.0f);
        EXPECT_EQ(Decode(out, c.bytes), kFractalRefused) << c.what;
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{FractalRefusalText(c.reason)}) << c.what;
        for (float v : out.samples) ASSERT_EQ(v, 0.0f) << c.what;
    }
    ostrel::platform::MessageRecorder messages;
    Picture out(16, 24);
    EXPECT_EQ(Decode(out, good), kFractalDecoded);
    EXPECT_EQ(FractalRefusalText("file ends before the last block"),
              "FractalDecoder - Cannot decode image. The coded file is damaged: file ends before the last block.");
    EXPECT_TRUE(messages.Empty());
}

}  // namespace
