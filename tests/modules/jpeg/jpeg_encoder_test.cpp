// The encoder: its tables and transform, the file it writes, count-only
// mode, the quality search, and the failures that end a run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "modules/still/jpeg/jpeg_compress.h"
#include "modules/still/jpeg/JpegEncoder.h"
#include "modules/still/jpeg/jpeg_memory.h"
#include "modules/still/jpeg/jpeg_tables.h"
#include "platform/FileWriting.h"
#include "platform/Memory.h"
#include "platform/MessageRecorder.h"
#include "tests/modules/jpeg/jpeg_test_support.h"
#include "tests/support/StraceFaults.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace ostrel::jpeg;
using ostrel::test::TempDir;
using ostrel::test::jpeg::JpegLayout;
using ostrel::test::jpeg::ParseJpeg;
using ostrel::test::jpeg::Picture;
using ostrel::test::jpeg::Synthetic;

// Second bytes of the JPEG markers, without the leading 0xFF, as ParseJpeg gives them in each
// segment.
constexpr int kSOF0 = 0xC0, kSOF1 = 0xC1, kDHT = 0xC4, kDQT = 0xDB, kDRI = 0xDD, kSOS = 0xDA, kAPP0 = 0xE0;

// Gives each test a message recorder and a temporary folder. Failures are seen in two ways, the
// return value of -1 and the recorded text, and many tests also read the file back to learn
// whether it was touched.
class JpegEncoderTest : public ::testing::Test {
protected:
    ostrel::platform::MessageRecorder messages;
    TempDir dir;

    // The encoder takes a folder, not a file name, and writes under this fixed name inside it.
    std::string FilePath() const { return dir.File(kJpegBitstreamFileName); }

    // Encodes into the temporary folder and returns the file's bytes.
    std::vector<uint8_t> Encode(Picture& p, int quality, int table = 0, int huffman = kJpegHuffmanStandard,
                                int restartValue = 0, int restartKind = kJpegRestartBlocks) {
        // The argument 0 before the folder asks for a real file; 1 there would only count the
        // bits. EXPECT is used because ASSERT cannot stand in a function that returns a value.
        float bpp = JpegEncoder(p.Image(), quality, table, huffman, restartValue, restartKind, 0, dir.Path());
        EXPECT_GT(bpp, 0.0f) << messages.Last();
        return ostrel::test::ReadBytes(FilePath());
    }
};

// Puts a zig-zag table back on its 8 x 8 grid, row by row: natural_order[k] is the grid position
// of the k-th zig-zag entry. The third entry (k = 2), for instance, belongs at position 8, the
// start of the second row.
std::vector<int> Natural(const std::vector<int>& zigzag) {
    std::vector<int> natural(64);
    for (int k = 0; k < 64; k++) natural[natural_order[k]] = zigzag[k];
    return natural;
}

TEST(JpegTables, ZigZagOrderPlacesTheStandardTablesOnTheirGrids) {
    // Table K.1 in natural order, as T.81 prints it; the program keeps it in zig-zag order.
    const std::vector<int> k1 = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                 14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                 18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    // Here the divisors fall from 128 at the lowest frequency to 8, the reverse of the usual
    // table, so a transposed or misplaced entry shows up.
    const std::vector<int> high_emphasis = {128, 88, 112, 80, 56, 40, 24, 8, 96, 96, 80, 56, 40, 24, 8, 8,
                                            112, 80, 56,  40, 24, 8,  8,  8, 80, 56, 40, 24, 8,  8,  8, 8,
                                            56,  40, 24,  8,  8,  8,  8,  8, 40, 24, 8,  8,  8,  8,  8, 8,
                                            24,  8,  8,   8,  8,  8,  8,  8, 8,  8,  8,  8,  8,  8,  8, 8};
    // Copied into vectors of int so that they compare directly with the lists above.
    auto program = [](int t) { return std::vector<int>(program_quant_tables[t].begin(), program_quant_tables[t].end()); };
    EXPECT_EQ(Natural(program(0)), k1);
    EXPECT_EQ(Natural(program(3)), high_emphasis);
}

TEST(JpegTables, QualityToScale) {
    // Below 50 the percentage is 5000 / quality, cut to a whole number: 5000 / 23 gives 217. From
    // 50 on it is 200 - 2 * quality, so 75 gives 50. Values outside 1..100 act as the nearest end.
    const std::pair<int, int> cases[] = {{-5, 5000}, {0, 5000}, {1, 5000}, {23, 217}, {25, 200},
                                         {49, 102},  {50, 100}, {75, 50},  {100, 0},  {130, 0}};
    for (auto [quality, percent] : cases) EXPECT_EQ(quality_to_scale(quality), percent) << quality;
}

