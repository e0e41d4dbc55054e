#pragma once
// Pictures for the watermark tests: textured byte matrices made here, grey
// 24-bit CDibs from them, and Gaussian noise from OstrelVek.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "imaging/Dib.h"
#include "modules/analysis/matrix/MatrixConversions.h"
#include "modules/analysis/watermark/WatermarkTechnique.h"
#include "primitives/OstrelVek.h"

namespace watermark_test {

// Smooth shading with fine texture, inside 20..235 so that marks need no fold.
inline ByteMatrix Textured(int width, int height, unsigned seed = 7) {
    ByteMatrix m(width, height);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> grain(-12, 12);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            const double shade = 128 + 60 * std::sin(r * 0.21) * std::cos(c * 0.17) + 20 * std::sin((r + c) * 0.9);
            m.Set(r, c, static_cast<unsigned char>(std::clamp(shade + grain(random), 20.0, 235.0)));
        }
    return m;
}

// Pseudo-random bytes over the whole range.
inline ByteMatrix RandomBytes(int width, int height, unsigned seed) {
    ByteMatrix m(width, height);
    std::mt19937 random(seed);
    for (int i = 0; i < width * height; ++i) m.SetAt(i, static_cast<unsigned char>(random() & 0xFF));
    return m;
}

inline void ToDib(const ByteMatrix& m, CDib* dib, const std::string& name = "pic") {
    ASSERT_TRUE(dib->Allocate24Bit(m.Width(), m.Height()));
    dib->SetValid(true);
    MatrixToDib(*dib, m);
    dib->name = name;
    dib->title = name;
}

inline ByteMatrix FromDib(const CDib& dib) {
    ByteMatrix m(dib.GetWidth(), dib.GetHeight());
    DibToMatrix(m, dib);
    return m;
}

// Gaussian noise of the given deviation through the library, rounded and
// clamped back to bytes.
inline ByteMatrix WithGaussNoise(const ByteMatrix& m, float deviation, uint32_t seed = 7437438) {
    std::vector<float> samples(static_cast<size_t>(m.Width()) * m.Height());
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = m.GetAt(static_cast<int>(i));
    EXPECT_EQ(vekiAddRandGauss_Direct_32f_C1IR(samples.data(), 4 * m.Width(), {m.Width(), m.Height()}, 0.0f, deviation,
                                               &seed),
              vekOk);
    ByteMatrix noisy(m.Width(), m.Height());
    for (size_t i = 0; i < samples.size(); ++i)
        noisy.SetAt(static_cast<int>(i), static_cast<unsigned char>(std::clamp(std::lround(samples[i]), 0L, 255L)));
    return noisy;
}

}  // namespace watermark_test
