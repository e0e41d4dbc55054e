// The decoder: round trips through our encoder, the output picture's rules,
// the channel and its bit count, smoothing, restart resynchronisation, the
// damaged headers that must end a run with one message, and reads that
// fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "modules/still/jpeg/JpegDecoder.h"
#include "modules/still/jpeg/jpeg_decompress.h"
#include "modules/still/jpeg/JpegEncoder.h"
#include "platform/CRuntime.h"
#include "platform/Memory.h"
#include "platform/MessageRecorder.h"
#include "tests/modules/jpeg/jpeg_test_support.h"
#include "tests/support/StraceFaults.h"
#include "tests/support/TestSupport.h"

namespace {

using ostrel::test::ReadBytes;
using ostrel::test::TempDir;
using ostrel::test::WriteBytes;
using ostrel::test::jpeg::Picture;
using ostrel::test::jpeg::Psnr;
using ostrel::test::jpeg::Synthetic;

// Offset of the first marker `code` in a file (searching whole segments up to SOS).
size_t SegmentOffset(const std::vector<uint8_t>& bytes, int code) {
    size_t pos = 2;
    while (pos + 4 <= bytes.size() && bytes[pos] == 0xFF) {
        if (bytes[pos + 1] == code) return pos;
        if (bytes[pos + 1] == 0xDA) break;
        pos += 2 + ((bytes[pos + 2] << 8) | bytes[pos + 3]);
    }
    ADD_FAILURE() << "no marker " << code;
    return 0;
}

class JpegDecoderTest : public ::testing::Test {
protected:
    ostrel::platform::MessageRecorder messages;
    TempDir dir;

    void TearDown() override { ostrel::crt::SetTimeForTesting(std::nullopt); }

    std::string FilePath() const { return dir.File(kJpegBitstreamFileName); }

    std::vector<uint8_t> Encode(Picture& p, int quality, int table = 0, int huffman = kJpegHuffmanStandard,
                                int restartValue = 0, int restartKind = kJpegRestartBlocks) {
        float bpp = JpegEncoder(p.Image(), quality, table, huffman, restartValue, restartKind, 0, dir.Path());
        EXPECT_GT(bpp, 0.0f) << messages.Last();
        return ReadBytes(FilePath());
    }

    // Decodes the folder's file into a picture filled with `fill`.
    Picture Decode(int rows, int cols, int smoothing = 0, float p = 0.0f, int* flipped = nullptr, float fill = -1.0f) {
        Picture out(rows, cols, fill);
        int bits = JpegDecoder(out.Image(), smoothing, p, dir.Path());
        if (flipped) *flipped = bits;
        return out;
    }
};

TEST_F(JpegDecoderTest, RoundTripsEverySettingOfTheEncoder) {
    struct Case {
        int rows, cols, quality, table, huffman, restartValue, restartKind;
        double minPsnr;
    };
    const Case cases[] = {
        {64, 64, 75, 0, kJpegHuffmanStandard, 0, kJpegRestartBlocks, 34},
        {64, 64, 100, 0, kJpegHuffmanStandard, 0, kJpegRestartBlocks, 45},
        {64, 64, 50, 2, kJpegHuffmanFixedLength, 0, kJpegRestartBlocks, 30},  // bit-by-bit path: 16-bit codes
        {64, 64, 75, 3, kJpegHuffmanOptimal, 0, kJpegRestartBlocks, 30},
        {40, 56, 75, 1, kJpegHuffmanStandard, 1, kJpegRestartBlocks, 30},  // restart after each block
        {40, 56, 75, 0, kJpegHuffmanOptimal, 1, kJpegRestartRows, 30},
        {37, 29, 90, 0, kJpegHuffmanStandard, 10, kJpegRestartRows, 34},  // partial blocks at both edges
        {1, 1, 75, 0, kJpegHuffmanStandard, 0, kJpegRestartBlocks, 40},
        {9, 17, 5, 0, kJpegHuffmanStandard, 0, kJpegRestartBlocks, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rows << "x" << c.cols << " q" << c.quality << " t" << c.table << " h"
                                          << c.huffman << " r" << c.restartValue << "/" << c.restartKind);
        Picture original = Synthetic(c.rows, c.cols);
        Encode(original, c.quality, c.table, c.huffman, c.restartValue, c.restartKind);
        int flipped = -1;
        Picture decoded = Decode(c.rows, c.cols, 0, 0.0f, &flipped);
        EXPECT_EQ(flipped, 0);
        EXPECT_GT(Psnr(original, decoded), c.minPsnr);
        for (float v : decoded.samples) ASSERT_TRUE(v >= 0 && v <= 255 && v == std::floor(v));
    }
    EXPECT_TRUE(messages.Empty()) << messages.Last();
}

TEST_F(JpegDecoderTest, FlatPictureAtFullQualityComesBackExactly) {
    Picture flat(24, 24, 77.0f);
    Encode(flat, 100);
    Picture decoded = Decode(24, 24);
    EXPECT_EQ(decoded.samples, flat.samples);
}

TEST_F(JpegDecoderTest, MissingFileLeavesThePictureAndReturnsZero) {
    Picture out(8, 8, 3.0f);
    EXPECT_EQ(JpegDecoder(out.Image(), 0, 0.01f, dir.Path()), 0);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{kJpegNoFileMessage});
    EXPECT_EQ(messages.Last(), "JpegDecoder - No compressed JPEG file (JpegCodedImageBitStream.jpg) found");
    for (float v : out.samples) ASSERT_EQ(v, 3.0f);
}

