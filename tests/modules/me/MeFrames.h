#pragma once
// Frames for the block-matching suites: seeded box-smoothed noise inside a
// margin of 127, a copy moved by a known vector, and an owner of LumImages
// and fields.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "imaging/LumImage.h"
#include "modules/video/me/BmHierarchy.h"
#include "toolkit/VectorField.h"

namespace ostrel::test {

struct ImageDeleter {
    void operator()(LumImage* p) const { FreeImg(p); }
};
using ImagePtr = std::unique_ptr<LumImage, ImageDeleter>;
struct FieldDeleter {
    void operator()(VF* p) const { FreeVF(p); }
};
using FieldPtr = std::unique_ptr<VF, FieldDeleter>;

inline ImagePtr NewImage(int rows, int cols, float value = 127.0f) {
    LumImage* p = nullptr;
    AllocImg(&p, rows, cols, FLOAT, SEQ_LUM);
    std::fill_n(p->FloatPlane(), static_cast<size_t>(rows) * cols, value);
    return ImagePtr(p);
}

inline FieldPtr NewField(int nrow, int ncol, int block, int h = 0, int v = 0) {
    VF* f = nullptr;
    AllocVF(&f, nrow, ncol, block, block, 0);
    std::fill_n(static_cast<int8_t*>(f->horizontal), nrow * ncol, static_cast<int8_t>(h));
    std::fill_n(static_cast<int8_t*>(f->vertical), nrow * ncol, static_cast<int8_t>(v));
    return FieldPtr(f);
}

inline int8_t Hx(const VF* f, int k) { return static_cast<const int8_t*>(f->horizontal)[k]; }
inline int8_t Vy(const VF* f, int k) { return static_cast<const int8_t*>(f->vertical)[k]; }

// A plane of `rows` x `cols` of noise 0..255 smoothed with a (2r + 1)^2 box.
inline std::vector<float> SmoothNoise(int rows, int cols, unsigned seed, int radius) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 255.0f);
    ImagePtr noise = NewImage(rows, cols), smooth = NewImage(rows, cols);
    for (size_t i = 0; i < static_cast<size_t>(rows) * cols; ++i) noise->FloatPlane()[i] = u(rng);
    BoxSmoothImg(noise.get(), smooth.get(), radius);
    return std::vector<float>(smooth->FloatPlane(), smooth->FloatPlane() + static_cast<size_t>(rows) * cols);
}

// A pair of H x W frames with margin w: previous(x, y) = base(x, y) and
// current(x, y) = base(x + vx, y + vy), so every block's true vector is
// (vx, vy). With `fillMargin` the margin holds the pattern too, otherwise
// 127 as the module fills it.
//
// Patterns: smoothed noise; a steep horizontal ramp plus a noise profile
// down the rows (a horizontal search finds its component whatever the
// vertical error, then a vertical one finds the rest); a plane x + 100 y,
// whose block error |ex + 100 ey| grows with the vertical error first and
// the horizontal one next; the sum of a triangle wave across and a steeper
// one down, both of period 16: a 16 x 16 block holds a whole period, so
// the errors of the two axes never cancel and the block error grows with
// either component of the error, as step searches need.
enum class Pattern { Noise, RampAndRows, Triangles };
struct FramePair {
    ImagePtr current, previous;
    int H, W, w;
};
inline FramePair ShiftedPair(int H, int W, int w, int vx, int vy, unsigned seed, int radius = 2, bool fillMargin = false,
                             Pattern pattern = Pattern::Noise) {
    const int pad = 40;
    const int baseRows = H + 2 * w + 2 * pad, baseCols = W + 2 * w + 2 * pad;
    std::vector<float> base = SmoothNoise(baseRows, baseCols, seed, radius);
    if (pattern == Pattern::Triangles) {
        auto triangle = [](int v) { return static_cast<float>(std::abs(((v % 16) + 16) % 16 - 8)); };
        for (int y = 0; y < baseRows; ++y)
            for (int x = 0; x < baseCols; ++x)
                base[static_cast<size_t>(y) * baseCols + x] = 10.0f * triangle(x - pad - w) + 13.0f * triangle(y - pad - w);
    } else if (pattern == Pattern::RampAndRows) {
        const int n = 2 * radius + 1;
        const std::vector<float> profile = SmoothNoise(n, baseRows, seed + 1000, radius);
        for (int y = 0; y < baseRows; ++y)
            for (int x = 0; x < baseCols; ++x)
                base[static_cast<size_t>(y) * baseCols + x] =
                    1000.0f * x + profile[static_cast<size_t>(radius) * baseRows + y];
    }
    auto at = [&](int y, int x) { return base[static_cast<size_t>(y + w + pad) * baseCols + (x + w + pad)]; };
    FramePair f{NewImage(H + 2 * w, W + 2 * w), NewImage(H + 2 * w, W + 2 * w), H, W, w};
    for (int y = -w; y < H + w; ++y)
        for (int x = -w; x < W + w; ++x) {
            const bool active = y >= 0 && y < H && x >= 0 && x < W;
            if (!active && !fillMargin) continue;
            const size_t i = static_cast<size_t>(y + w) * (W + 2 * w) + (x + w);
            f.previous->FloatPlane()[i] = at(y, x);
            f.current->FloatPlane()[i] = at(y + vy, x + vx);
        }
    return f;
}

// Sample of a frame with margin w in active coordinates.
inline float At(const LumImage* f, int w, int y, int x) {
    return f->FloatPlane()[static_cast<size_t>(y + w) * f->ncol + (x + w)];
}

// Mean absolute difference of the block at (x, y) against the previous
// block moved by (vx, vy), over the pairs inside both frames (margin
// included); the mean as a float, -1 without pairs.
inline float BlockMad(const FramePair& f, int x, int y, int block, int vx, int vy) {
    double sum = 0.0;
    int count = 0;
    auto inside = [&](int yy, int xx) { return yy >= -f.w && yy < f.H + f.w && xx >= -f.w && xx < f.W + f.w; };
    for (int r = 0; r < block; ++r)
        for (int c = 0; c < block; ++c) {
            if (!inside(y + r, x + c) || !inside(y + vy + r, x + vx + c)) continue;
            sum += std::fabs(At(f.current.get(), f.w, y + r, x + c) - At(f.previous.get(), f.w, y + vy + r, x + vx + c));
            ++count;
        }
    return count ? static_cast<float>(sum / count) : -1.0f;
}

}  // namespace ostrel::test