// Compares the integer transform with the cosine sum written out in floating point, over flat,
// pseudo-random and hard-edged blocks.
TEST(JpegTransform, ForwardDctMatchesTheDefinition) {
    // A fixed seed, so that a failing trial number names the same block on every run.
    uint32_t state = 99;
    for (int trial = 0; trial < 200; trial++) {
        int32_t block[64];
        double samples[64];
        for (int i = 0; i < 64; i++) {
            state = state * 1664525u + 1013904223u;
            // Trials 0 and 1 are flat blocks at both ends of the range, -128 and 127 after the
            // shift. The random trials take the top eight bits of the state, since the low bits of
            // such a generator repeat quickly.
            int v = trial < 2 ? (trial == 0 ? 0 : 255) : static_cast<int>(state >> 24);
            if (trial >= 100) v = (i % 8 < 4) ? 255 : 0;  // hard edges
            samples[i] = v - 128;
            block[i] = v - 128;
        }
        // Works in place, which is why the input is also kept in samples.
        forward_dct(block);
        for (int u = 0; u < 8; u++) {
            for (int v = 0; v < 8; v++) {
                double sum = 0;
                for (int y = 0; y < 8; y++)
                    for (int x = 0; x < 8; x++)
                        sum += samples[y * 8 + x] * std::cos((2 * x + 1) * v * M_PI / 16) *
                               std::cos((2 * y + 1) * u * M_PI / 16);
                // The zero frequencies carry a factor of 1/sqrt(2). For the flat block of 127 the
                // DC term is then 0.25 * 0.5 * 64 * 127 = 1016, and every other term is 0.
                double cu = u ? 1.0 : M_SQRT1_2, cv = v ? 1.0 : M_SQRT1_2;
                double expected = 0.25 * cu * cv * sum;
                // The transform leaves its results multiplied by kDctScale, so that is divided out
                // first. u pairs with the rows (y) and v with the columns (x), which fixes the
                // index u * 8 + v.
                ASSERT_NEAR(block[u * 8 + v] / static_cast<double>(kDctScale), expected, 0.2)
                    << "trial " << trial << " (" << u << "," << v << ")";
            }
        }
    }
}

// Code lengths must form a prefix code (Kraft sum at most 1) of at most 16
// bits, with every counted symbol present once.
void ExpectUsableTable(const huffman_table& t, int symbols) {
    // bits[l] is the number of codes of length l, and each such code uses up 2^-l of the code
    // space. A sum of exactly 1 would mean that the all-ones code is taken.
    double kraft = 0;
    int total = 0;
    for (int l = 1; l <= 16; l++) {
        kraft += t.bits[l] * std::ldexp(1.0, -l);
        total += t.bits[l];
    }
    EXPECT_LT(kraft, 1.0);  // the all-ones code stays free
    EXPECT_EQ(total, symbols);
    // Callers count symbols 0 to symbols - 1 without gaps, so each of these must appear exactly
    // once in huffval.
    std::vector<int> seen(256, 0);
    for (int i = 0; i < total; i++) seen[t.huffval[i]]++;
    for (int s = 0; s < symbols; s++) EXPECT_EQ(seen[s], 1) << s;
}

TEST(JpegHuffman, OptimalTablesKeepCodesWithinSixteenBits) {
    // Fibonacci counts make the deepest possible tree: lengths up to 45
    // before limiting, beyond the 32 that the size histogram was sized for.
    int64_t freq[257] = {};
    // Counts of 1, 1, 2, 3, 5 and so on make each merge add just one more symbol to the same
    // branch, so the tree grows as deep as the number of symbols allows.
    int64_t a = 1, b = 1;
    for (int s = 0; s < 45; s++) {
        freq[s] = a;
        int64_t next = a + b;
        a = b;
        b = next;
    }
    huffman_table table{};
    generate_optimal_table(&table, freq);
    ExpectUsableTable(table, 45);

    // Counts beyond a billion still merge into one tree.
    int64_t big[257] = {};
    // Each count is already beyond 2147483647 and their sum is about 600 billion, so neither a
    // count nor a merged total fits in 32 bits.
    for (int s = 0; s < 200; s++) big[s] = 3000000000LL + s;
    huffman_table wide{};
    generate_optimal_table(&wide, big);
    ExpectUsableTable(wide, 200);

    // Turns lengths and symbols into codes for lookup by symbol; a size of 0 in ehufsi would leave
    // a counted symbol without a code.
    derive_encoder_table(&wide);
    for (int s = 0; s < 200; s++) EXPECT_GT(wide.enc.ehufsi[s], 0) << s;
}