TEST_F(JpegDecoderTest, PictureSizeComesFromTheHeadersWithoutAMessage) {
    Picture original = Synthetic(21, 35);
    std::vector<uint8_t> bytes = Encode(original, 75);
    int rows = 0, cols = 0;
    ASSERT_TRUE(JpegPictureSize(FilePath(), &rows, &cols));
    EXPECT_EQ(rows, 21);
    EXPECT_EQ(cols, 35);

    // No file, a file cut before its frame header, and one that is no JPEG.
    const size_t sof = SegmentOffset(bytes, 0xC0);
    for (const std::vector<uint8_t>& broken :
         {std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(sof)), std::vector<uint8_t>(64, 0x41)}) {
        WriteBytes(FilePath(), broken);
        rows = cols = -7;
        EXPECT_FALSE(JpegPictureSize(FilePath(), &rows, &cols));
        EXPECT_EQ(rows, -7);
    }
    EXPECT_FALSE(JpegPictureSize(dir.File("missing.jpg"), &rows, &cols));
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(JpegDecoderTest, RowsAreStoredAtTheJpegsWidthWhileTheyFit) {
    Picture original = Synthetic(16, 16);
    Encode(original, 90);
    Picture reference = Decode(16, 16);

    // Larger picture: rows packed at width 16; the rest untouched; no message.
    Picture larger = Decode(20, 20, 0, 0.0f, nullptr, -5.0f);
    for (int i = 0; i < 256; i++) ASSERT_EQ(larger.samples[i], reference.samples[i]);
    for (size_t i = 256; i < larger.samples.size(); i++) ASSERT_EQ(larger.samples[i], -5.0f);
    EXPECT_TRUE(messages.Empty());

    // Smaller picture: whole rows while they fit (100 / 16 = 6), then the failure.
    Picture smaller = Decode(10, 10, 0, 0.0f, nullptr, -5.0f);
    for (int i = 0; i < 96; i++) ASSERT_EQ(smaller.samples[i], reference.samples[i]);
    for (int i = 96; i < 100; i++) ASSERT_EQ(smaller.samples[i], -5.0f);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{kJpegDecodeFailedMessage});
}

