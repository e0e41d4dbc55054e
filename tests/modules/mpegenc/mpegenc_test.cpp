// The MPEG encoder core without a window: coding order and groups, f_codes,
// transforms and quantisers, code words, rate-control details, the checks
// and their texts, and how runs end (user stop, bad header, write errors).
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

#include "modules/video/mpegdec/MpegChroma.h"
#include "modules/video/mpegdec/MpegStreamDriver.h"
#include "modules/video/mpegenc/MpegEncoder.h"
#include "platform/MessageRecorder.h"
#include "tests/modules/mpegenc/mpegenc_test_support.h"
#include "tests/support/TestSupport.h"
#include "tests/support/YuvHeaderFixture.h"

using namespace ostrel::mpegenc;
using namespace ostrel::test::mpegenc;
using ostrel::platform::Answer;
using ostrel::platform::MessageRecorder;
using ostrel::test::ReadBytes;
using ostrel::test::TempDir;

namespace {

// Display numbers (from 0) and types in coding order, as the hooks saw them.
std::string CodingOrder(const RunResult& r) {
    std::string s;
    // The list follows the order in which the hooks reported the pictures, which is the coding
    // order. Display numbers in the reports start at 1, so one is taken off to match the tables: a
    // P picture reported as display 4 becomes "P3".
    for (const CodedPicture& p : r.pictures) {
        if (!s.empty()) s += ' ';
        s += p.type;
        s += std::to_string(p.display - 1);
    }
    return s;
}

TEST(MpegEncoderSequence, CodingOrderGroupsAndTemporalReferences) {
    // The vectors follow different orders. temporalReference has one entry per picture in coding
    // order, closedGop one entry per group header in the stream.
    struct Case {
        int frames, N, M;
        const char* order;
        std::vector<int> temporalReference;
        std::vector<int> closedGop;
    };
    const Case cases[] = {
        {10, 12, 3, "I0 P3 B1 B2 P6 B4 B5 P9 B7 B8", {0, 3, 1, 2, 6, 4, 5, 9, 7, 8}, {1}},
        // Second group open, holding display 10..13; its I has temporal_reference 2
        // and the last reference (display 15) is capped to 13.
        {14, 12, 3, "I0 P3 B1 B2 P6 B4 B5 P9 B7 B8 I12 B10 B11 P13",
         {0, 3, 1, 2, 6, 4, 5, 9, 7, 8, 2, 0, 1, 3}, {1, 0}},
        {5, 3, 1, "I0 P1 P2 I3 P4", {0, 1, 2, 0, 1}, {1, 0}},
    };
    TempDir dir;
    // One file with the 14 pictures of the longest case serves all the cases. A file holding more
    // pictures than its header counts is accepted, so only the header has to change.
    const std::string seq = WriteSequence(dir.Path(), "seq", 32, 32, 14);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        // A shorter sequence: rewrite the header's picture count.
        ostrel::test::WriteText(dir.File("seq.hdr"), ostrel::test::YuvHeaderText(32, 32, 1, 2, c.frames));
        const std::string out = dir.File("o.m1v");
        MessageRecorder messages;
        // SetParameters, init and the coding all happen inside Encode, which also collects the
        // hook reports in r.pictures. The recorder has to exist before this call so that a failure
        // can print its message.
        const RunResult r = Encode(seq, Settings(out, 1, c.N, c.M));
        ASSERT_TRUE(r.ok) << messages.Last();
        EXPECT_EQ(CodingOrder(r), c.order);
        const StreamScan scan = ScanStream(ReadBytes(out));
        EXPECT_EQ(scan.temporalReference, c.temporalReference);
        EXPECT_EQ(scan.closedGop, c.closedGop);
        // The last start code of a complete stream is the sequence end code, 0xB7.
        EXPECT_EQ(scan.codes.back(), 0xB7);
    }
}

// The widths come in pairs, the first and last width of each code. Code c reaches up to 8 *
// 2^(c-1) - 1: code 1 covers 0 to 7, code 3 covers 16 to 31, and code 9 ends at 2047.
TEST(MpegEncoderSetup, FindFCodeThresholds) {
    const int widths[] = {0, 7, 8, 15, 16, 31, 32, 63, 64, 127, 128, 255, 256, 511, 512, 1023, 1024, 2047};
    const int codes[] = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9};
    for (size_t k = 0; k < std::size(widths); ++k) EXPECT_EQ(MpegEncoder::find_f_code(widths[k]), codes[k]) << widths[k];
    MessageRecorder messages;
    // 2048 is the first width past code 9. The result 0 is no valid f_code and marks the failure,
    // which is also reported as a message.
    EXPECT_EQ(MpegEncoder::find_f_code(2048), 0);
    EXPECT_EQ(messages.Last(), "find_f_code-implementation error: sx too large");
}