TEST_F(JpegEncoderTest, FileLayoutIsJfifWithOneGreyComponent) {
    Picture p = Synthetic(16, 24);
    JpegLayout layout = ParseJpeg(Encode(p, 75));
    ASSERT_TRUE(layout.valid) << layout.problem;
    std::vector<int> order;
    for (const auto& s : layout.segments) order.push_back(s.marker);
    // SOI, the JFIF header, the quantization table, the frame, two Huffman tables, the scan and
    // EOI, with no DRI because no restart interval was asked for.
    EXPECT_EQ(order, (std::vector<int>{0xD8, kAPP0, kDQT, kSOF0, kDHT, kDHT, kSOS, 0xD9}));
    // The identifier with its zero byte, version 1.1, no density unit, a 1 to 1 aspect ratio and
    // no thumbnail.
    EXPECT_EQ(layout.Find(kAPP0)->payload,
              (std::vector<uint8_t>{'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}));
    // Eight-bit samples, 16 rows, 24 columns, then one component: number 1, sampled 1 x 1, using
    // quantization table 0.
    EXPECT_EQ(layout.Find(kSOF0)->payload, (std::vector<uint8_t>{8, 0, 16, 0, 24, 1, 1, 0x11, 0}));
    // One component using DC and AC tables 0, with the coefficients 0 to 63 in a single pass, as a
    // sequential scan must have it.
    EXPECT_EQ(layout.Find(kSOS)->payload, (std::vector<uint8_t>{1, 1, 0x00, 0, 63, 0}));
    EXPECT_EQ(layout.segments[4].payload[0], 0x00);  // DC table 0 first
    EXPECT_EQ(layout.segments[5].payload[0], 0x10);  // then AC table 0
}

// Reads the table back from the file and compares it with the program's table scaled by hand; both
// sides stay in zig-zag order.
TEST_F(JpegEncoderTest, QuantizationTablesScaleWithQuality) {
    std::vector<int> k1(program_quant_tables[0].begin(), program_quant_tables[0].end());
    std::vector<int> times50 = k1;
    // Quality 1 scales by 5000 percent, that is, fifty times. The largest entry becomes 121 * 50 =
    // 6050, so the values are not cut to 255.
    for (int& v : times50) v *= 50;
    struct Case {
        int quality, table;
        std::vector<int> expected;  // zig-zag
    };
    // Quality 50 leaves a table as it is. At quality 100 the scale is 0 percent, and each entry is
    // raised to 1, because a divisor of 0 is not allowed. Qualities 0 and -5 act as 1.
    const std::vector<Case> cases = {
        {50, 0, k1},
        {100, 0, std::vector<int>(64, 1)},
        {1, 0, times50},
        {0, 0, times50},
        {-5, 0, times50},
        {50, 2, std::vector<int>(64, 50)},
        {50, 3, std::vector<int>(program_quant_tables[3].begin(), program_quant_tables[3].end())},
        {75, 1, [] {
             // Half the table, rounded to nearest: 99 becomes (99 * 50 + 50) / 100 = 50, where
             // plain division would give 49.
             std::vector<int> t(program_quant_tables[1].begin(), program_quant_tables[1].end());
             for (int& v : t) v = (v * 50 + 50) / 100;
             return t;
         }()},
    };
    Picture p = Synthetic(8, 8);
    for (const Case& c : cases) {
        JpegLayout layout = ParseJpeg(Encode(p, c.quality, c.table));
        ASSERT_TRUE(layout.valid) << layout.problem;
        EXPECT_EQ(ostrel::test::jpeg::DqtEntries(layout), c.expected) << "quality " << c.quality << " table " << c.table;
    }
}

// An entry above 255 does not fit the 8-bit table form, and baseline JPEG permits no other, so the
// frame marker must change together with the table's precision. Each pair of cases sits on the two
// sides of that limit.
TEST_F(JpegEncoderTest, TablesNeedingSixteenBitEntriesGiveSof1AndACaution) {
    struct Case {
        int table, quality, sof, precision;
    };
    // On the other side of the limit the largest entries still fit: 121 x 208% gives 252, 99 x
    // 250% gives 248, 50 x 500% gives 250 and 128 x 192% gives 246.
    const Case cases[] = {
        {0, 23, kSOF1, 1}, {0, 24, kSOF0, 0},  // Standard Y: 121 x 217% = 263
        {1, 19, kSOF1, 1}, {1, 20, kSOF0, 0},  // Standard UV: 99 x 263% = 260
        {2, 9, kSOF1, 1},  {2, 10, kSOF0, 0},  // Flat: 50 x 555% = 278
        {3, 25, kSOF1, 1}, {3, 26, kSOF0, 0},  // High-Emphasis: 128 x 200% = 256
    };
    Picture p = Synthetic(8, 16);
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        std::vector<uint8_t> bytes = Encode(p, c.quality, c.table);
        std::string err = ::testing::internal::GetCapturedStderr();
        JpegLayout layout = ParseJpeg(bytes);
        ASSERT_TRUE(layout.valid) << layout.problem;
        // Starts at a value no file can hold, so a precision that was never read cannot pass as 0.
        int precision = -1;
        ostrel::test::jpeg::DqtEntries(layout, &precision);
        SCOPED_TRACE("table " + std::to_string(c.table) + " quality " + std::to_string(c.quality));
        EXPECT_EQ(layout.Count(c.sof), 1);
        EXPECT_EQ(precision, c.precision);
        // The caution goes to standard error and does not fail the run; without 16-bit entries
        // nothing at all may be printed.
        EXPECT_EQ(err, c.precision ? "Caution: quantization tables are too coarse for baseline JPEG\n" : "");
    }
}

// Restart markers in the scan data, in order.
std::vector<int> RestartMarkers(const JpegLayout& layout) {
    // In coded data an 0xFF that belongs to the data is followed by a stuffed 0x00, so any other
    // follower is a marker. The inner ++i steps over the marker's code byte.
    std::vector<int> markers;
    for (size_t i = 0; i + 1 < layout.scan_data.size(); i++)
        if (layout.scan_data[i] == 0xFF && layout.scan_data[i + 1] != 0x00) markers.push_back(layout.scan_data[++i]);
    return markers;
}

// The interval is a 16-bit number, high byte first; without a DRI segment it counts as 0, no
// restarts.
int RestartInterval(const JpegLayout& layout) {
    const auto* dri = layout.Find(kDRI);
    return dri ? (dri->payload[0] << 8) | dri->payload[1] : 0;
}

TEST_F(JpegEncoderTest, RestartIntervalsFollowTheKind) {
    Picture p = Synthetic(40, 24);  // 3 x 5 blocks
    struct Case {
        int value, kind, interval, markers;
    };
    // The picture has 15 blocks, and no marker follows the last one. An interval of 1 thus gives
    // 14 markers, and 4 gives 3 (after blocks 4, 8 and 12). One row is 3 blocks, giving 4 markers;
    // ten rows are 30 blocks, more than the picture has, so the interval is declared but no marker
    // appears.
    const Case cases[] = {
        {0, kJpegRestartBlocks, 0, 0},  {1, kJpegRestartBlocks, 1, 14}, {4, kJpegRestartBlocks, 4, 3},
        {1, kJpegRestartRows, 3, 4},    {10, kJpegRestartRows, 30, 0},  {0, kJpegRestartRows, 0, 0},
    };
    for (int huffman : {kJpegHuffmanStandard, kJpegHuffmanOptimal}) {
        for (const Case& c : cases) {
            JpegLayout layout = ParseJpeg(Encode(p, 75, 0, huffman, c.value, c.kind));
            ASSERT_TRUE(layout.valid) << layout.problem;
            SCOPED_TRACE("value " + std::to_string(c.value) + " kind " + std::to_string(c.kind));
            EXPECT_EQ(RestartInterval(layout), c.interval);
            EXPECT_EQ(layout.Count(kDRI), c.interval ? 1 : 0);
            std::vector<int> markers = RestartMarkers(layout);
            ASSERT_EQ(static_cast<int>(markers.size()), c.markers);
            // Marker codes run from 0xD0 to 0xD7 and begin again; the case with 14 markers goes
            // past that turn.
            for (size_t i = 0; i < markers.size(); i++) EXPECT_EQ(markers[i], 0xD0 + static_cast<int>(i % 8));
        }
    }
}

// A number of rows is multiplied by the blocks in a row: 4000 columns are 500 blocks, so 10 rows
// give 5000. With 1000 blocks, 100 rows would give 100000, which is held at 65535. A number of
// blocks given directly wraps round instead.
TEST_F(JpegEncoderTest, RestartRowsScaleWithWidthUpTo65535) {
    Picture wide(8, 4000);
    Picture wider(8, 8000);
    EXPECT_EQ(RestartInterval(ParseJpeg(Encode(wide, 75, 0, kJpegHuffmanStandard, 10, kJpegRestartRows))), 5000);
    EXPECT_EQ(RestartInterval(ParseJpeg(Encode(wider, 75, 0, kJpegHuffmanStandard, 100, kJpegRestartRows))), 65535);
    // Taken as a 16-bit number of MCUs.
    EXPECT_EQ(RestartInterval(ParseJpeg(Encode(wide, 75, 0, kJpegHuffmanStandard, 65536 + 7, kJpegRestartBlocks))), 7);
}

TEST_F(JpegEncoderTest, FixedLengthCodesCostThirtyTwoBitsPerFlatBlock) {
    // Samples of 128 become 0 after the level shift, so every DC difference is 0 and each block
    // ends at once with EOB.
    Picture p(24, 40, 128.0f);  // 15 blocks, DC 0 and nothing else
    JpegLayout layout = ParseJpeg(Encode(p, 75, 0, kJpegHuffmanFixedLength));
    ASSERT_TRUE(layout.valid) << layout.problem;
    // DC symbol 0 has code 0; EOB is the fourth symbol of Table K.5, code 3.
    std::vector<uint8_t> expected;
    // Two 16-bit codes for each block, 0x0000 and 0x0003. Neither contains 0xFF, so no stuffed
    // bytes disturb the count of four.
    for (int b = 0; b < 15; b++) expected.insert(expected.end(), {0x00, 0x00, 0x00, 0x03});
    EXPECT_EQ(layout.scan_data, expected);
    const auto* dc = layout.Find(kDHT);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(dc->payload.size(), 1u + 16u + 12u);
    // The payload starts with the table's class and number, so the count of codes of length l lies
    // at payload[l].
    EXPECT_EQ(dc->payload[16], 12);  // twelve codes of 16 bits
}

TEST_F(JpegEncoderTest, OddSizesArePaddedByRepeatingTheLastColumnAndRow) {
    Picture odd = Synthetic(9, 17);
    Picture padded(16, 24);
    // Builds by hand what the encoder should do itself: rows past 8 repeat row 8 and columns past
    // 16 repeat column 16, which fills 9 x 17 up to 16 x 24.
    for (int r = 0; r < 16; r++)
        for (int c = 0; c < 24; c++) padded.at(r, c) = odd.at(std::min(r, 8), std::min(c, 16));
    for (int huffman : {kJpegHuffmanStandard, kJpegHuffmanOptimal}) {
        JpegLayout a = ParseJpeg(Encode(odd, 60, 0, huffman));
        JpegLayout b = ParseJpeg(Encode(padded, 60, 0, huffman));
        ASSERT_TRUE(a.valid && b.valid);
        EXPECT_EQ(a.scan_data, b.scan_data);
        // Only the coded blocks are padded; the frame still states the true size, so that a
        // decoder can cut the padding off.
        EXPECT_EQ(a.Find(kSOF0)->payload, (std::vector<uint8_t>{8, 0, 9, 0, 17, 1, 1, 0x11, 0}));
    }
    // The smallest picture: 63 of the 64 samples in its only block are padding.
    Picture one(1, 1, 200.0f);
    JpegLayout tiny = ParseJpeg(Encode(one, 75));
    EXPECT_TRUE(tiny.valid) << tiny.problem;
}

TEST_F(JpegEncoderTest, CountOnlyGivesTheFileRateAndLeavesTheFileAlone) {
    Picture p = Synthetic(48, 40);
    for (int huffman : {kJpegHuffmanFixedLength, kJpegHuffmanStandard, kJpegHuffmanOptimal}) {
        for (int restart : {0, 1}) {
            float written = JpegEncoder(p.Image(), 40, 0, huffman, restart, kJpegRestartBlocks, 0, dir.Path());
            size_t size = ostrel::test::ReadBytes(FilePath()).size();
            // The rate covers the whole file, headers included, over the picture's true number of
            // pixels.
            EXPECT_FLOAT_EQ(written, static_cast<float>(size * 8.0 / (48 * 40)));
            // Three foreign bytes take the file's place, so that any write made by the count-only
            // run would show.
            ostrel::test::WriteBytes(FilePath(), {1, 2, 3});
            float counted = JpegEncoder(p.Image(), 40, 0, huffman, restart, kJpegRestartBlocks, 1, dir.Path());
            // Compared exactly: the count-only run must arrive at the same number of bytes,
            // stuffing, restart markers and tables included.
            EXPECT_EQ(counted, written) << "huffman " << huffman << " restart " << restart;
            EXPECT_EQ(ostrel::test::ReadBytes(FilePath()), (std::vector<uint8_t>{1, 2, 3}));
        }
    }
    EXPECT_TRUE(messages.Empty()) << messages.Last();
}

TEST_F(JpegEncoderTest, OptimalTablesBeatStandardOnes) {
    Picture p = Synthetic(64, 64);
    // Count-only runs write nothing, so no folder is passed.
    float standard = JpegEncoder(p.Image(), 75, 0, kJpegHuffmanStandard, 0, 0, 1);
    float optimal = JpegEncoder(p.Image(), 75, 0, kJpegHuffmanOptimal, 0, 0, 1);
    float fixed = JpegEncoder(p.Image(), 75, 0, kJpegHuffmanFixedLength, 0, 0, 1);
    EXPECT_LT(optimal, standard);
    EXPECT_LT(standard, fixed);
}

TEST_F(JpegEncoderTest, TinyJpegmemSpillsToDiskWithTheSameFile) {
    // 176 x 200 is 22 by 25 blocks. Optimal tables need the whole scan's statistics before coding,
    // so the coefficients are stored, and that store is what can spill.
    Picture p = Synthetic(176, 200);  // 550 blocks: three rows of the stored scan
    ::unsetenv("JPEGMEM");
    std::vector<uint8_t> in_memory = Encode(p, 75, 0, kJpegHuffmanOptimal, 2, kJpegRestartRows);
    EXPECT_EQ(backing_stores_opened_for_testing(), 0);
    ::setenv("JPEGMEM", "1", 1);
    std::vector<uint8_t> spilled = Encode(p, 75, 0, kJpegHuffmanOptimal, 2, kJpegRestartRows);
    // Without this check the comparison below could pass with both runs held in memory.
    EXPECT_EQ(backing_stores_opened_for_testing(), 1);
    ::unsetenv("JPEGMEM");
    EXPECT_EQ(spilled, in_memory);
}

TEST_F(JpegEncoderTest, QualitySearchFindsTheClosestRate) {
    Picture p = Synthetic(128, 128);  // large enough that the headers cost little
    // Measures a quality with the same settings as the search, without writing a file.
    auto rate = [&](int q) { return JpegEncoder(p.Image(), q, 0, kJpegHuffmanStandard, 0, 0, 1); };
    for (float target : {0.8f, 1.5f, 3.0f}) {
        int q = JpegQualitySearch(target, p.Image(), 0, kJpegHuffmanStandard, 0, 0);
        // Staying within 2..99 keeps both neighbours, q - 1 and q + 1, inside the valid qualities.
        ASSERT_GE(q, 2);
        ASSERT_LE(q, 99);
        float error = std::fabs(rate(q) - target);
        // The chosen quality must be no worse than either neighbour, apart from a slack of 0.005
        // bits per pixel.
        EXPECT_LE(error, std::fabs(rate(q - 1) - target) + 0.005f) << target;
        EXPECT_LE(error, std::fabs(rate(q + 1) - target) + 0.005f) << target;
    }
    // Out of reach: 8.0 is assumed for quality 100 and 0.0 for quality 1.
    EXPECT_EQ(JpegQualitySearch(20.0f, p.Image(), 0, kJpegHuffmanStandard, 0, 0), 100);
    EXPECT_EQ(JpegQualitySearch(0.0f, p.Image(), 0, kJpegHuffmanStandard, 0, 0), 1);
}

TEST_F(JpegEncoderTest, BadArgumentsAreRefusedWithoutTouchingTheFile) {
    // Marks the file with two bytes; the check at the end shows that no refused call replaced it.
    ostrel::test::WriteBytes(FilePath(), {9, 9});
    Picture p = Synthetic(8, 8);
    for (int table : {-1, 4}) {
        messages.Clear();
        EXPECT_EQ(JpegEncoder(p.Image(), 75, table, 1, 0, 0, 0, dir.Path()), -1.0f);
        EXPECT_EQ(messages.Last(), "read_quant_tables - Don't know this table!");
        // The search passes the refusal on as -1, which cannot be mistaken for a quality.
        EXPECT_EQ(JpegQualitySearch(1.0f, p.Image(), table, 1, 0, 0), -1);
    }

    // One sample past the limit of 65535, since the frame header holds each dimension in 16 bits.
    // The same buffer serves as a single row and, through the copied plane pointer, as a single
    // column.
    std::vector<float> row(65536, 100.0f);
    LumImage too_wide;
    too_wide.plane[0] = row.data();
    too_wide.nrow = 1;
    too_wide.ncol = 65536;
    messages.Clear();
    EXPECT_EQ(JpegEncoder(&too_wide, 75, 0, 1, 0, 0, 0, dir.Path()), -1.0f);
    EXPECT_EQ(messages.Last(), "JpegEncoder - Maximum image dimension for JFIF is 65535 pixels");
    LumImage too_tall = too_wide;
    too_tall.nrow = 65536;
    too_tall.ncol = 1;
    EXPECT_EQ(JpegEncoder(&too_tall, 75, 0, 1, 0, 0, 1), -1.0f);

    LumImage empty = *p.Image();
    empty.nrow = 0;
    EXPECT_EQ(JpegEncoder(&empty, 75, 0, 1, 0, 0, 1), -1.0f);
    LumImage bytes = *p.Image();
    // The plane still holds floats; the declared representation alone must be enough for the
    // refusal.
    bytes.representation = PACKED;
    EXPECT_EQ(JpegEncoder(&bytes, 75, 0, 1, 0, 0, 1), -1.0f);
    EXPECT_EQ(JpegEncoder(nullptr, 75, 0, 1, 0, 0, 1), -1.0f);

    EXPECT_EQ(ostrel::test::ReadBytes(FilePath()), (std::vector<uint8_t>{9, 9}));
}

TEST_F(JpegEncoderTest, AFileThatCannotBeCreatedIsReported) {
    Picture p = Synthetic(8, 8);
    // The parent folder is missing as well, and the encoder does not create folders on the way.
    EXPECT_EQ(JpegEncoder(p.Image(), 75, 0, 1, 0, 0, 0, dir.File("missing/folder")), -1.0f);
    EXPECT_NE(messages.Last().find("JpegEncoder - Could not write"), std::string::npos) << messages.Last();
    EXPECT_NE(messages.Last().find(kJpegBitstreamFileName), std::string::npos);
}

// Lets 0, 1, 2 and so on allocations succeed before the next one fails, so that each allocation of
// the run gets its turn to fail. The loop ends at the first run that completes.
TEST_F(JpegEncoderTest, ExhaustedMemoryEndsEveryRunCleanly) {
    Picture p = Synthetic(176, 200);
    ::setenv("JPEGMEM", "1", 1);  // the backing store's paths too
    int failures = 0;
    for (long allowed = 0; allowed < 200; allowed++) {
        messages.Clear();
        ostrel::platform::FailAllocationsAfterForTesting(allowed);
        float bpp = JpegEncoder(p.Image(), 75, 0, kJpegHuffmanOptimal, 0, 0, 1);
        // Lifts the limit before any check, because the checks and the recorder need memory too.
        ostrel::platform::FailAllocationsAfterForTesting(-1);
        if (bpp > 0) break;
        failures++;
        EXPECT_EQ(bpp, -1.0f);
        EXPECT_NE(messages.Last().find("JpegEncoder - Insufficient memory (case "), std::string::npos)
            << messages.Last();
    }
    ::unsetenv("JPEGMEM");
    // More than five failures show that the limit reached well into the run; fewer than 200 show
    // that a run did complete before the loop gave out.
    EXPECT_GT(failures, 5);
    EXPECT_LT(failures, 200);
    // The next run is unaffected.
    EXPECT_GT(JpegEncoder(p.Image(), 75, 0, kJpegHuffmanOptimal, 0, 0, 1), 0.0f);
}

// The line of a child run's output that holds `text`, from it to its end.
std::string SaidFrom(const std::string& output, const std::string& text) {
    // When no line end follows, find returns npos, and npos - at is still more than what is left,
    // so substr runs to the end of the text.
    const size_t at = output.find(text);
    return at == std::string::npos ? "(not said) " + output : output.substr(at, output.find('\n', at) - at);
}

// A write of the file that fails is told with its own reason: a full disk
// (the file a link to /dev/full) as "Sorry, Disk Full", an I/O error
// (strace failing the writes to /dev/full, in a child run of this test
// that prints its messages) as one.
TEST_F(JpegEncoderTest, AFailedWriteIsToldWithItsOwnReason) {
    Picture p = Synthetic(64, 64);
    std::filesystem::create_symlink("/dev/full", FilePath());
    // Stands before the check for the traced child because both processes make this run: the
    // parent meets the full disk, the child the injected error.
    const float bpp = JpegEncoder(p.Image(), 75, 0, kJpegHuffmanStandard, 0, 0, 0, dir.Path());
    if (ostrel::test::InTracedChild()) {
        // The child only prints what was said; the parent reads it from the output and does the
        // judging.
        ostrel::test::PrintMessageLines(messages.Texts());
        return;
    }
    EXPECT_EQ(bpp, -1.0f);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"JpegEncoder - Could not write " + FilePath() +
                                                         ": No space left on device\nSorry, Disk Full"});
    OSTREL_NEEDS_TOOL(ostrel::test::StraceWorks(), "strace (allowed to trace)");
    const auto run = ostrel::test::RunThisTestTraced("eio", "/dev/full", "write", "error=EIO");
    // Without an injected fault the child would meet the plain full disk, and the check below
    // would judge the wrong run.
    EXPECT_TRUE(run.injected) << run.result.output;
    // The child's file lies in its own folder.
    EXPECT_EQ(SaidFrom(run.result.output, ": Input/output error"), ": Input/output error|Sorry, File could not be saved");
}