// The draw rule, written out here on its own: MSVC's generator, seeded with
// the time, eight draws per byte read, the first for the top bit.
struct ChannelModel {
    uint32_t state;
    int flipped = 0;
    explicit ChannelModel(uint32_t seed) : state(seed) {}
    uint8_t Pass(uint8_t byte, double p) {
        int mask = 0;
        for (int i = 0; i < 8; i++) {
            state = state * 214013u + 2531011u;
            int r = static_cast<int>((state >> 16) & 0x7FFF);
            mask <<= 1;
            if (r * (1.0 / 32767) < p) {
                mask |= 1;
                flipped++;
            }
        }
        return static_cast<uint8_t>(byte ^ mask);
    }
};

TEST_F(JpegDecoderTest, FlippedBitCountFollowsTheDrawRule) {
    Picture original = Synthetic(48, 48);
    std::vector<uint8_t> file = Encode(original, 50);
    ASSERT_LT(file.size(), 4096u);  // one refill reads it all

    for (float p : {0.001f, 0.01f, 0.05f, 1.0f}) {
        SCOPED_TRACE(p);
        ostrel::crt::SetTimeForTesting(1700000000);
        ChannelModel model(1700000000u);
        for (uint8_t b : file) model.Pass(b, p);
        messages.Clear();
        int flipped = -1;
        Picture first = Decode(48, 48, 0, p, &flipped);
        EXPECT_EQ(flipped, model.flipped);
        EXPECT_LE(messages.Count(), 1u);

        // Within the same second the same bits flip again.
        int again = -1;
        Picture second = Decode(48, 48, 0, p, &again);
        EXPECT_EQ(again, flipped);
        EXPECT_EQ(second.samples, first.samples);
    }
}

TEST_F(JpegDecoderTest, NoChannelLeavesTheGeneratorAlone) {
    Picture original = Synthetic(16, 16);
    Encode(original, 75);
    for (float p : {0.0f, -0.5f}) {
        ostrel::crt::Srand(1234);
        int flipped = -1;
        Decode(16, 16, 0, p, &flipped);
        EXPECT_EQ(flipped, 0);
        EXPECT_EQ(ostrel::crt::RandState(), 1234u);
    }
}

TEST_F(JpegDecoderTest, SmoothingChangesOnlyInteriorBlocks) {
    // A smooth ramp at low quality: the estimates of the low AC terms apply.
    Picture ramp(40, 40);
    for (int r = 0; r < 40; r++)
        for (int c = 0; c < 40; c++) ramp.at(r, c) = static_cast<float>(40 + 3 * c + 2 * r);
    Encode(ramp, 10);
    Picture plain = Decode(40, 40, 0);
    Picture smooth = Decode(40, 40, 1);
    bool changed = false;
    for (int r = 0; r < 40; r++)
        for (int c = 0; c < 40; c++) {
            bool border = r < 8 || r >= 32 || c < 8 || c >= 32;
            if (border)
                ASSERT_EQ(smooth.at(r, c), plain.at(r, c)) << r << "," << c;
            else
                changed |= smooth.at(r, c) != plain.at(r, c);
        }
    EXPECT_TRUE(changed);
    EXPECT_GT(Psnr(ramp, smooth), Psnr(ramp, plain));

    // Fewer than three block columns: nothing to smooth.
    Picture narrow(40, 16, 0);
    for (int r = 0; r < 40; r++)
        for (int c = 0; c < 16; c++) narrow.at(r, c) = static_cast<float>(40 + 3 * c + 2 * r);
    Encode(narrow, 10);
    EXPECT_EQ(Decode(40, 16, 1).samples, Decode(40, 16, 0).samples);
}

// Restart after each block row of a 5-row picture: markers RST0..RST3.
class JpegRestartTest : public JpegDecoderTest {
protected:
    std::vector<uint8_t> file;
    std::vector<float> reference;
    std::vector<size_t> markers;  // offsets of the RST markers

