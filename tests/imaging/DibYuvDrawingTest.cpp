// Drawing on YUV-marked and RGB pictures: exact pixel values, the clipping
// rules, the line head, and 8-bit pictures left alone.
#include <gtest/gtest.h>

#include <climits>

#include <cstring>
#include <vector>

#include "imaging/Dib.h"
#include "imaging/DibYuvDrawing.h"
#include "imaging/YuvPlanes.h"

namespace {

constexpr int kRed = DibRgb(255, 0, 0);

// A 24-bit picture holding YUV (y, u, v) everywhere.
void MakeYuv(CDib& d, int w, int h, uint8_t y, uint8_t u, uint8_t v) {
    ASSERT_TRUE(d.Allocate24Bit(w, h));
    d.SetValid(true);
    std::vector<uint8_t> Y(size_t(w) * h, y), U(size_t(w / 2) * (h / 2), u), V(U.size(), v);
    StoreH264Frame(&d, Y.data(), U.data(), V.data(), false);
}

BgrPixel At(const CDib& d, int x, int y) { return d.GetPixelColor(y, x); }

// Pixels that differ between two pictures of the same size.
int Changed(const CDib& a, const CDib& b) {
    int n = 0;
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x) {
            const BgrPixel p = At(a, x, y), q = At(b, x, y);
            n += p.blue != q.blue || p.green != q.green || p.red != q.red;
        }
    return n;
}

}  // namespace

TEST(DibYuvDrawing, RedOnYuvTintsAndKeepsBrightness) {
    CDib d;
    MakeYuv(d, 176, 144, 100, 128, 128);
    EXPECT_EQ(d.GetInfoHeader()->biCompression, kDibCompressionYuv);
    EXPECT_EQ(DrawDibHLine(&d, 10, 0, 5, kRed), 5);
    const BgrPixel p = At(d, 2, 10);  // stored as Y, U, V
    EXPECT_EQ(p.blue, 100);
    EXPECT_EQ(p.green, 85);
    EXPECT_EQ(p.red, 255);
    ConvertDibYuvToRgb(&d);
    EXPECT_EQ(d.GetInfoHeader()->biCompression, kDibCompressionRgb);
    const BgrPixel rgb = At(d, 2, 10), expect = YuvToBgr(100, 85, 255);
    EXPECT_EQ(rgb.red, expect.red);
    EXPECT_EQ(rgb.green, expect.green);
    EXPECT_EQ(rgb.blue, expect.blue);
    EXPECT_GT(rgb.red, rgb.green);
    // Brightness (the luma weights of the colour rule) stays near 100; red
    // clamps at 255, which costs a few steps.
    EXPECT_NEAR((77 * rgb.red + 150 * rgb.green + 29 * rgb.blue) >> 8, 100, 6);
    const BgrPixel grey = At(d, 2, 11);
    EXPECT_EQ(grey.red, 100);
    EXPECT_EQ(grey.green, 100);
}

TEST(DibYuvDrawing, StoreAndConvertSetTheFieldOnce) {
    CDib d;
    MakeYuv(d, 176, 144, 50, 90, 200);
    EXPECT_EQ(d.GetInfoHeader()->biCompression, 100u);
    ConvertDibYuvToRgb(&d);
    EXPECT_EQ(d.GetInfoHeader()->biCompression, 0u);
    CDib once;
    once.Copy(d);
    ConvertDibYuvToRgb(&d);  // an RGB picture is left as it is
    EXPECT_EQ(Changed(once, d), 0);
    // Storing with conversion equals storing as YUV and converting.
    CDib direct;
    ASSERT_TRUE(direct.Allocate24Bit(176, 144));
    std::vector<uint8_t> Y(176 * 144, 50), U(88 * 72, 90), V(88 * 72, 200);
    StoreH264Frame(&direct, Y.data(), U.data(), V.data(), true);
    EXPECT_EQ(direct.GetInfoHeader()->biCompression, 0u);
    EXPECT_EQ(Changed(direct, d), 0);
}