// The bit rate comes from the bytes the run wrote: nothing is asked of the
// file once it is in place. In a child run of this test every stat of the
// file fails (strace) after those the writer makes to put a file in place,
// counted in a child run that only writes the file; the encoder's figures
// are those of a plain run.
TEST_F(JpegEncoderTest, TheBitRateNeedsNothingOfTheFileInPlace) {
    Picture p = Synthetic(64, 64);
    if (const char* child = ostrel::test::InTracedChild()) {
        // The first letter of the word selects the child's part, 'w' for writing only and 'e' for
        // encoding; the rest is the path of the file.
        const std::string word = child, path = word.substr(1);
        if (word[0] == 'w') {
            ostrel::platform::WriteFileReplacing(path, [](const std::string& target) {
                ostrel::test::WriteText(target, "x");
                return 0;
            });
            return;
        }
        const float bpp = JpegEncoder(p.Image(), 75, 0, kJpegHuffmanStandard, 0, 0, 0,
                                      path.substr(0, path.rfind('/')));
        std::printf("bpp: %.4f\n", bpp);
        ostrel::test::PrintMessageLines(messages.Texts());
        return;
    }
    OSTREL_NEEDS_TOOL(ostrel::test::StraceWorks(), "strace (allowed to trace)");
    const size_t size = Encode(p, 75).size();
    char plain[32];
    // Formatted just as the child prints its figure, so that the two can be compared as text.
    std::snprintf(plain, sizeof plain, "bpp: %.4f\n", size * 8.0 / (64 * 64));
    const std::string log = dir.File("stats.log");
    // Starts this same program with only this test selected, and logs each stat call made on the
    // file's path.
    ostrel::test::RunProgram(ostrel::test::Strace(
        {"-f", "-o", log, "-P", FilePath(), "-e", "trace=%%stat", "env", "OSTREL_TRACED_CHILD=w" + FilePath(),
         std::filesystem::read_symlink("/proc/self/exe").string(),
         "--gtest_filter=JpegEncoderTest.TheBitRateNeedsNothingOfTheFileInPlace"}));
    std::istringstream lines(ostrel::test::ReadText(log));
    // Counts the log lines whose call name, the part before the bracket, contains "stat"; the word
    // inside an argument does not count.
    int writerStats = 0;
    for (std::string line; std::getline(lines, line);)
        if (line.find("stat") < line.find('(')) ++writerStats;
    // With "when=N+" strace fails the N-th call and all after it. If the writer alone makes 3,
    // failing starts at the 4th, the first call that the encoder would add.
    const auto run = ostrel::test::RunThisTestTraced("e" + FilePath(), FilePath(), "%%stat",
                                                     "error=EIO:when=" + std::to_string(writerStats + 1) + "+");
    std::istringstream output(run.result.output);
    // Keeps only the child's own lines and drops the test framework's. An error message would be
    // kept too and make the text differ from the plain figure.
    std::string said;
    for (std::string line; std::getline(output, line);)
        if (line.rfind("bpp: ", 0) == 0 || line.rfind("message: ", 0) == 0) said += line + "\n";
    EXPECT_EQ(said, plain) << run.result.output;
}