// The search width grows with the distance to the reference picture. With a range of 10 and M 3,
// entry 0 looks 3 pictures back (30), entry 1 looks 1 back and 2 ahead (10 and 20), entry 2 looks
// 2 back and 1 ahead (20 and 10). The f_codes follow from these widths by find_f_code: 30 and 20
// give 3, 10 gives 2.
TEST(MpegEncoderSetup, MotionDataPerPositionInTheGroup) {
    TempDir dir;
    const std::string seq = WriteSequence(dir.Path(), "seq", 32, 32, 3);
    MessageRecorder messages;
    MpegEncoder e;
    e.sequencePath = seq;
    MpegEncoderSettings s = Settings(dir.File("o.m2v"), 0, 12, 3);
    s.motionRange = 10;
    ASSERT_TRUE(e.SetParameters(s));
    // The vector has one entry for each position from 0 to M - 1. The size is asserted because the
    // lines below index it.
    ASSERT_EQ(e.motion_data.size(), 3u);
    EXPECT_EQ(e.motion_data[0].sxf, 30);
    EXPECT_EQ(e.motion_data[0].forw_hor_f_code, 3);
    EXPECT_EQ(e.motion_data[1].sxf, 10);
    EXPECT_EQ(e.motion_data[1].sxb, 20);
    EXPECT_EQ(e.motion_data[1].back_hor_f_code, 3);
    EXPECT_EQ(e.motion_data[2].sxf, 20);
    EXPECT_EQ(e.motion_data[2].sxb, 10);
    EXPECT_EQ(e.motion_data[2].back_vert_f_code, 2);
    // No warning on a default progressive MPEG-2 run (repeat_first_field is 0).
    EXPECT_TRUE(messages.Empty()) << messages.Last();
}

// Gives each test an encoder set up for a one-picture MPEG-2 run, so that the transform and
// quantiser methods can be called on single blocks. No picture is coded; the tests use the
// matrices and the mpeg1 switch of e_ directly.
class Transforms : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::make_unique<TempDir>();
        seq_ = WriteSequence(dir_->Path(), "seq", 32, 32, 1);
        e_.sequencePath = seq_;
        ASSERT_TRUE(e_.SetParameters(Settings(dir_->File("o.m2v"), 0, 1, 1)));
        // The matrices are loaded after the settings are accepted and before init, the same order
        // the tests further down use before EncodeSequence.
        e_.LoadQuantMatrices();
        ASSERT_TRUE(e_.init());
    }
    // Declared before e_, so it is destroyed after it: the encoder with its output goes first,
    // then the folder the output lies in.
    std::unique_ptr<TempDir> dir_;
    std::string seq_;
    MpegEncoder e_;
};

TEST_F(Transforms, FlatIntraBlocksAndRounding) {
    int16_t blk[64], q[64];
    // Intra blocks are coded against 128: flat 128 leaves nothing.
    std::fill(blk, blk + 64, 0);
    // The transform works in place: blk holds samples before the call and coefficients after it.
    e_.ForwardDct(blk);
    for (int v : blk) EXPECT_EQ(v, 0);
    // Flat 129: DC 8, level 1 at 8-bit DC precision.
    std::fill(blk, blk + 64, 1);
    e_.ForwardDct(blk);
    // A flat block of 1 sums to 64, and the DC coefficient is the sum divided by 8, so 8.
    EXPECT_EQ(blk[0], 8);
    for (int i = 1; i < 64; ++i) EXPECT_EQ(blk[i], 0);
    // The argument 0 selects 8-bit DC precision, where the DC step is 8: 8 / 8 = 1. The scale in
    // the last argument does not enter into the DC level.
    e_.QuantizeIntra(blk, q, 0, e_.intra_q, 8);
    EXPECT_EQ(q[0], 1);
    // DC exactly 0.5 and 1.5 round down.
    for (int sum : {4, 12}) {
        std::fill(blk, blk + 64, 0);
        // Setting the first 4 or 12 samples to 1 gives a DC of 4 / 8 = 0.5 or 12 / 8 = 1.5. The
        // integer division in the check yields 0 and 1, the lower neighbour in both cases.
        std::fill(blk, blk + sum, 1);
        e_.ForwardDct(blk);
        EXPECT_EQ(blk[0], sum / 8) << sum;
    }
}

// MPEG-2 requires the sum of the dequantised coefficients to be odd. If it is even, the lowest bit
// of coefficient 63 is toggled, which turns a 0 there into 1.
TEST_F(Transforms, Mpeg2MismatchControlFlipsTheLastCoefficient) {
    int16_t src[64] = {}, dst[64];
    e_.DequantizeNonIntra(src, dst, e_.inter_q, 2);  // sum 0 is even
    EXPECT_EQ(dst[63], 1);
    src[1] = 1;  // (2 + 1) * 16 * 2 / 32 = 3: odd sum, left alone
    e_.DequantizeNonIntra(src, dst, e_.inter_q, 2);
    EXPECT_EQ(dst[1], 3);
    // dst still held the 1 of the previous call here, so the 0 also shows that the dequantiser
    // writes the whole block and does not leave old values standing.
    EXPECT_EQ(dst[63], 0);
    int16_t intra[64] = {1};  // DC 8, even
    e_.DequantizeIntra(intra, dst, 0, e_.intra_q, 2);
    EXPECT_EQ(dst[0], 8);
    EXPECT_EQ(dst[63], 1);
}

// MPEG-1 has no correction by the sum. Instead each even non-zero AC value is moved one step
// towards zero, so 32 becomes 31 and -32 becomes -31, and coefficient 63 stays 0.
TEST_F(Transforms, Mpeg1OddificationAndLevelClipping) {
    e_.mpeg1 = 1;
    uint8_t flat[64];
    std::fill(flat, flat + 64, 16);
    int16_t src[64] = {0, 2, -2}, dst[64];
    e_.DequantizeIntra(src, dst, 0, flat, 16);  // 2 * 16 * 16 / 16 = 32
    EXPECT_EQ(dst[1], 31);
    EXPECT_EQ(dst[2], -31);
    EXPECT_EQ(dst[63], 0);
    int16_t big[64] = {};
    big[5] = 2000;
    // Unclipped, the level would be (32 * 2000 + 8) / 16 = 4000, divided by 2 * 2 = 1000. MPEG-1
    // levels stop at 255.
    e_.QuantizeNonIntra(big, dst, flat, 2);
    EXPECT_EQ(dst[5], 255);
    // The larger limit of 2047 belongs to MPEG-2. Here 32000 would give 64000 / 4 = 16000 before
    // clipping.
    e_.mpeg1 = 0;
    big[5] = 32000;
    e_.QuantizeNonIntra(big, dst, flat, 2);
    EXPECT_EQ(dst[5], 2047);
}

