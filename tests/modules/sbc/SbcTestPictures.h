#pragma once
// Pictures and filters made in the test for the decomposition suites.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "imaging/LumImage.h"
#include "tests/support/TestSupport.h"
#include "toolkit/Filt.h"

namespace ostrel::test {

using ImagePtr = std::unique_ptr<LumImage, void (*)(LumImage*)>;
using FiltPtr = std::unique_ptr<Filt, void (*)(Filt*)>;

// A one-plane float picture with sample (i, j) = value(i, j).
template <class Value>
ImagePtr MakePicture(int rows, int cols, Value value) {
    LumImage* img = nullptr;
    AllocImg(&img, rows, cols, FLOAT, SEQ_LUM);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) img->FloatPlane()[i * cols + j] = static_cast<float>(value(i, j));
    return ImagePtr(img, FreeImg);
}

// Smooth structure plus a little texture, so every subband carries energy.
inline ImagePtr TexturedPicture(int rows, int cols) {
    return MakePicture(rows, cols, [](int i, int j) {
        return 128 + 60 * std::sin(0.11 * i + 0.05 * j) + 25 * std::cos(0.7 * j) + ((i * 7 + j * 13) % 17);
    });
}

inline std::vector<float> Samples(const LumImage* img) {
    return std::vector<float>(img->FloatPlane(), img->FloatPlane() + img->nrow * img->ncol);
}

inline FiltPtr MakeQmf(const std::vector<float>& taps, int type = FIRQMF) {
    Filt* f = nullptr;
    EXPECT_EQ(AllocFilt1d(&f, static_cast<int>(taps.size()), 0, type), 0);
    for (size_t k = 0; k < taps.size(); ++k) f->numCoef[k] = taps[k];
    return FiltPtr(f, FreeFilt1d);
}

inline FiltPtr ShippedQmf(const std::string& name) {
    Filt* f = nullptr;
    EXPECT_EQ(ReadFilt(&f, SourceDir() + "/data/tables/", "", name), 0) << name;
    return FiltPtr(f, FreeFilt1d);
}

// The trees the subband coder offers: subband count, stages, splits.
struct QmfTree {
    int subbands, stages;
    int splits[3];
};
inline constexpr QmfTree kQmfTrees[] = {{4, 1, {1, 0, 0}},  {7, 2, {1, 1, 0}},   {16, 2, {1, 4, 0}},
                                        {28, 3, {1, 4, 4}}, {52, 3, {1, 4, 12}}, {64, 3, {1, 4, 16}}};

}  // namespace ostrel::test