std::FILE* NoTemporaryFile() { return nullptr; }
// Opens without trouble, but data written to this device fails with "no space left" once it leaves
// the buffer.
std::FILE* FullDisk() { return std::fopen("/dev/full", "w+b"); }
// The opener is a plain function pointer and can capture nothing, so the test hands over its path
// through this variable.
std::string g_write_only_path;
// Opened for writing only: storing the data succeeds and the first read back fails.
std::FILE* WriteOnlyFile() { return std::fopen(g_write_only_path.c_str(), "wb"); }

TEST_F(JpegEncoderTest, BackingStoreFailuresEndTheRun) {
    Picture p = Synthetic(176, 200);
    g_write_only_path = dir.File("store.tmp");
    struct Case {
        std::FILE* (*opener)();
        const char* message;
    };
    // The three openers break the temporary file at creation, at writing and at reading back, and
    // each must give its own message.
    const Case cases[] = {
        {NoTemporaryFile, "JpegEncoder - Failed to create temporary file"},
        {FullDisk, "JpegEncoder - fwrite failed on temporary file --- out of disk space?"},
        {WriteOnlyFile, "JpegEncoder - fread failed on temporary file"},
    };
    ostrel::test::WriteBytes(FilePath(), {5});
    ::setenv("JPEGMEM", "1", 1);
    for (const Case& c : cases) {
        messages.Clear();
        set_temp_file_opener_for_testing(c.opener);
        // A real run, not count-only, so that the check of the file's single byte means something.
        EXPECT_EQ(JpegEncoder(p.Image(), 75, 0, kJpegHuffmanOptimal, 0, 0, 0, dir.Path()), -1.0f);
        EXPECT_EQ(messages.Last(), c.message);
        EXPECT_EQ(ostrel::test::ReadBytes(FilePath()), (std::vector<uint8_t>{5}));
    }
    // Puts the usual opener back, since the setting outlives this test and later spills in the
    // same process would use it.
    set_temp_file_opener_for_testing(nullptr);
    ::unsetenv("JPEGMEM");
}

}  // namespace