// The quantisers against their two-step integer divisions, over every
// coefficient value, a spread of matrix entries and every linear scale.
TEST_F(Transforms, QuantisersMatchTheirDivisionsEverywhere) {
    for (const int mpeg1 : {0, 1}) {
        e_.mpeg1 = mpeg1;
        const int limit = mpeg1 ? 255 : 2047;
        // Linear scales are even numbers from 2 to 62. The inner loop moves a window of 64
        // neighbouring values across the int16_t range.
        for (int mquant = 2; mquant <= 62; mquant += 2)
            for (int base = -32768; base < 32768; base += 64) {
                int16_t src[64], intra[64], inter[64];
                uint8_t matrix[64];
                for (int i = 0; i < 64; ++i) {
                    // 37 is odd, so i * 37 modulo 64 takes each value from 0 to 63 once, and
                    // adding mquant only rotates them. A block therefore holds each value of its
                    // window once, in an order that changes with the scale and pairs values with
                    // different matrix entries.
                    src[i] = static_cast<int16_t>(base + ((i * 37 + mquant) & 63));
                    // The result lies between 1 and 255, so the divisions by m below never meet a
                    // zero.
                    matrix[i] = static_cast<uint8_t>(1 + (i * 53 + mquant * 7) % 255);
                }
                if (base == 0) std::fill(src, src + 64, int16_t{0});  // an all-zero block
                e_.QuantizeIntra(src, intra, 0, matrix, mquant);
                const int nonZero = e_.QuantizeNonIntra(src, inter, matrix, mquant);
                bool any = false;
                for (int i = 0; i < 64; ++i) {
                    // The absolute value is taken as an int, so -32768 gives 32768 without
                    // overflow. The reference works on magnitudes and puts the sign back at the
                    // end, which makes the rounding symmetric around zero.
                    const int a = std::abs(src[i]), m = matrix[i];
                    const int sign = src[i] < 0 ? -1 : 1;
                    // Two truncating divisions in a row, then the clip. For a = 15, m = 16 and
                    // mquant = 4: (480 + 8) / 16 = 30, then 30 / 8 = 3. Merging the two divisions
                    // into one can change the result, because the first remainder is dropped.
                    const int y = std::min(((32 * a + m / 2) / m) / (2 * mquant), limit);
                    ASSERT_EQ(inter[i], sign * y) << "non-intra " << src[i] << " m " << m << " q " << mquant;
                    any |= y != 0;
                    // Coefficient 0 of an intra block is the DC, which is quantised by the DC
                    // precision and not by matrix and scale, so this formula does not hold for it.
                    if (i == 0) continue;
                    // Intra levels get a rounding offset of about 3/4 of mquant between the
                    // divisions. With a = 15, m = 16 and mquant = 4 the offset is (12 + 2) / 4 =
                    // 3, so (30 + 3) / 8 = 4 where the non-intra formula gives 3.
                    const int yi = std::min(((32 * a + m / 2) / m + (3 * mquant + 2) / 4) / (2 * mquant), limit);
                    ASSERT_EQ(intra[i], sign * yi) << "intra " << src[i] << " m " << m << " q " << mquant;
                }
                // QuantizeNonIntra returns a flag and not a count: 1 if at least one level is left
                // after quantising, otherwise 0. Non-zero input whose levels all fall to 0 must
                // also give 0.
                ASSERT_EQ(nonZero, any ? 1 : 0);
            }
    }
    e_.mpeg1 = 0;
    // A lone level of 1 exactly at its threshold (32 x 1 = 1 x 2 x 16).
    int16_t lone[64] = {}, out[64];
    uint8_t ones[64];
    std::fill(ones, ones + 64, uint8_t{1});
    lone[9] = -1;
    // 32 * 1 / 1 = 32, and 32 / (2 * 16) is exactly 1, so the smallest value that survives must be
    // kept, with its sign, and must set the returned flag.
    EXPECT_EQ(e_.QuantizeNonIntra(lone, out, ones, 16), 1);
    EXPECT_EQ(out[9], -1);
}

// In each of the three pairs the larger value is expected back, whichever argument it comes in.
TEST(MpegEncoderRate, HoldRule) {
    EXPECT_EQ(MpegEncoder::HoldMquant(10, 12), 12);
    EXPECT_EQ(MpegEncoder::HoldMquant(6, 4), 6);
    EXPECT_EQ(MpegEncoder::HoldMquant(20, 12), 20);
}