// Planes larger than the picture: it takes their top-left corner, each row
// from its own plane row; smaller planes leave the picture as it was.
TEST(DibYuvDrawing, APictureSmallerThanThePlanesTakesTheirCorner) {
    constexpr int kW = 10, kH = 6;
    std::vector<uint8_t> Y(kW * kH), U(5 * 3), V(5 * 3);
    for (size_t i = 0; i < Y.size(); ++i) Y[i] = uint8_t(i);
    for (size_t i = 0; i < U.size(); ++i) U[i] = uint8_t(100 + i), V[i] = uint8_t(200 + i);
    CDib d;
    ASSERT_TRUE(d.Allocate24Bit(4, 4));
    ASSERT_TRUE(StoreH264Frame(&d, Y.data(), U.data(), V.data(), kW, kH, false));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const BgrPixel p = At(d, x, y);
            EXPECT_EQ(p.blue, Y[size_t(y) * kW + x]) << x << "," << y;
            EXPECT_EQ(p.green, U[size_t(y / 2) * 5 + x / 2]) << x << "," << y;
            EXPECT_EQ(p.red, V[size_t(y / 2) * 5 + x / 2]) << x << "," << y;
        }
    CDib before;
    before.Copy(d);
    EXPECT_FALSE(StoreH264Frame(&d, Y.data(), U.data(), V.data(), 3, kH, false));
    EXPECT_FALSE(StoreH264Frame(&d, Y.data(), U.data(), V.data(), kW, 3, false));
    EXPECT_EQ(Changed(before, d), 0);
}

