// Subband pictures (mosaic with borders, block scatter) and the log power
// of a spectrum.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "imaging/ImageHolder.h"
#include "modules/still/sbc/DispSubb.h"
#include "platform/MessageRecorder.h"

namespace {

using ostrel::platform::MessageRecorder;

// A float record of rows x cols tiled by four equal quadrant subbands.
Subb* FourQuadrants(int rows, int cols) {
    Subb* s = nullptr;
    EXPECT_EQ(AllocSubb(&s, rows, cols, FLOAT, 1), 0);
    s->nSubb[0] = 4;
    for (int k = 0; k < 4; ++k) {
        s->subbRows[0][k] = rows / 2;
        s->subbCols[0][k] = cols / 2;
        s->subbOffsets[0][k] = (k / 2) * (rows / 2) * cols + (k % 2) * (cols / 2);
    }
    return s;
}

std::vector<float> Picture(const CImageHolder& holder) {
    const float* p = holder.image->FloatPlane();
    return std::vector<float>(p, p + holder.image->nrow * holder.image->ncol);
}

TEST(DispSubb, ZeroSubbandShowsMidGrey) {
    Subb* s = nullptr;
    ASSERT_EQ(AllocSubb(&s, 4, 4, FLOAT, 1), 0);
    CImageHolder holder;
    ASSERT_EQ(DispSubb(&holder, s, 2), 0);
    EXPECT_EQ(Picture(holder), std::vector<float>(16, 127.0f));
    ASSERT_EQ(DispSubb(&holder, s, 0), 0);  // the border of the one subband is black
    const auto mosaic = Picture(holder);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(mosaic[i], (i / 4 == 3 || i % 4 == 3) ? 0.0f : 127.0f) << i;
    FreeSubb(s);
}

TEST(DispSubb, EqualSubbandsShowBlackBordersAndOwnScaling) {
    Subb* s = FourQuadrants(6, 6);
    // Each subband holds i * 3 + j - 4 (largest magnitude 4, scale 127.5 / 4),
    // the bottom-right quadrant ten times that (the same picture).
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                s->FloatPlane()[s->subbOffsets[0][k] + i * 6 + j] = (k == 3 ? 10.0f : 1.0f) * (i * 3 + j - 4);
    CImageHolder holder;
    ASSERT_EQ(DispSubb(&holder, s, 0), 0);
    const std::vector<float> quadrant = {0, 31, 0, 95, 127, 0, 0, 0, 0};  // truncated (v * 31.875 + 127.5)
    const auto picture = Picture(holder);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c) EXPECT_EQ(picture[r * 6 + c], quadrant[(r % 3) * 3 + c % 3]) << r << " " << c;
    FreeSubb(s);
}

TEST(DispSubb, BlockScatterAndUncoveredPositions) {
    Subb* s = FourQuadrants(4, 4);
    // Subband k is constant: 0, 1, -1 and 0.5 show 127, 255, 0 and 255.
    const float values[4] = {0, 1, -1, 0.5f};
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) s->FloatPlane()[s->subbOffsets[0][k] + i * 4 + j] = values[k];
    CImageHolder holder;
    holder.AllocImage(8, 8);
    std::fill(holder.image->FloatPlane(), holder.image->FloatPlane() + 64, 99.0f);
    ASSERT_EQ(DispSubb(&holder, s, 2), 0);
    // Every 2 x 2 block holds one sample of each subband at (a, b).
    const std::vector<float> blocks = {127, 255, 127, 255, 0, 255, 0, 255, 127, 255, 127, 255, 0, 255, 0, 255};
    EXPECT_EQ(Picture(holder), blocks);
    // Factor 3 covers rows and columns 0..2 only; the rest is black, not the
    // holder's earlier contents.
    ASSERT_EQ(DispSubb(&holder, s, 3), 0);
    const auto picture = Picture(holder);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(picture[3 * 4 + i], 0.0f);
        EXPECT_EQ(picture[i * 4 + 3], 0.0f);
    }
    FreeSubb(s);
}

TEST(DispSubb, RecordWithoutPlane) {
    MessageRecorder messages;
    Subb* s = nullptr;
    ASSERT_EQ(AllocSubb(&s, 0, 0, FLOAT, 1), 0);
    CImageHolder holder;
    EXPECT_EQ(DispSubb(&holder, s, 0), 1);
    EXPECT_EQ(DispSubb(&holder, nullptr, 0), 1);
    EXPECT_EQ(messages.Texts(), (std::vector<std::string>{"DispSubb-Data pointer is NULL", "DispSubb-Data pointer is NULL"}));
    FreeSubb(s);
}

TEST(LogSpectrum, ZeroAndKnownPower) {
    Spectrum* spectrum = nullptr;
    ASSERT_EQ(AllocSpectrum(&spectrum, 2, 3), 0);
    std::fill(spectrum->re, spectrum->re + 6, 0.0f);
    std::fill(spectrum->im, spectrum->im + 6, 0.0f);
    spectrum->re[4] = 3;
    spectrum->im[4] = 4;
    CImageHolder holder;
    ASSERT_EQ(LogSpectrum(&holder, spectrum), 0);
    EXPECT_EQ(holder.image->nrow, 2);
    EXPECT_EQ(holder.image->ncol, 3);
    const auto picture = Picture(holder);
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(picture[i], i == 4 ? static_cast<float>(29 * std::log10(25.0) - 100) : -970.0f);
    FreeVF(spectrum);
}

}  // namespace