// The bits a writer call leaves, as a string of 0 and 1.
class Codes : public ::testing::Test {
protected:
    // Runs one writer call on a fresh encoder whose output is a temporary file, then reads the
    // file back bit by bit, highest bit first.
    std::string Bits(const std::function<void(MpegEncoder&)>& write) {
        std::FILE* f = std::tmpfile();
        MpegEncoder e;
        e.SetOutput(f);
        e.ResetBitWriter();
        e.mpeg1 = mpeg1_;
        write(e);
        // The count has to be taken before AlignBits, which pads to a whole byte. It is used at
        // the end to cut the padding off again, so the strings hold exactly the bits of the call.
        const int64_t n = e.BitCount();
        e.AlignBits();
        // Close brings the buffered bytes into the file. The file given to SetOutput stays open,
        // since it is rewound, read and closed here afterwards.
        e.Close();
        std::rewind(f);
        std::string s;
        for (int c; (c = std::fgetc(f)) != EOF;)
            for (int b = 7; b >= 0; --b) s += ((c >> b) & 1) ? '1' : '0';
        std::fclose(f);
        return s.substr(0, static_cast<size_t>(n));
    }
    // Copied into each encoder that Bits creates; 0 means MPEG-2. A test that changes it affects
    // its own later calls and no other test, since the framework builds a new fixture for each.
    int mpeg1_ = 0;
};

TEST_F(Codes, VariableLengthCases) {
    // The first argument chooses between the luminance and chrominance size codes. A difference of
    // 0 is the luminance code for size 0 and has no further bits; the -1 below is the chrominance
    // code 01 for size 1 followed by the bit 0 for a negative value.
    EXPECT_EQ(Bits([](MpegEncoder& e) { e.WriteDcDiff(true, 0); }), "100");
    EXPECT_EQ(Bits([](MpegEncoder& e) { e.WriteDcDiff(false, -1); }), "010");
    // Level 41 with run 0 has no code of its own, so it goes as an escape: 6 bits of prefix, 6
    // bits of run, and in MPEG-2 a 12-bit level. The level -3 on the next line has a table code,
    // 00101, with the sign bit 1 after it.
    EXPECT_EQ(Bits([](MpegEncoder& e) { e.putAC(0, 41, 0); }), "000001" "000000" "000000101001");
    EXPECT_EQ(Bits([](MpegEncoder& e) { e.putAC(0, -3, 0); }), "001011");
    // The first coefficient of a non-intra block has a shorter code for run 0, level 1: a 1 and
    // the sign. That is unambiguous because a coded block cannot begin with its end.
    EXPECT_EQ(Bits([](MpegEncoder& e) { e.WriteFirstAC(0, -1); }), "11");
    // 34 skipped macroblocks before a coded one: increment 35.
    EXPECT_EQ(Bits([](MpegEncoder& e) { e.WriteAddressIncrement(35); }), "00000001000" "011");
    // With f_code 2 the vector is split into steps of 2 and one residual bit: |-3| - 1 = 2, which
    // is 1 step with remainder 0. The code is then for magnitude 1 + 1 = 2 (001), followed by the
    // sign 1 and the residual 0.
    EXPECT_EQ(Bits([](MpegEncoder& e) { e.WriteMotionVector(-3, 2); }), "001" "1" "0");
    mpeg1_ = 1;
    // An MPEG-1 escape has an 8-bit level, and levels beyond that range take 16 bits: a zero byte
    // and the value for 200, or the byte 10000000 and -200 + 256 = 56 for -200.
    EXPECT_EQ(Bits([](MpegEncoder& e) { e.putAC(3, 200, 0); }), "000001" "000011" "00000000" "11001000");
    EXPECT_EQ(Bits([](MpegEncoder& e) { e.putAC(3, -200, 0); }), "000001" "000011" "10000000" "00111000");
}

TEST(MpegEncoderStream, Mpeg1HasNoExtensionsAndMpeg2CarriesTheMatrixWithEveryPicture) {
    TempDir dir;
    const std::string seq = WriteSequence(dir.Path(), "seq", 48, 32, 4);
    MessageRecorder messages;
    ASSERT_TRUE(Encode(seq, Settings(dir.File("a.m1v"), 1, 3, 3)).ok);
    const StreamScan one = ScanStream(ReadBytes(dir.File("a.m1v")));
    // 0xB5 is the start code that opens every extension; MPEG-1 has none.
    EXPECT_EQ(std::count(one.codes.begin(), one.codes.end(), 0xB5), 0);
    ASSERT_TRUE(Encode(seq, Settings(dir.File("a.m2v"), 0, 3, 3)).ok);
    const StreamScan two = ScanStream(ReadBytes(dir.File("a.m2v")));
    // Sequence and display extensions, then coding and matrix extension per picture.
    EXPECT_EQ(std::count(two.codes.begin(), two.codes.end(), 0xB5), 2 + 2 * 4);
    EXPECT_TRUE(messages.Empty()) << messages.Last();
}

// Identical input and settings must give identical bytes, so nothing of the buffer state of one
// run may reach the next.
TEST(MpegEncoderStream, SecondRunRestartsTheVbvDelay) {
    TempDir dir;
    const std::string seq = WriteSequence(dir.Path(), "seq", 32, 32, 4);
    ASSERT_TRUE(Encode(seq, Settings(dir.File("a.m1v"), 1, 3, 3)).ok);
    ASSERT_TRUE(Encode(seq, Settings(dir.File("b.m1v"), 1, 3, 3)).ok);
    const auto a = ReadBytes(dir.File("a.m1v"));
    EXPECT_EQ(a, ReadBytes(dir.File("b.m1v")));
    // The first picture waits for 7/8 of the buffer: 20 * 114688 / 8 bits at 1.15 Mbit/s.
    const StreamScan scan = ScanStream(a);
    // vbv_delay counts ticks of 90 kHz. The buffer fill is 286720 bits, and 286720 * 90000 /
    // 1150000 gives about 22438 ticks.
    const double expected = 20.0 * 114688 / 8 * 90000 / 1150000;
    EXPECT_LE(scan.vbvDelay[0], static_cast<int>(expected));
    EXPECT_GE(scan.vbvDelay[0], static_cast<int>(expected) - 100);  // less the header bits before it
}

