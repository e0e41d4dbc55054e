/*
 * Checks the conversions between CDib pictures and the float grey image of CImageHolder, in both
 * directions. Bitmaps are built in memory, written to a temporary directory and loaded from there,
 * so the expected floats follow from the listed pixels. Float planes are read row by row from the
 * top line, with no padding between rows. The later tests cover when the holder's memory is reused
 * and how a picture is placed inside a wider image.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "imaging/Dib.h"
#include "imaging/ImageHolder.h"
#include "platform/MessageRecorder.h"
#include "tests/support/BmpFixture.h"
#include "tests/support/TestSupport.h"

using namespace ostrel::test;
using ostrel::platform::MessageRecorder;

TEST(ImageHolder, GreyValuesOfEveryDepthUseTheHolderWeights) {
    TempDir dir;
    struct Case { int bitCount; std::vector<uint32_t> pixels; };
    // Pure blue, pure red, black, white; palette pictures index a table of the same colours.
    const std::vector<uint32_t> palette = {0x0000FF, 0xFF0000, 0x000000, 0xFFFFFF};
    const Case cases[] = {
        {1, {1, 0, 1, 1, 0, 1, 1, 0}},
        {4, {0, 1, 2, 3, 3, 2, 1, 0}},
        {8, {0, 1, 2, 3, 3, 2, 1, 0}},
        {24, {0x0000FF, 0xFF0000, 0x000000, 0xFFFFFF, 0xFFFFFF, 0x000000, 0xFF0000, 0x0000FF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bitCount);
        BmpSpec spec;
        spec.bitCount = c.bitCount;
        spec.palette = palette;
        spec.pixels = c.pixels;
        WriteBytes(dir.File("in.bmp"), MakeBmp(spec));
        CDib dib;
        ASSERT_GT(dib.LoadDibFile(dir.File("in.bmp"), false), 0);
        CImageHolder holder;
        holder.DibToLumImage(&dib);
        ASSERT_NE(holder.image, nullptr);
        EXPECT_EQ(holder.image->nrow, 2);
        EXPECT_EQ(holder.image->ncol, 4);
        const float* g = holder.image->FloatPlane();
        for (int i = 0; i < 8; ++i) {
            // A 24-bit pixel is the colour itself, 0xRRGGBB, while at lower depths it is an index
            // into the palette. The 1-bit case therefore reaches only the blue and red entries.
            const uint32_t colour = c.bitCount == 24 ? c.pixels[i] : palette[c.pixels[i]];
            // Blue gives 0.1133 * 255 = 28.8915 and red 0.3008 * 255 = 76.704.
            const float expected = colour == 0x0000FF ? 28.8915f : colour == 0xFF0000 ? 76.704f
                                 : colour == 0xFFFFFF ? static_cast<float>(0.3008 * 255 + 0.5859 * 255 + 0.1133 * 255)
                                                      : 0.0f;
            EXPECT_NEAR(g[i], expected, 1e-4) << i;  // row 0 is the top line
        }
    }
}

TEST(ImageHolder, FloatsBecomeClampedTruncatedGreyBytes) {
    CImageHolder holder;
    holder.AllocImage(2, 5);
    // Negative values and NaN must become 0, values above 255 become 255, and fractions are cut
    // off, not rounded: 254.9 gives 254.
    const float values[10] = {-0.5f, 254.9f, 300.0f, 12.7f, std::numeric_limits<float>::quiet_NaN(),
                              0.0f,  255.0f, 1.0f,   -1e9f, 128.5f};
    std::copy(values, values + 10, holder.image->FloatPlane());
    CDib dib;
    dib.title = "kept";
    holder.LumImageToDib(&dib);
    EXPECT_TRUE(dib.IsValid());
    // Five pixels of 3 bytes take 15 bytes, padded to a multiple of 4, so two rows need 32.
    EXPECT_EQ(dib.GetRowStride(), 16u);
    EXPECT_EQ(dib.GetBitsSize(), 32u);
    EXPECT_EQ(dib.GetInfoHeader()->biSizeImage, 32u);
    EXPECT_EQ(dib.title, "kept");
    const uint8_t expected[10] = {0, 254, 255, 12, 0, 0, 255, 1, 0, 128};
    for (int i = 0; i < 10; ++i) {
        const BgrPixel p = dib.GetPixelColor(i / 5, i % 5);
        EXPECT_EQ(p.blue, expected[i]) << i;
        EXPECT_EQ(p.green, expected[i]);
        EXPECT_EQ(p.red, expected[i]);
    }
    // And back: the same bytes as floats.
    CImageHolder back;
    back.DibToLumImage(&dib);
    // The weights add up to 1, so a grey of 254 returns as 254; the fraction of 254.9 is lost for
    // good.
    EXPECT_NEAR(back.image->FloatPlane()[1], 254.0f * (0.3008f + 0.5859f + 0.1133f), 1e-3);
}

TEST(ImageHolder, AllocationKeepsALargeEnoughRecord) {
    CImageHolder holder;
    holder.AllocImage(20, 20);
    void* plane = holder.image->plane[0];
    holder.AllocImage(10, 10);
    // 100 pixels fit in the room for 400, so the plane stays put and only the dimensions change.
    EXPECT_EQ(holder.image->plane[0], plane);
    EXPECT_EQ(holder.image->nrow, 10);
    EXPECT_EQ(holder.image->ncol, 10);
    holder.AllocImage(30, 30);
    EXPECT_EQ(holder.image->nrow, 30);
}

TEST(ImageHolder, SubImageSitsInsideAConstantBorder) {
    TempDir dir;
    BmpSpec spec;
    spec.width = 3;
    spec.height = 2;
    spec.pixels = {0xFFFFFF, 0, 0xFFFFFF, 0, 0xFFFFFF, 0};
    WriteBytes(dir.File("in.bmp"), MakeBmp(spec));
    CDib dib;
    ASSERT_GT(dib.LoadDibFile(dir.File("in.bmp"), true), 0);
    CImageHolder holder;
    {
        MessageRecorder recorder;
        // The holder has no image yet: this call reports that instead of allocating one, unlike
        // DibToLumImage.
        holder.DibToSubLumImage(&dib, 2);
        EXPECT_EQ(recorder.Last(), "DibToSubLumImage -- Implementation error: Image memory not allocated");
    }
    // The border of 2 lies on both sides, giving 6 rows and 7 columns.
    holder.AllocImage(2 + 4, 3 + 4);
    holder.DibToSubLumImage(&dib, 2);
    const float* p = holder.image->FloatPlane();
    const float white = static_cast<float>(0.3008 * 255 + 0.5859 * 255 + 0.1133 * 255);
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 7; ++c) {
            const bool inside = r >= 2 && r < 4 && c >= 2 && c < 5;
            // Row 3, column 3 is source pixel 1 * 3 + 1 = 4, which is even and so white; the
            // border holds 127.
            const float expected = !inside ? 127.0f : ((r - 2) * 3 + (c - 2)) % 2 == 0 ? white : 0.0f;
            EXPECT_NEAR(p[r * 7 + c], expected, 1e-3) << r << "," << c;
        }
    }
}