    void SetUp() override {
        Picture original = Synthetic(40, 16);
        file = Encode(original, 75, 0, kJpegHuffmanStandard, 1, kJpegRestartRows);
        reference = Decode(40, 16).samples;
        for (size_t i = SegmentOffset(file, 0xDA); i + 1 < file.size(); i++)
            if (file[i] == 0xFF && file[i + 1] >= 0xD0 && file[i + 1] <= 0xD7) markers.push_back(i);
        ASSERT_EQ(markers.size(), 4u);
    }

    static bool RowEqual(const std::vector<float>& a, int blockRow, const std::vector<float>& b, int otherBlockRow) {
        for (int r = 0; r < 8; r++)
            for (int c = 0; c < 16; c++)
                if (a[(blockRow * 8 + r) * 16 + c] != b[(otherBlockRow * 8 + r) * 16 + c]) return false;
        return true;
    }
};

TEST_F(JpegRestartTest, DamageStaysInsideItsInterval) {
    std::vector<uint8_t> damaged = file;
    size_t at = markers[1] + 4;  // inside block row 2's data
    while (damaged[at] == 0xFF || damaged[at - 1] == 0xFF || damaged[at] == 0xFE) at++;
    damaged[at] ^= 0x5A;
    WriteBytes(FilePath(), damaged);
    std::vector<float> decoded = Decode(40, 16).samples;
    for (int row : {0, 1, 3, 4}) EXPECT_TRUE(RowEqual(decoded, row, reference, row)) << row;
    EXPECT_FALSE(RowEqual(decoded, 2, reference, 2));
}

TEST_F(JpegRestartTest, WrongMarkerNumbersResynchronise) {
    // The marker before block row 3 is RST2. Numbered as the next one (RST3),
    // the decoder takes an interval as lost: row 3 decodes from nothing and
    // the rows after it are one late. Numbered as the previous one (RST1),
    // it skips to the following marker: row 3 is lost, the rest in place,
    // and the stream ends cleanly.
    std::vector<uint8_t> ahead = file;
    ahead[markers[2] + 1] = 0xD3;
    WriteBytes(FilePath(), ahead);
    std::vector<float> late = Decode(40, 16).samples;
    EXPECT_TRUE(RowEqual(late, 2, reference, 2));
    EXPECT_FALSE(RowEqual(late, 3, reference, 3));
    EXPECT_TRUE(RowEqual(late, 4, reference, 3));
    // The real RST3 is left over after the scan: a marker where the closing
    // header read expects EOI, so the failure is reported, all rows stored.
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{kJpegDecodeFailedMessage});
    messages.Clear();

    std::vector<uint8_t> behind = file;
    behind[markers[2] + 1] = 0xD1;
    WriteBytes(FilePath(), behind);
    std::vector<float> skipped = Decode(40, 16).samples;
    EXPECT_TRUE(RowEqual(skipped, 2, reference, 2));
    EXPECT_TRUE(RowEqual(skipped, 3, late, 3));  // both from an empty interval
    EXPECT_TRUE(RowEqual(skipped, 4, reference, 4));
    EXPECT_TRUE(messages.Empty()) << messages.Last();
}

TEST_F(JpegDecoderTest, ATruncatedFileDecodesTheRestFromNothing) {
    Picture original = Synthetic(32, 32);
    std::vector<uint8_t> file = Encode(original, 75);
    Picture reference = Decode(32, 32);
    file.resize(SegmentOffset(file, 0xDA) + 14 + 20);
    WriteBytes(FilePath(), file);
    Picture decoded = Decode(32, 32, 0, 0.0f, nullptr, -1.0f);
    EXPECT_TRUE(messages.Empty()) << messages.Last();
    for (int c = 0; c < 8; c++) EXPECT_EQ(decoded.at(0, c), reference.at(0, c));
    for (float v : decoded.samples) ASSERT_GE(v, 0.0f);  // every row stored
}