// Any difference between the encoder's prediction loop and the decoder would build up from picture
// to picture, so whole runs of 7 pictures are compared byte for byte and without tolerance.
TEST(MpegEncoderStream, DecoderReproducesTheReconstructionForEveryCodingMode) {
    struct Case {
        const char* name;
        int mpeg1, N, M, progressive, fieldPictures, fpfd;
        int cols, rows;
    };
    // Some sizes, such as 56x40 and 50x60, are not multiples of 16. They exercise the padding to
    // whole macroblocks, which the decoder side has to crop off again.
    const Case cases[] = {
        {"mpeg1 IBB3(PBB)", 1, 12, 3, 1, 0, 0, 56, 40},       {"mpeg2 IPP", 0, 3, 1, 1, 0, 0, 48, 32},
        {"mpeg2 interlaced IBB", 0, 3, 3, 0, 0, 0, 48, 64},  {"mpeg2 interlaced I 11(P)", 0, 12, 1, 0, 0, 0, 48, 64},
        {"mpeg2 fields IBBPBB", 0, 6, 3, 0, 1, 0, 48, 64},   {"mpeg2 fields IPP", 0, 3, 1, 0, 1, 0, 50, 60},
        {"mpeg2 interlaced frame-DCT", 0, 6, 3, 0, 0, 1, 48, 64},
        // The frame-DCT flags do not apply to field pictures.
        {"mpeg2 fields, frame-DCT flags set", 0, 3, 1, 0, 1, 1, 48, 64},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string seq = WriteSequence(dir.Path(), "seq", c.cols, c.rows, 7, c.progressive);
        MpegEncoderSettings s = Settings(dir.File("o.mpg"), c.mpeg1, c.N, c.M);
        s.progressive = c.progressive;
        s.fieldPictures = c.fieldPictures;
        s.bitRate = 384000.0f;
        // One flag per picture type; a case sets all three alike.
        s.framePredFrameDct[0] = s.framePredFrameDct[1] = s.framePredFrameDct[2] = c.fpfd;
        MessageRecorder messages;
        const RunResult r = Encode(seq, s);
        ASSERT_TRUE(r.ok) << messages.Last();
        ASSERT_EQ(r.recon.size(), 7u);

        // Collects the decoded pictures in the layout of r.recon: the Y plane, then U, then V,
        // cropped from the coded size to the display size.
        struct Frames : ostrel::mpegdec::MpegFrameDisplay {
            std::vector<std::vector<uint8_t>> frames;
            // Gives DisplayFrame the picture sizes. It has to be set before decoding starts, and
            // to the same decoder that is passed to DecodeMpegFile, since the sizes are read from
            // it at each picture.
            ostrel::mpegdec::CMpegDecoder* d = nullptr;
            void DisplayFrame(const YuvPlanes& p, int, const char*, int) override {
                ostrel::mpegdec::Frame420 crop;
                ostrel::mpegdec::CropTo420(p, d->coded_width, d->coded_height, d->horizontal_size, d->vertical_size,
                                           crop);
                std::vector<uint8_t> f = crop.y;
                f.insert(f.end(), crop.u.begin(), crop.u.end());
                f.insert(f.end(), crop.v.begin(), crop.v.end());
                frames.push_back(std::move(f));
            }
        } display;
        auto decoder = std::make_unique<ostrel::mpegdec::CMpegDecoder>();
        display.d = decoder.get();
        // An assertion, because the loop after it indexes the collected pictures up to 7.
        ASSERT_EQ(ostrel::mpegdec::DecodeMpegFile(dir.File("o.mpg"), display, {}, decoder.get()), 7);
        for (int f = 0; f < 7; ++f) EXPECT_TRUE(display.frames[f] == r.recon[f]) << "frame " << f + 1;
    }
}

TEST(MpegEncoderRun, NoAfterTheFirstFrameLeavesOneFrame) {
    TempDir dir;
    const std::string seq = WriteSequence(dir.Path(), "seq", 32, 32, 6);
    // A file of the same name already exists, so the test also covers its replacement.
    ostrel::test::WriteText(dir.File("o.m1v"), "old");
    MessageRecorder messages;
    messages.QueueAnswer(Answer::No);
    // The callback asks for a stop at once, which raises the question, and the queued No ends the
    // run. A stop by the user is not a failure: ok stays true.
    const RunResult r = Encode(seq, Settings(dir.File("o.m1v"), 1, 12, 3), [] { return true; });
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Encoding interrupted by User\nContinue encoding this sequence?"});
    // The stopped run's stream takes the old file's place.
    const StreamScan scan = ScanStream(ReadBytes(dir.File("o.m1v")));
    EXPECT_EQ(scan.pictureType, std::vector<int>{1});
    EXPECT_EQ(scan.codes.back(), 0xB7);
    // The exact folder listing would also show a temporary file left behind by the run.
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"o.m1v", "seq.hdr", "seq.yuv"}));
}

