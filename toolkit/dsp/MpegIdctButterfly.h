#pragma once
#include "toolkit/dsp/MpegIdctConstants.h"

// The MPEG inverse DCT's one-dimensional butterfly, shared by the scalar
// kernel (T = int) and the vector bodies (T = eight int lanes), so that every
// instruction set computes the very same sums. The row pass scales by 2048
// with no rounding; the column pass scales by 256, rounds by 4 and drops
// 3 bits after each product. `rotate` multiplies by 181/256 with rounding.
namespace ostrel::dsp::mpegidct {

template <int kScale, int kBias, int kRound, int kShift, class T, class Rotate>
inline void Butterfly(const T in[8], T out[8], Rotate rotate) {
    T x1 = in[4] * kScale, x2 = in[6], x3 = in[2], x4 = in[1], x5 = in[7], x6 = in[5], x7 = in[3];
    T x0 = in[0] * kScale + kBias;
    T x8 = W7 * (x4 + x5) + kRound;
    x4 = (x8 + (W1 - W7) * x4) >> kShift;
    x5 = (x8 - (W1 + W7) * x5) >> kShift;
    x8 = W3 * (x6 + x7) + kRound;
    x6 = (x8 - (W3 - W5) * x6) >> kShift;
    x7 = (x8 - (W3 + W5) * x7) >> kShift;
    x8 = x0 + x1;
    x0 -= x1;
    x1 = W6 * (x3 + x2) + kRound;
    x2 = (x1 - (W2 + W6) * x2) >> kShift;
    x3 = (x1 + (W2 - W6) * x3) >> kShift;
    x1 = x4 + x6;
    x4 -= x6;
    x6 = x5 + x7;
    x5 -= x7;
    x7 = x8 + x3;
    x8 -= x3;
    x3 = x0 + x2;
    x0 -= x2;
    x2 = rotate(x4 + x5);
    x4 = rotate(x4 - x5);
    // Outputs in position order, before the pass's final shift.
    out[0] = x7 + x1;
    out[1] = x3 + x2;
    out[2] = x0 + x4;
    out[3] = x8 + x6;
    out[4] = x8 - x6;
    out[5] = x0 - x4;
    out[6] = x3 - x2;
    out[7] = x7 - x1;
}

// Row pass: inputs as read, outputs to be shifted right by 8.
template <class T, class Rotate>
inline void RowButterfly(const T in[8], T out[8], Rotate rotate) {
    Butterfly<2048, 128, 0, 0>(in, out, rotate);
}

// Column pass: outputs to be shifted right by 14 and clamped.
template <class T, class Rotate>
inline void ColumnButterfly(const T in[8], T out[8], Rotate rotate) {
    Butterfly<256, 8192, 4, 3>(in, out, rotate);
}

}  // namespace ostrel::dsp::mpegidct