// The module shows nothing for a cut scan (channel errors cut scans short
// all the time), but the run tells a caller that reads files whether every
// MCU came from the scan's own data.
TEST_F(JpegDecoderTest, TheRunTellsWhetherTheScansDataRanOut) {
    struct Case {
        const char* what;
        int huffman, restartValue;
        int keepPercent;  // of the scan's data
        bool endMarker;   // EOI after what is kept
        bool shortExpected;
    };
    const Case cases[] = {
        {"whole", kJpegHuffmanStandard, 0, 100, true, false},
        {"whole, optimal tables", kJpegHuffmanOptimal, 0, 100, true, false},
        {"whole, restart every 3 blocks", kJpegHuffmanStandard, 3, 100, true, false},
        {"half, file cut", kJpegHuffmanStandard, 0, 50, false, true},
        {"half, then EOI", kJpegHuffmanStandard, 0, 50, true, true},
        {"half, restarts, file cut", kJpegHuffmanStandard, 3, 50, false, true},
        {"all but the last bytes", kJpegHuffmanOptimal, 0, 97, false, true},
    };
    Picture original = Synthetic(40, 48);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> file = Encode(original, 75, 0, c.huffman, c.restartValue, kJpegRestartBlocks);
        const size_t data = SegmentOffset(file, 0xDA) + 10;  // one component: SOS is 10 bytes
        const size_t scanBytes = file.size() - 2 - data;
        file.resize(data + scanBytes * static_cast<size_t>(c.keepPercent) / 100);
        if (c.endMarker) file.insert(file.end(), {0xFF, 0xD9});
        WriteBytes(FilePath(), file);
        messages.Clear();
        Picture out(40, 48, -1.0f);
        std::FILE* stream = std::fopen(FilePath().c_str(), "rb");
        ASSERT_NE(stream, nullptr);
        const char* failure = nullptr;
        bool scanShort = !c.shortExpected;
        ostrel::jpeg::decode_jpeg_stream(stream, out.Image(), 0, 0.0f, &failure, &scanShort);
        std::fclose(stream);
        EXPECT_EQ(scanShort, c.shortExpected);
        EXPECT_EQ(failure, nullptr);
        EXPECT_TRUE(messages.Empty()) << messages.Last();
    }
}

// Two bits per block bound a complete scan from below: a flat picture with
// optimal tables (a one-bit DC code and a one-bit end of block) meets it.
TEST_F(JpegDecoderTest, PictureSizeGivesTheLeastBytesOfAWholeScan) {
    struct Case {
        int rows, cols;
        int64_t least;
    };
    for (const Case& c : {Case{48, 64, 12}, Case{41, 9, 3}, Case{1, 1, 1}}) {
        Picture flat(c.rows, c.cols, 90.0f);
        const std::vector<uint8_t> file = Encode(flat, 75, 0, kJpegHuffmanOptimal);
        int rows = 0, cols = 0;
        int64_t least = -1;
        ASSERT_TRUE(JpegPictureSize(FilePath(), &rows, &cols, &least));
        EXPECT_EQ(least, c.least);
        const size_t scanBytes = file.size() - 2 - (SegmentOffset(file, 0xDA) + 10);
        EXPECT_GE(static_cast<int64_t>(scanBytes), least);
    }
}

TEST_F(JpegDecoderTest, ExhaustedMemoryEndsTheRunWithItsCheck) {
    Picture original = Synthetic(24, 40);
    Encode(original, 75, 0, kJpegHuffmanStandard, 1, kJpegRestartRows);
    const std::vector<float> reference = Decode(24, 40, 1).samples;
    bool sawFailure = false, sawSuccess = false;
    for (long allowed = 0; allowed < 40 && !sawSuccess; allowed++) {
        SCOPED_TRACE(allowed);
        messages.Clear();
        ostrel::platform::FailAllocationsAfterForTesting(allowed);
        Picture out = Decode(24, 40, 1, 0.0f, nullptr, -1.0f);
        ostrel::platform::FailAllocationsAfterForTesting(-1);
        if (messages.Empty()) {
            sawSuccess = true;
            EXPECT_EQ(out.samples, reference);
        } else {
            sawFailure = true;
            ASSERT_EQ(messages.Count(), 1u);
            EXPECT_EQ(messages.Last().rfind("JpegDecoder - Insufficient memory (case ", 0), 0u) << messages.Last();
        }
    }
    EXPECT_TRUE(sawFailure);
    EXPECT_TRUE(sawSuccess);
}