TEST(MpegEncoderRun, FailuresStopWithOneMessageAndNoStream) {
    TempDir dir;
    const std::string seq = WriteSequence(dir.Path(), "seq", 32, 32, 4);
    // Each case starts from settings that work and spoils one of them in change, so the single
    // expected message can be traced to that one value.
    struct Case {
        const char* name;
        std::function<void(MpegEncoderSettings&)> change;
        const char* message;
    };
    const Case cases[] = {
        {"N 0", [](MpegEncoderSettings& s) { s.N = 0; }, "MpegEncoder - implementation error: N must be positive"},
        {"M 0", [](MpegEncoderSettings& s) { s.M = 0; }, "MpegEncoder - implementation error: M must be positive"},
        {"N not a multiple", [](MpegEncoderSettings& s) { s.N = 4; },
         "MpegEncoder - implementation error: N must be an integer multiple of M"},
        {"M 4", [](MpegEncoderSettings& s) { s.N = s.M = 4; },
         "MpegEncoder - M must be between 1 and 3 in this implementation"},
        {"rate 0", [](MpegEncoderSettings& s) { s.bitRate = 0; }, "MpegEncoder: bit_rate must be positive"},
        {"no folder", [&](MpegEncoderSettings& s) { s.outFile = "/nonexistent/o.m1v"; },
         "MpegEncoder-init: Cannot open for write: /nonexistent/o.m1v: No such file or directory"},
        {"no name", [](MpegEncoderSettings& s) { s.outFile.clear(); }, "MpegEncoder-init: Cannot open for write: "},
        {"full device", [](MpegEncoderSettings& s) { s.outFile = "/dev/full"; },
         // The system's reason in the words of the C locale, as the rest of the message.
         "MpegEncoder: Could not write mpeg file /dev/full: No space left on device"},
        // Search widths past every f_code: one message, no overflow.
        {"motion 100000", [](MpegEncoderSettings& s) { s.motionRange = 100000; },
         "find_f_code-implementation error: sx too large"},
        {"motion INT_MAX", [](MpegEncoderSettings& s) { s.motionRange = INT_MAX; },
         "find_f_code-implementation error: sx too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MpegEncoderSettings s = Settings(dir.File("o.m1v"), 1, 3, 3);
        c.change(s);
        // Clears away a stream that an earlier case might have left, so that the folder listing
        // below speaks for this case alone.
        std::remove(dir.File("o.m1v").c_str());
        MessageRecorder messages;
        const RunResult r = Encode(seq, s);
        EXPECT_FALSE(r.ok);
        // The whole list is compared, so a second message following the first would fail the test
        // as well.
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{c.message});
        EXPECT_TRUE(r.pictures.empty());
        EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"seq.hdr", "seq.yuv"}));
    }
    // A missing header: the reader's message, then nothing more.
    MessageRecorder messages;
    const RunResult r = Encode(dir.File("missing.yuv"), Settings(dir.File("o.m1v"), 1, 3, 3));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(messages.Count(), 1u);
}

// A run that fails once the stream is open leaves the output as it was and
// nothing beside it; an output that is the input is refused before it is
// opened.
TEST(MpegEncoderRun, FailedRunsLeaveTheOutputAsItWas) {
    TempDir dir;
    const std::string seq = WriteSequence(dir.Path(), "seq", 32, 32, 4);
    const std::vector<uint8_t> sequence = ReadBytes(seq), header = ReadBytes(dir.File("seq.hdr"));
    // A 4:2:0 picture has a full-size Y plane and two quarter-size chroma planes: 32 * 32 * 3 / 2
    // = 1536 bytes.
    const size_t picture = 32 * 32 * 3 / 2;
    // The file ends halfway through its third picture, 3840 of 6144 bytes, while the header copied
    // below still promises 4. Picture 3 is the first that cannot be read in full.
    ostrel::test::WriteBytes(dir.File("cut.yuv"), {sequence.begin(), sequence.begin() + 2 * picture + picture / 2});
    ostrel::test::WriteBytes(dir.File("cut.hdr"), header);
    ostrel::test::WriteBytes(dir.File("lie.yuv"), sequence);
    // Here the pictures are whole but the header counts 6 where the file has 4, so picture 5 is
    // the first one lacking.
    ostrel::test::WriteText(dir.File("lie.hdr"), ostrel::test::YuvHeaderText(32, 32, 1, 2, 6));
    ostrel::test::WriteBytes(dir.File("gone.hdr"), header);
    // A hard link is the same file under a second name. Comparing the path names would not reveal
    // that this output is the input.
    ASSERT_EQ(::link(seq.c_str(), dir.File("linked.m1v").c_str()), 0);
    ostrel::test::WriteText(dir.File("old.m1v"), "old");
    struct Case {
        const char* input;
        const char* output;
        const char* message;  // the start of the one message
    };
    const Case cases[] = {
        // Checked before the run: the first picture the file lacks.
        {"cut.yuv", "old.m1v", "Cannot read picture 3"},
        {"lie.yuv", "old.m1v", "Cannot read picture 5"},
        {"gone.yuv", "old.m1v", "Cannot open file"},
        {"seq.yuv", "seq.yuv", "MpegEncoder: output file"},
        {"seq.yuv", "seq.hdr", "MpegEncoder: output file"},
        {"seq.yuv", "linked.m1v", "MpegEncoder: output file"},
    };
    // Taken after all the files are set up; each case has to leave the folder with this same list.
    const std::vector<std::string> before = FolderEntries(dir.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " -> " + c.output);
        MessageRecorder messages;
        const RunResult r = Encode(dir.File(c.input), Settings(dir.File(c.output), 1, 3, 3));
        EXPECT_FALSE(r.ok);
        ASSERT_EQ(messages.Count(), 1u);
        // rfind with position 0 tests for a prefix, since the rest of the message may contain the
        // path in the temporary folder.
        EXPECT_EQ(messages.Last().rfind(c.message, 0), 0u) << messages.Last();
        EXPECT_EQ(FolderEntries(dir.Path()), before);
        EXPECT_EQ(ReadBytes(dir.File("old.m1v")), (std::vector<uint8_t>{'o', 'l', 'd'}));
        // The input is compared as well, because in the last three cases the output path leads to
        // the sequence or its header.
        EXPECT_EQ(ReadBytes(seq), sequence);
        EXPECT_EQ(ReadBytes(dir.File("seq.hdr")), header);
    }
}

