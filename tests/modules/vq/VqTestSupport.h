#pragma once
// Fixtures of the vector quantization suites: small textured pictures,
// designed codebooks, and the codevectors of one rate read back plainly.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/ImageHolder.h"
#include "modules/still/vq/VqCodebookDesign.h"
#include "modules/still/vq/VqLayout.h"
#include "tests/modules/pcm/PcmTestPictures.h"

namespace ostrel::test {

// A deterministic textured picture of whole grey values: smooth gradients
// with a little pseudo-random texture, so that cells fill unevenly.
inline std::vector<float> TexturedSamples(int rows, int cols, uint32_t seed = 7) {
    std::vector<float> samples(static_cast<size_t>(rows) * cols);
    uint32_t state = seed;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            state = state * 1664525u + 1013904223u;
            const int texture = static_cast<int>((state >> 24) % 41) - 20;
            const int value = (r * 255) / rows / 2 + (c * 255) / cols / 2 + texture;
            samples[static_cast<size_t>(r) * cols + c] = static_cast<float>(value < 0 ? 0 : (value > 255 ? 255 : value));
        }
    return samples;
}

inline std::vector<int> AsInts(const std::vector<float>& samples) { return {samples.begin(), samples.end()}; }

// Designs with a Constant start and no progress window.
inline VqDesignSettings ConstantDesign(int h, int v, int minRate, int maxRate, int iterations = 10,
                                       float threshold = 0.01f) {
    return VqDesignSettings{h, v, minRate, maxRate, iterations, threshold, kVqConstantStart};
}

// The codevectors of `rate`, each V x H samples in a row, read by walking
// the layout from the header.
inline std::vector<std::vector<float>> CodevectorsOf(const LumImage& codebook, int rate) {
    VqHeader header;
    EXPECT_TRUE(VqReadHeader(codebook, &header));
    VqLayoutWalk walk(header.width, header.height, codebook.ncol);
    for (int r = header.minRate; r < rate; ++r) walk.SkipRate(r);
    std::vector<std::vector<float>> vectors;
    for (int k = 0; k < (1 << rate); ++k) {
        std::vector<float> cv(static_cast<size_t>(header.width) * header.height);
        VqGetVector(codebook, walk, header.width, header.height, cv.data());
        vectors.push_back(cv);
        walk.NextVector();
    }
    return vectors;
}

// The V x H block at block row by, block column bx of a picture.
inline std::vector<float> BlockOf(const LumImage& picture, int h, int v, int by, int bx) {
    std::vector<float> block;
    for (int i = 0; i < v; ++i)
        for (int j = 0; j < h; ++j) block.push_back(picture.FloatPlane()[(by * v + i) * picture.ncol + bx * h + j]);
    return block;
}

}  // namespace ostrel::test