// Header damage that cannot be decoded ends the run with one message and
// stores nothing; each case edits a valid file.
TEST_F(JpegDecoderTest, UndecodableHeadersEndTheRunWithOneMessage) {
    Picture original = Synthetic(24, 24);
    const std::vector<uint8_t> valid = Encode(original, 75);
    const size_t sof = SegmentOffset(valid, 0xC0), dht = SegmentOffset(valid, 0xC4),
                 dqt = SegmentOffset(valid, 0xDB), sos = SegmentOffset(valid, 0xDA);
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> edit;
        const char* reason;  // why the decoder stopped
    };
    const Case cases[] = {
        {"progressive frame", [&](auto& f) { f[sof + 1] = 0xC2; }, "Unsupported SOF marker type 0x%02x"},
        {"arithmetic frame", [&](auto& f) { f[sof + 1] = 0xC9; }, "Arithmetic coding not supported"},
        {"zero height", [&](auto& f) { f[sof + 5] = 0; f[sof + 6] = 0; }, "Empty JPEG image (DNL not supported)"},
        {"sampling factor 0", [&](auto& f) { f[sof + 11] = 0x01; }, "Bogus sampling factors"},
        {"sampling factor 5", [&](auto& f) { f[sof + 11] = 0x51; }, "Bogus sampling factors"},
        // A count read wrong takes the next segment's bytes for components.
        {"three components in the frame", [&](auto& f) { f[sof + 9] = 3; }, "Bogus sampling factors"},
        {"two components, valid factors", [&](auto& f) { f[sof + 9] = 2; f[sof + 14] = 0x11; },
         "Unsupported JPEG colorspace"},
        {"four components, valid factors",
         [&](auto& f) { f[sof + 9] = 4; for (int i = 1; i < 4; i++) f[sof + 11 + 3 * i] = 0x11; },
         "Unsupported color conversion request"},
        {"quantization table 7 in the frame", [&](auto& f) { f[sof + 12] = 7; }, "no quantization table"},
        {"DQT table number 4", [&](auto& f) { f[dqt + 4] = 0x04; }, "Bogus table number %d"},
        {"DHT index 5", [&](auto& f) { f[dht + 4] = 0x05; }, " Bogus DHT index %d"},
        {"DHT counts beyond the segment", [&](auto& f) { f[dht + 5 + 8] = 200; }, " Bogus DHT counts Going to Crash"},
        {"over-subscribed DHT", [&](auto& f) { f[dht + 5 + 0] = 2; f[dht + 5 + 2] -= 2; }, "Bogus Huffman table definition"},
        {"DC categories too large", [&](auto& f) { for (int i = 0; i < 12; i++) f[dht + 5 + 16 + i] = 200; },
         "Corrupt JPEG data: DC category too large"},
        {"SOS table selector 6", [&](auto& f) { f[sos + 6] = 0x60; }, "Bogus table number %d"},
        {"SOS component not in the frame", [&](auto& f) { f[sos + 5] = 9; }, "Invalid component number in SOS"},
        {"SOS length", [&](auto& f) { f[sos + 3] = 9; }, "Bogus SOS length"},
        {"restart marker among the headers", [&](auto& f) { f[dqt + 1] = 0xD3; }, "Unexpected marker 0x%02x"},
        {"no scan", [&](auto& f) { f.resize(sos); f.push_back(0xFF); f.push_back(0xD9); }, "Empty JPEG file"},
        {"height larger than the picture", [&](auto& f) { f[sof + 5] = 0; f[sof + 6] = 200; },
         "row does not fit the picture"},
        {"empty file", [&](auto& f) { f.clear(); }, "Unsupported SOF marker type 0x%02x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = valid;
        c.edit(bytes);
        WriteBytes(FilePath(), bytes);
        messages.Clear();
        Picture out(24, 24, -7.0f);
        std::FILE* file = std::fopen(FilePath().c_str(), "rb");
        ASSERT_NE(file, nullptr);
        const char* reason = nullptr;
        EXPECT_EQ(ostrel::jpeg::decode_jpeg_stream(file, out.Image(), 1, 0.0f, &reason), 0);
        std::fclose(file);
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{kJpegDecodeFailedMessage});
        EXPECT_STREQ(reason, c.reason);
        if (std::string(c.what) != "height larger than the picture") {
            for (float v : out.samples) ASSERT_EQ(v, -7.0f);
        }
    }
}