// Each macroblock row has a slice start code of its own, and these run from 0x01 to 0xAF, which is
// 175 rows of 16 lines or 2800 lines. MPEG-1 has no extension to count further, so 2816 lines, 176
// rows, must be refused by SetParameters.
TEST(MpegEncoderChecks, Mpeg1PicturesEndAt2800Lines) {
    TempDir dir;
    for (int rows : {2800, 2816}) {
        SCOPED_TRACE(rows);
        const std::string seq = WriteSequence(dir.Path(), "tall" + std::to_string(rows), 32, rows, 1);
        MpegEncoder e;
        e.sequencePath = seq;
        MessageRecorder messages;
        EXPECT_EQ(e.SetParameters(Settings(dir.File("o.m1v"), 1, 1, 1)), rows == 2800);
        EXPECT_EQ(messages.Texts(), rows == 2800 ? std::vector<std::string>{}
                                                 : std::vector<std::string>{
                                                       "MpegEncoder: vertical_size must not exceed 2800 (MPEG-1)"});
    }
}

TEST(MpegEncoderRun, FileSizeLimitIsAWriteError) {
    TempDir dir;
    // Written before the limit is lowered, since the sequence itself has 49152 bytes, far more
    // than the limit allows.
    const std::string seq = WriteSequence(dir.Path(), "seq", 64, 64, 8);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the encoder can report.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
    // without privileges.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    MessageRecorder messages;
    MpegEncoderSettings s = Settings(dir.File("o.m2v"), 0, 3, 3);
    s.bitRate = 8e6f;
    const RunResult r = Encode(seq, s);
    // Limit and signal handling belong to the whole process, so both are restored before the
    // checks, where a failed assertion would leave the test early.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_NE(messages.Last().find("MpegEncoder: Could not write mpeg file"), std::string::npos);
}

// Checks on values the settings cannot reach, set directly.
TEST(MpegEncoderChecks, RangeAndProfileLevelTexts) {
    TempDir dir;
    const std::string seq = WriteSequence(dir.Path(), "seq", 32, 32, 2);
    // Each change is applied to an encoder that SetParameters has already accepted, so it reaches
    // the check directly and nothing recalculates or corrects it in between.
    struct Case {
        std::function<void(MpegEncoder&)> change;
        bool range;  // RangeChecks, else ProfileLevelChecks
        const char* message;
    };
    const Case cases[] = {
        {[](MpegEncoder& e) { e.horizontal_size = 20000; }, true, "MpegEncoder: horizontal_size must be between 1 and 16383"},
        {[](MpegEncoder& e) { e.horizontal_size = 33; }, true, "MpegEncoder: horizontal_size must be a even (4:2:0 / 4:2:2)"},
        {[](MpegEncoder& e) { e.vertical_size = 4096; }, true, "MpegEncoder: vertical_size must not be a multiple of 4096"},
        {[](MpegEncoder& e) { e.fieldpic = 1; e.vertical_size = 34; }, true,
         "MpegEncoder: vertical_size must be a multiple of 4 (4:2:0 field pictures)"},
        {[](MpegEncoder& e) { e.aspectratio = 5; }, true, "MpegEncoder: aspect_ratio_information must be 1, 2, 3 or 4"},
        {[](MpegEncoder& e) { e.color_primaries = 3; }, true, "MpegEncoder: color_primaries must be in range 1...2 or 4...7"},
        {[](MpegEncoder& e) { e.vbv_buffer_size = 0; }, true, "MpegEncoder: vbv_buffer_size must be in range 1..(2^18-1)"},
        {[](MpegEncoder& e) { e.mpeg1 = 1; e.motion_data[0].forw_hor_f_code = 8; }, true,
         "MpegEncoder: f_code must be le less than 8"},
        {[](MpegEncoder& e) { e.motion_data[0].sxf = 0; }, true, "MpegEncoder: search window must be positive"},
        {[](MpegEncoder& e) { e.profile = 9; }, false, "MpegEncoder: profile uses a reserved value, conformance checks skipped"},
        {[](MpegEncoder& e) { e.level = 7; }, false, "MpegEncoder: undefined Level"},
        {[](MpegEncoder& e) { e.profile = 5; }, false, "MpegEncoder: Simple Profile does not allow B pictures"},
        {[](MpegEncoder& e) { e.repeatfirst = 1; }, false, "MpegEncoder: repeat_first_first must be zero"},
        {[](MpegEncoder& e) { e.frame_rate_code = 6; }, false,
         "MpegEncoder: Picture rate greater than permitted in specified Level"},
        {[](MpegEncoder& e) { e.motion_data[1].back_vert_f_code = 6; }, false,
         "MpegEncoder: backward vertical f_code greater than permitted in specified Level"},
        {[](MpegEncoder& e) { e.bit_rate = 16e6; }, false, "MpegEncoder: Bit rate is greater than permitted in specified Level"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        MpegEncoder e;
        e.sequencePath = seq;
        {
            // Takes up what SetParameters itself may report, so that the second recorder holds the
            // messages of the tested check alone. M 3 in the settings gives the three motion_data
            // entries the cases index.
            MessageRecorder quiet;
            ASSERT_TRUE(e.SetParameters(Settings(dir.File("o.m2v"), 0, 12, 3)));
        }
        c.change(e);
        MessageRecorder messages;
        // A failed range check returns false. The profile and level checks are judged here by
        // their message alone.
        if (c.range) EXPECT_FALSE(e.RangeChecks());
        else e.ProfileLevelChecks();
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{c.message});
    }
}

