// The integer inverse DCT: a separable row and column pass with 11-bit
// cosine constants (W_k = 2048 sqrt 2 cos(k pi / 16)) and 181/256 for
// 1/sqrt 2, each pass with a shortcut for rows or columns holding only a DC.
#include <algorithm>

#include "modules/video/mpegdec/MpegDecoder.h"

namespace ostrel::mpegdec {

namespace {
constexpr int W1 = 2841;
constexpr int W2 = 2676;
constexpr int W3 = 2408;
constexpr int W5 = 1609;
constexpr int W6 = 1108;
constexpr int W7 = 565;

// 181/256 of a sum, rounded; 64-bit so that no coefficient pattern overflows.
inline int Rotate(int64_t v) { return static_cast<int>((181 * v + 128) >> 8); }

inline int16_t ClampSample(int v) { return static_cast<int16_t>(std::clamp(v, -256, 255)); }
}  // namespace

void idct_row(int16_t* x) {
    int x1 = x[4] << 11, x2 = x[6], x3 = x[2], x4 = x[1], x5 = x[7], x6 = x[5], x7 = x[3];
    if (!(x1 | x2 | x3 | x4 | x5 | x6 | x7)) {
        const int16_t dc = static_cast<int16_t>(x[0] * 8);
        for (int i = 0; i < 8; ++i) x[i] = dc;
        return;
    }
    int x0 = (x[0] * 2048) + 128;
    // first stage: odd part
    int x8 = W7 * (x4 + x5);
    x4 = x8 + (W1 - W7) * x4;
    x5 = x8 - (W1 + W7) * x5;
    x8 = W3 * (x6 + x7);
    x6 = x8 - (W3 - W5) * x6;
    x7 = x8 - (W3 + W5) * x7;
    // second stage: even part
    x8 = x0 + x1;
    x0 -= x1;
    x1 = W6 * (x3 + x2);
    x2 = x1 - (W2 + W6) * x2;
    x3 = x1 + (W2 - W6) * x3;
    x1 = x4 + x6;
    x4 -= x6;
    x6 = x5 + x7;
    x5 -= x7;
    // third stage
    x7 = x8 + x3;
    x8 -= x3;
    x3 = x0 + x2;
    x0 -= x2;
    x2 = Rotate(x4 + x5);
    x4 = Rotate(x4 - x5);
    x[0] = static_cast<int16_t>((x7 + x1) >> 8);
    x[1] = static_cast<int16_t>((x3 + x2) >> 8);
    x[2] = static_cast<int16_t>((x0 + x4) >> 8);
    x[3] = static_cast<int16_t>((x8 + x6) >> 8);
    x[4] = static_cast<int16_t>((x8 - x6) >> 8);
    x[5] = static_cast<int16_t>((x0 - x4) >> 8);
    x[6] = static_cast<int16_t>((x3 - x2) >> 8);
    x[7] = static_cast<int16_t>((x7 - x1) >> 8);
}

void idct_col(int16_t* y) {
    int x1 = y[8 * 4] * 256, x2 = y[8 * 6], x3 = y[8 * 2], x4 = y[8 * 1], x5 = y[8 * 7], x6 = y[8 * 5],
        x7 = y[8 * 3];
    if (!(x1 | x2 | x3 | x4 | x5 | x6 | x7)) {
        const int16_t v = ClampSample((y[0] + 32) >> 6);
        for (int i = 0; i < 8; ++i) y[8 * i] = v;
        return;
    }
    int x0 = (y[0] * 256) + 8192;
    int x8 = W7 * (x4 + x5) + 4;
    x4 = (x8 + (W1 - W7) * x4) >> 3;
    x5 = (x8 - (W1 + W7) * x5) >> 3;
    x8 = W3 * (x6 + x7) + 4;
    x6 = (x8 - (W3 - W5) * x6) >> 3;
    x7 = (x8 - (W3 + W5) * x7) >> 3;
    x8 = x0 + x1;
    x0 -= x1;
    x1 = W6 * (x3 + x2) + 4;
    x2 = (x1 - (W2 + W6) * x2) >> 3;
    x3 = (x1 + (W2 - W6) * x3) >> 3;
    x1 = x4 + x6;
    x4 -= x6;
    x6 = x5 + x7;
    x5 -= x7;
    x7 = x8 + x3;
    x8 -= x3;
    x3 = x0 + x2;
    x0 -= x2;
    x2 = Rotate(x4 + x5);
    x4 = Rotate(x4 - x5);
    // With 16-bit inputs no 32-bit sum overflows; the clamp bounds the samples.
    y[8 * 0] = ClampSample((x7 + x1) >> 14);
    y[8 * 1] = ClampSample((x3 + x2) >> 14);
    y[8 * 2] = ClampSample((x0 + x4) >> 14);
    y[8 * 3] = ClampSample((x8 + x6) >> 14);
    y[8 * 4] = ClampSample((x8 - x6) >> 14);
    y[8 * 5] = ClampSample((x0 - x4) >> 14);
    y[8 * 6] = ClampSample((x3 - x2) >> 14);
    y[8 * 7] = ClampSample((x7 - x1) >> 14);
}

void mpgdec_idct(int16_t* block) {
    for (int i = 0; i < 8; ++i) idct_row(block + 8 * i);
    for (int i = 0; i < 8; ++i) idct_col(block + i);
}

}  // namespace ostrel::mpegdec
