/*
 * Pins down the conversions between CDib pictures and matrices, and the float helpers that bring
 * values into byte range. Pictures are either filled in memory by Ramp24 or written as BMP files
 * and loaded by LoadBmp, then converted and compared value by value with a formula. A
 * MessageRecorder beside a conversion captures the message about padded rows, which is part of the
 * expected behaviour. The float tests use tables of inputs and results, with the wrap-around of
 * out-of-range values and the empty matrix among them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "imaging/Dib.h"
#include "modules/analysis/matrix/MatrixConversions.h"
#include "platform/MessageRecorder.h"
#include "tests/support/BmpFixture.h"
#include "tests/support/TestSupport.h"

using ostrel::platform::MessageRecorder;

namespace {

// Both numbers are bytes per row: those the pixels fill, and those stored after padding to a
// multiple of four. The text is compared literally, so any change of wording in the converter has
// to be repeated here.
std::string PaddedRowBox(int used, int stored) {
    return "For this image is the actual elements per line (" + std::to_string(used) +
           ") different from the stored one (" + std::to_string(stored) + ").";
}

// A 24-bit picture whose pixel (r, c) has first byte 10 r + c and other
// bytes apart, so a reader of the wrong byte shows.
void Ramp24(CDib& dib, int w, int h) {
    // A failed ASSERT leaves only this helper, not the calling test, which is also why the helper
    // returns void.
    ASSERT_TRUE(dib.Allocate24Bit(w, h));
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            // Rows are stored bottom-up: with h = 3, the top row r = 0 starts two strides into the
            // buffer. The stride is used instead of 3 * w because rows may be padded.
            uint8_t* p = dib.GetBits() + static_cast<size_t>(h - 1 - r) * dib.GetRowStride() + 3 * c;
            // Fits a byte for the small pictures used here; the largest value is 33, in the 4 x 4
            // one.
            p[0] = static_cast<uint8_t>(10 * r + c);
            p[1] = 200;
            p[2] = 100;
        }
    dib.SetValid(true);
}

void LoadBmp(CDib& dib, const ostrel::test::BmpSpec& spec, const ostrel::test::TempDir& dir) {
    const std::string path = dir.File("p.bmp");
    ostrel::test::WriteBytes(path, ostrel::test::MakeBmp(spec));
    ASSERT_GT(dib.LoadDibFile(path, true), 0);
}

}  // namespace

TEST(DibToMatrix, TwentyFourBitReadsTheFirstByteTopRowFirst) {
    struct Case { int width; bool box; };
    // Widths 3, 5 and 1 fill 9, 15 and 3 bytes of rows that store 12, 16 and 4, so the message is
    // due; width 4 fills its 12 exactly and must stay silent.
    for (const Case c : {Case{3, true}, Case{4, false}, Case{5, true}, Case{1, true}}) {
        SCOPED_TRACE(c.width);
        CDib dib;
        Ramp24(dib, c.width, 3);
        MessageRecorder recorder;
        Matrix<unsigned char> m(c.width, 3);
        DibToMatrix(m, dib);
        if (c.box) {
            const int stride = ((24 * c.width + 31) / 32) * 4;
            // One message for three rows: it is raised per conversion, not per row.
            ASSERT_EQ(recorder.Count(), 1u);
            EXPECT_EQ(recorder.Last(), PaddedRowBox(3 * c.width, stride));
        } else {
            EXPECT_TRUE(recorder.Empty());
        }
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < c.width; ++col) ASSERT_EQ(m.Get(r, col), 10 * r + col);
    }
    // The worked value: width 3 gives 9 and 12.
    CDib dib;
    // The text is spelled out here in full, so that an error in PaddedRowBox cannot hide itself.
    Ramp24(dib, 3, 1);
    MessageRecorder recorder;
    Matrix<unsigned char> m(3, 1);
    DibToMatrix(m, dib);
    EXPECT_EQ(recorder.Last(),
              "For this image is the actual elements per line (9) different from the stored one (12).");
}

TEST(DibToMatrix, TheMatrixKeepsItsSize) {
    CDib dib;
    Ramp24(dib, 4, 3);
    // One matrix smaller than the 4 x 3 picture and one larger: the first takes the top left
    // corner, so (1, 1) is 11, and the second keeps zeros where the picture has no pixel.
    Matrix<unsigned char> small(2, 2), large(6, 5);
    DibToMatrix(small, dib);
    DibToMatrix(large, dib);
    EXPECT_EQ(small.Get(1, 1), 11);
    EXPECT_EQ(large.Get(2, 3), 23);
    EXPECT_EQ(large.Get(4, 5), 0) << "beyond the picture stays zero";
    EXPECT_EQ(large.Width(), 6);
}

TEST(DibToMatrix, PalettePicturesAreReadThroughTheirTablesGrey) {
    // Rows of a 1-, 4- or 8-bit picture are narrower than 3 bytes a pixel:
    // reading them as 24-bit would run past the pixel area.
    struct Case { int bits, width, height; int used, stored; };
    // Used bytes round up to whole bytes: 9 pixels of 4 bits are 36 bits, so 5 bytes in a row of
    // 8, and 9 pixels of 1 bit need 2 in a row of 4. The last case has no padding and expects no
    // message.
    const Case cases[] = {{8, 5, 3, 5, 8}, {4, 9, 4, 5, 8}, {1, 9, 4, 2, 4}, {8, 4, 2, 4, 4}};
    ostrel::test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        ostrel::test::BmpSpec spec;
        spec.bitCount = c.bits;
        spec.width = c.width;
        spec.height = c.height;
        const int entries = 1 << c.bits;
        // The palette runs backwards, from white at index 0 to black at the last, so a conversion
        // that returned the raw index would fail. At 4 bits, index 1 is 255 - 17 = 238. The factor
        // 0x010101 puts the same value in all three colour bytes.
        for (int i = 0; i < entries; ++i)
            spec.palette.push_back(static_cast<uint32_t>((255 - i * 255 / (entries - 1)) * 0x010101u));
        // 7 is odd and so shares no factor with the table size; the indices step through the whole
        // table before repeating, and neighbouring pixels always differ.
        for (int i = 0; i < c.width * c.height; ++i) spec.pixels.push_back(static_cast<uint32_t>((i * 7) % entries));
        CDib dib;
        LoadBmp(dib, spec, dir);
        ASSERT_EQ(dib.GetBitCount(), c.bits);
        MessageRecorder recorder;
        Matrix<unsigned char> m(c.width, c.height);
        DibToMatrix(m, dib);
        if (c.used != c.stored) {
            ASSERT_EQ(recorder.Count(), 1u);
            EXPECT_EQ(recorder.Last(), PaddedRowBox(c.used, c.stored));
        } else {
            EXPECT_TRUE(recorder.Empty());
        }
        for (int i = 0; i < c.width * c.height; ++i) {
            const int index = (i * 7) % entries;
            ASSERT_EQ(m.GetAt(i), 255 - index * 255 / (entries - 1)) << i;
        }
    }
}

// The ramp beforehand holds values up to 33 and the constants 200 and 100, so a pixel left
// unwritten could not pass for 253 or for the grey expected there.
TEST(MatrixToDib, WritesGreyAndFillsWhatTheMatrixDoesNotCoverWith253) {
    CDib dib;
    Ramp24(dib, 4, 4);
    Matrix<unsigned char> m(2, 2);
    m.Set(0, 0, 1);
    m.Set(0, 1, 2);
    m.Set(1, 0, 3);
    m.Set(1, 1, 4);
    MatrixToDib(dib, m);
    ASSERT_EQ(dib.GetWidth(), 4);
    ASSERT_EQ(dib.GetHeight(), 4);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const int expected = r < 2 && c < 2 ? 1 + 2 * r + c : 253;
            const BgrPixel p = dib.GetPixelColor(r, c);
            EXPECT_EQ(p.blue, expected);
            EXPECT_EQ(p.green, expected);
            EXPECT_EQ(p.red, expected);
        }
    // A larger matrix is cut to the picture.
    Matrix<unsigned char> big(9, 9);
    // (3, 3) is the last pixel of the 4 x 4 picture, so it shows that copying reaches the corner
    // without enlarging the picture.
    big.Set(3, 3, 77);
    MatrixToDib(dib, big);
    EXPECT_EQ(dib.GetPixelColor(3, 3).red, 77);
    EXPECT_EQ(dib.GetWidth(), 4);
}

TEST(MatrixToDib, APalettePictureBecomesTwentyFourBitGreyOfItsSize) {
    ostrel::test::TempDir dir;
    for (int bits : {1, 4, 8}) {
        SCOPED_TRACE(bits);
        ostrel::test::BmpSpec spec;
        spec.bitCount = bits;
        spec.width = 9;
        spec.height = 4;
        CDib dib;
        LoadBmp(dib, spec, dir);
        dib.title = "kept";
        Matrix<unsigned char> m(9, 4);
        // The largest value is 35 * 7 = 245, so the cast loses nothing and all 36 values are
        // distinct.
        for (int i = 0; i < 36; ++i) m.SetAt(i, static_cast<unsigned char>(i * 7));
        MatrixToDib(dib, m);
        ASSERT_EQ(dib.GetBitCount(), 24);
        EXPECT_EQ(dib.GetWidth(), 9);
        EXPECT_EQ(dib.GetHeight(), 4);
        EXPECT_EQ(dib.GetPalette(), nullptr);
        EXPECT_EQ(dib.title, "kept");
        // Nine pixels take 27 bytes, padded to 28, in each of four rows: 112 bytes.
        EXPECT_EQ(dib.GetBitsSize(), 4u * 28u);
        Matrix<unsigned char> back(9, 4);
        // Rows of 27 used and 28 stored bytes raise the padding message; the recorder is there to
        // take it, and its content is not checked here.
        MessageRecorder recorder;
        DibToMatrix(back, dib);
        for (int i = 0; i < 36; ++i) ASSERT_EQ(back.GetAt(i), m.GetAt(i));
    }
}

TEST(ByteFloat, ByteToFloatIsExact) {
    Matrix<unsigned char> b(256, 1);
    for (int i = 0; i < 256; ++i) b.SetAt(i, static_cast<unsigned char>(i));
    const Matrix<float> f = ByteToFloatMatrix(b);
    ASSERT_EQ(f.Width(), 256);
    ASSERT_EQ(f.Height(), 1);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(f.GetAt(i), static_cast<float>(i));
    // The way back must restore all 256 values, which also shows that whole floats are not shifted
    // by the truncation.
    const Matrix<unsigned char> back = FloatToByteMatrix(f);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(back.GetAt(i), i);
}

TEST(ByteFloat, FloatToByteTruncatesAndKeepsTheLowByte) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case { float value; int expected; };
    // The fraction is cut towards zero, then the low eight bits are kept: 256.7 becomes 256 and so
    // 0, -1.5 becomes -1 and so 255, -7 gives 249. Values such as 3.0e9 lie beyond a 32-bit
    // integer, so the conversion has to go through a wider one to give a defined result.
    const Case cases[] = {
        {255.9f, 255}, {256.0f, 0}, {-0.5f, 0}, {-1.0f, 255}, {256.7f, 0}, {-1.5f, 255}, {249.0f, 249},
        {-7.0f, 249}, {511.0f, 255}, {2147483648.0f, 0}, {4294967296.0f + 1024.0f, 0},
        {3.0e9f, static_cast<int>(3000000000LL & 0xFF)},
        {-3.0e9f, static_cast<int>(static_cast<uint64_t>(-3000000000LL) & 0xFF)},
        // No 64-bit integer holds these: 0, not an undefined conversion.
        {std::numeric_limits<float>::quiet_NaN(), 0}, {inf, 0}, {-inf, 0}, {1e30f, 0}, {-1e30f, 0},
        {9223372036854775808.0f, 0}, {-9223372036854775808.0f, 0},
    };
    Matrix<float> f(static_cast<int>(std::size(cases)), 1);
    for (size_t i = 0; i < std::size(cases); ++i) f.SetAt(static_cast<long long>(i), cases[i].value);
    const Matrix<unsigned char> b = FloatToByteMatrix(f);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(b.GetAt(static_cast<long long>(i)), cases[i].expected) << cases[i].value;
}

TEST(FindMinMax, ComparesWithMaxOnlyWhatDidNotLowerMin) {
    Matrix<float> m(4, 1);
    // 3 and -1 lower the minimum while 9 can only raise the maximum, so both branches are taken.
    for (int i = 0; i < 4; ++i) m.SetAt(i, std::vector<float>{5, 3, 9, -1}[i]);
    float lo = 0, hi = 0;
    ASSERT_TRUE(FindMinMax(m, lo, hi));
    EXPECT_EQ(lo, -1);
    EXPECT_EQ(hi, 9);

    Matrix<float> empty;
    // Marker values: on an empty matrix the function returns false and must leave both outputs as
    // they were.
    lo = 42, hi = 43;
    EXPECT_FALSE(FindMinMax(empty, lo, hi));
    EXPECT_EQ(lo, 42);
    EXPECT_EQ(hi, 43);
}

TEST(NormalizeTo255, FoldsOnlyTheOutOfRangeValues) {
    struct Case { std::vector<float> in, out; std::vector<int> bytes; };
    // Values already inside 0..255 stay as they are even when others are folded: 100 and 200
    // survive beside -50, so the range is not stretched. The flat -7 picture is left alone
    // although it is out of range, and its bytes then wrap to 249.
    const Case cases[] = {
        {{-50, 0, 100, 200}, {0, 0, 100, 200}, {0, 0, 100, 200}},
        {{10, 300}, {10, 255}, {10, 255}},
        {{-7, -7, -7}, {-7, -7, -7}, {249, 249, 249}},
        {{1, 254}, {1, 254}, {1, 254}},
        {{0, 128, 255}, {0, 128, 255}, {0, 128, 255}},
        {{-1, 100, 256}, {0, 100, 255}, {0, 100, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.front() << ".." << c.in.back());
        Matrix<float> m(static_cast<int>(c.in.size()), 1);
        for (size_t i = 0; i < c.in.size(); ++i) m.SetAt(static_cast<long long>(i), c.in[i]);
        NormalizeTo255(m);
        const Matrix<unsigned char> b = FloatToByteMatrix(m);
        for (size_t i = 0; i < c.in.size(); ++i) {
            EXPECT_NEAR(m.GetAt(static_cast<long long>(i)), c.out[i], 1e-4) << i;
            // Stricter than the tolerance above: a result of 254.9999 would pass there but
            // truncate to 254 here, so the upper end has to reach 255 exactly.
            EXPECT_EQ(b.GetAt(static_cast<long long>(i)), c.bytes[i]) << i;
        }
    }
    Matrix<float> empty;
    NormalizeTo255(empty);  // nothing to fold, nothing read
}