// Settings that MPEG-1 cannot carry are corrected and not refused: SetParameters still succeeds,
// and each change is announced by a warning, in this order.
TEST(MpegEncoderSetup, Mpeg1AndProgressiveCorrections) {
    TempDir dir;
    const std::string seq = WriteSequence(dir.Path(), "seq", 32, 32, 2);
    MpegEncoder e;
    e.sequencePath = seq;
    MpegEncoderSettings s = Settings(dir.File("o.m1v"), 1, 3, 3);
    s.progressive = 0;
    s.fieldPictures = 1;
    MessageRecorder messages;
    ASSERT_TRUE(e.SetParameters(s));
    EXPECT_EQ(messages.Texts(), (std::vector<std::string>{"MpegEncoder: Warning: setting progressive_sequence = 1",
                                                          "MpegEncoder: Warning: setting progressive_frame = 1",
                                                          "MpegEncoder: Warning: setting field_pictures = 0"}));
    EXPECT_EQ(e.fieldpic, 0);
    EXPECT_EQ(e.topfirst, 0);
}

TEST(MpegEncoderStream, StaticPMacroblocksAreSkippedInsideARowOnly) {
    TempDir dir;
    const std::string seq = dir.File("flat.yuv");
    // Three pictures with every Y, U and V sample at 100, so the P pictures have nothing to code.
    ostrel::test::WriteBytes(seq, std::vector<uint8_t>(3 * 48 * 32 * 3 / 2, 100));
    ostrel::test::WriteText(dir.File("flat.hdr"), ostrel::test::YuvHeaderText(32, 48, 1, 2, 3));
    MpegEncoder e;
    e.sequencePath = seq;
    std::vector<std::string> reports;
    // Keeps the report text of each picture in coding order; with M 1 this is also the display
    // order, so reports[1] belongs to the first P picture.
    e.hooks.showDecodingInfo = [&](int, int, int, char, const float*, const float*, const std::string& r, float) {
        reports.push_back(r);
    };
    ASSERT_TRUE(e.SetParameters(Settings(dir.File("o.m1v"), 1, 3, 1)));
    e.LoadQuantMatrices();
    ASSERT_TRUE(e.init());
    ASSERT_TRUE(e.EncodeSequence());
    EXPECT_TRUE(e.Close());
    ASSERT_EQ(reports.size(), 3u);
    // Row ends go as forward-predicted with a zero vector, the middle is skipped.
    EXPECT_NE(reports[1].find(" #skipped MB    \t:    2 (33.3%)"), std::string::npos) << reports[1];
    // The map has one letter per macroblock and one line per row, F for forward-predicted and S
    // for skipped.
    EXPECT_NE(reports[1].find("\r\n\r\nFSF\r\nFSF\r\n"), std::string::npos) << reports[1];
}

TEST(MpegEncoderStream, ExtremeRatesStayDecodable) {
    TempDir dir;
    // Ten pictures in a group of twelve: six B pictures times the B
    // complexity of 1000 Mbit/s pass the int range.
    const std::string seq = WriteSequence(dir.Path(), "seq", 48, 32, 10);
    // At 1 bit/s the target cannot be met, as a picture's start code alone takes 32 bits. The
    // stream must still be complete, so the rate control may miss its target but must not break
    // the syntax.
    for (float rate : {1.0f, 100e6f, 1e9f}) {
        SCOPED_TRACE(rate);
        MpegEncoderSettings s = Settings(dir.File("o.m2v"), 0, 12, 3);
        s.bitRate = rate;
        MessageRecorder messages;  // the level's bit-rate limit is a warning
        const RunResult r = Encode(seq, s);
        ASSERT_TRUE(r.ok);
        struct Count : ostrel::mpegdec::MpegFrameDisplay {
            int n = 0;
            void DisplayFrame(const YuvPlanes&, int, const char*, int) override { ++n; }
        } count;
        // The return value is the number of decoded pictures, so a stream that breaks off early is
        // noticed.
        EXPECT_EQ(ostrel::mpegdec::DecodeMpegFile(dir.File("o.m2v"), count, {}), 10);
    }
}

TEST(MpegEncoderStream, PictureReportCountsAndMap) {
    TempDir dir;
    const std::string seq = WriteSequence(dir.Path(), "seq", 48, 32, 1);
    MpegEncoder e;
    e.sequencePath = seq;
    ASSERT_TRUE(e.SetParameters(Settings(dir.File("o.m1v"), 1, 1, 1)));
    e.LoadQuantMatrices();
    ASSERT_TRUE(e.init());
    ASSERT_TRUE(e.EncodeSequence());
    EXPECT_TRUE(e.Close());
    // The report of the last picture coded can still be read after Close.
    const std::string& r = e.LastReport();
    EXPECT_EQ(r.rfind(" #intra coded MB\t:    6 (100.0%)\r\n #coded blocks   \t:   36 (100.0%)\r\n", 0), 0u) << r;
    EXPECT_NE(r.find("\r\n\r\n I I I\r\n I I I\r\n"), std::string::npos) << r;
}

}  // namespace