// A file that is there but cannot be opened is named with the reason, never
// taken for a missing one: a link loop, and (below, under strace) an open
// that fails with EACCES or EIO.
TEST_F(JpegDecoderTest, AFileThatCannotBeOpenedIsNamedNotTakenForAMissingOne) {
    std::filesystem::create_symlink(kJpegBitstreamFileName, FilePath());
    Picture out(8, 8, 3.0f);
    EXPECT_EQ(JpegDecoder(out.Image(), 0, 0.0f, dir.Path()), 0);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"JpegDecoder - Cannot read " + FilePath() +
                                                         ": Too many levels of symbolic links"});
    for (float v : out.samples) ASSERT_EQ(v, 3.0f);
}

// The module's decoder with the reads of its file failing (strace's fault
// injection on a child of this test, which decodes and prints its
// messages): the failed read is named, not the headers or the scan taken
// for damaged or cut short. So is an open that fails other than for a
// missing file.
TEST(JpegDecoderReads, AReadThatFailsIsNamedNotTakenForDamage) {
    if (const char* folder = ostrel::test::InTracedChild()) {
        ostrel::platform::MessageRecorder messages;
        Picture out(128, 160, -1.0f);
        JpegDecoder(out.Image(), 0, 0.0f, folder);
        ostrel::test::PrintMessageLines(messages.Texts());
        return;
    }
    OSTREL_NEEDS_TOOL(ostrel::test::StraceWorks(), "strace (allowed to trace)");
    TempDir dir;
    ostrel::platform::MessageRecorder quiet;
    Picture original = Synthetic(128, 160);
    ASSERT_GT(JpegEncoder(original.Image(), 95, 0, kJpegHuffmanStandard, 0, kJpegRestartBlocks, 0, dir.Path()), 0);
    const std::string file = dir.File(kJpegBitstreamFileName);
    const std::vector<std::string> child = ostrel::test::ThisTestAgain(dir.Path());
    const auto whole = ostrel::test::RunProgram(child);
    EXPECT_EQ(whole.output.find("message: "), std::string::npos) << whole.output;
    const int reads = ostrel::test::ReadsOf(file, child);
    ASSERT_GE(reads, 2);
    for (const int from : std::set<int>{1, 2, reads}) {
        SCOPED_TRACE("reads fail from the " + std::to_string(from) + "th of " + std::to_string(reads));
        const auto run = ostrel::test::RunProgram(ostrel::test::WithReadsFailingFrom(from, file, child));
        EXPECT_NE(run.output.find("message: JpegDecoder - Cannot read " + file + ": Input/output error\n"),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(run.output.find("message: Header"), std::string::npos) << run.output;
    }
    for (const auto& [inject, reason] : {std::pair{"error=EACCES", "Permission denied"},
                                         std::pair{"error=EIO", "Input/output error"}}) {
        SCOPED_TRACE(inject);
        const auto run = ostrel::test::RunThisTestTraced(dir.Path(), file, "openat", inject);
        EXPECT_TRUE(run.injected) << run.result.output;
        EXPECT_NE(run.result.output.find("message: JpegDecoder - Cannot read " + file + ": " + reason + "\n"),
                  std::string::npos)
            << run.result.output;
    }
}

}  // namespace