TEST(DibYuvDrawing, ClippingOfLinesAndRectangles) {
    CDib d;
    MakeYuv(d, 32, 16, 0, 128, 128);
    ConvertDibYuvToRgb(&d);
    struct Case {
        const char* what;
        int drawn;
        int expected;
    };
    const Case cases[] = {
        {"h line of 10 at width - 5", DrawDibHLine(&d, 3, 32 - 5, 10, kRed), 4},
        {"h line from x -3, length 5", DrawDibHLine(&d, 4, -3, 5, kRed), 2},
        {"h line above the picture", DrawDibHLine(&d, -1, 0, 5, kRed), 0},
        {"h line at the width", DrawDibHLine(&d, 5, 32, 5, kRed), 0},
        {"v line past the bottom", DrawDibVLine(&d, 3, 12, 10, kRed), 4},
        {"v line from the top row starts at row 1", DrawDibVLine(&d, 4, 0, 5, kRed), 4},
        {"v line left of the picture", DrawDibVLine(&d, -1, 2, 5, kRed), 0},
        {"rectangle 3 x 4", FillDibRect(&d, 6, 10, 8, 13, kRed), 12},
        {"rectangle upside down", FillDibRect(&d, 8, 10, 6, 13, kRed), 0},
        {"pixel inside", SetDibPixel(&d, 31, 15, kRed), 1},
        {"pixel outside", SetDibPixel(&d, 32, 15, kRed), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.drawn, c.expected) << c.what;
    EXPECT_EQ(At(d, 30, 3).red, 255);
    EXPECT_EQ(At(d, 31, 3).red, 0);  // stops one pixel before the right edge
    EXPECT_EQ(At(d, 4, 0).red, 0);
    EXPECT_EQ(At(d, 4, 1).red, 255);
}

// A codec's records may carry any vector: a huge one paints what lies in
// the picture, as a walk of every step would, without overflowing or
// walking billions of steps outside.
TEST(DibYuvDrawing, HugeVectorsPaintOnlyWhatLiesInThePicture) {
    CDib blank;
    MakeYuv(blank, 16, 16, 0, 128, 128);
    ConvertDibYuvToRgb(&blank);
    struct Case { int x, y, dx, dy; };
    const Case cases[] = {{8, 4, 0, 2000000000}, {8, 4, 0, INT_MIN}, {8, 4, INT_MIN, INT_MIN + 1},
                          {8, 4, INT_MAX, 3}, {-100000, 4, INT_MAX, 0}, {8, 4, 7, -2147483647}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        CDib d;
        d.Copy(blank);
        const int written = DrawDibLine(&d, c.x, c.y, c.dx, c.dy, kRed);
        EXPECT_EQ(written, Changed(blank, d));
        EXPECT_LE(written, 16 * 16);
    }
    // Straight down from (8, 4): rows 4..15 of column 8.
    CDib d;
    d.Copy(blank);
    EXPECT_EQ(DrawDibLine(&d, 8, 4, 0, 2000000000, kRed), 12);
    EXPECT_EQ(At(d, 8, 15).red, 255);
}

TEST(DibYuvDrawing, LineHeadAndShortLines) {
    CDib d;
    MakeYuv(d, 16, 16, 0, 128, 128);
    ConvertDibYuvToRgb(&d);
    CDib blank;
    blank.Copy(d);
    EXPECT_EQ(DrawDibLine(&d, 8, 4, 0, 4, kRed), 6);
    EXPECT_EQ(Changed(blank, d), 6);
    // The head sits beside the third pixel (8, 6).
    EXPECT_EQ(At(d, 7, 6).red, 255);
    EXPECT_EQ(At(d, 9, 6).red, 255);
    EXPECT_EQ(At(d, 8, 8).red, 0);  // the end point itself is not drawn

    CDib e;
    e.Copy(blank);
    EXPECT_EQ(DrawDibLine(&e, 3, 3, 1, 1, kRed), 1);
    EXPECT_EQ(At(e, 3, 3).red, 255);
    EXPECT_EQ(DrawDibLine(&e, 3, 3, 0, 0, kRed), 0);
    // A flat line of 5 to the left: 5 pixels and 2 of head above and below.
    CDib f;
    f.Copy(blank);
    EXPECT_EQ(DrawDibLine(&f, 10, 8, -5, 0, kRed), 7);
    EXPECT_EQ(At(f, 7, 7).red, 255);
    EXPECT_EQ(At(f, 7, 9).red, 255);
}

TEST(DibYuvDrawing, CopyNeedsEqualSizesAndEightBitPicturesAreUntouched) {
    CDib a, b, small;
    MakeYuv(a, 16, 16, 10, 20, 30);
    MakeYuv(b, 16, 16, 0, 128, 128);
    ConvertDibYuvToRgb(&b);
    CopyDibBits(&b, &a);
    EXPECT_EQ(b.GetInfoHeader()->biCompression, 100u);
    EXPECT_EQ(At(b, 5, 5).blue, 10);
    MakeYuv(small, 8, 8, 0, 128, 128);
    CopyDibBits(&small, &a);
    EXPECT_EQ(At(small, 1, 1).blue, 0);

    // An 8-bit picture made by hand: header and a grey palette.
    CDib grey;
    ASSERT_TRUE(grey.Allocate24Bit(16, 16));
    std::memset(grey.GetBits(), 7, grey.GetBitsSize());
    grey.GetInfoHeader()->biBitCount = 8;
    std::vector<uint8_t> before(grey.GetStorage(), grey.GetStorage() + grey.GetStorageSize());
    std::vector<uint8_t> planes(256, 200);
    StoreH264Frame(&grey, planes.data(), planes.data(), planes.data(), true);
    ConvertDibYuvToRgb(&grey);
    EXPECT_EQ(DrawDibHLine(&grey, 1, 1, 5, kRed), 0);
    EXPECT_EQ(DrawDibVLine(&grey, 1, 1, 5, kRed), 0);
    EXPECT_EQ(FillDibRect(&grey, 1, 1, 5, 5, kRed), 0);
    EXPECT_EQ(SetDibPixel(&grey, 1, 1, kRed), 0);
    EXPECT_EQ(DrawDibLine(&grey, 1, 1, 5, 5, kRed), 0);
    CopyDibBits(&grey, &a);
    EXPECT_EQ(std::vector<uint8_t>(grey.GetStorage(), grey.GetStorage() + grey.GetStorageSize()), before);
}
