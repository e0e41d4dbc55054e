#pragma once
// What the JPEG forward and inverse integer DCTs (Loeffler, Ligtenberg and
// Moschytz) share: the 13-bit fixed-point constants, the rounding shift and
// the odd part, whose rotations are the same in both directions.
#include <cstdint>

namespace ostrel::dsp::jpegdct {

inline constexpr int kConstBits = 13;
inline constexpr int kPass1Bits = 2;

constexpr int32_t fix(double x) { return static_cast<int32_t>(x * (1 << kConstBits) + 0.5); }

inline constexpr int32_t FIX_0_298631336 = fix(0.298631336);
inline constexpr int32_t FIX_0_390180644 = fix(0.390180644);
inline constexpr int32_t FIX_0_541196100 = fix(0.541196100);
inline constexpr int32_t FIX_0_765366865 = fix(0.765366865);
inline constexpr int32_t FIX_0_899976223 = fix(0.899976223);
inline constexpr int32_t FIX_1_175875602 = fix(1.175875602);
inline constexpr int32_t FIX_1_501321110 = fix(1.501321110);
inline constexpr int32_t FIX_1_847759065 = fix(1.847759065);
inline constexpr int32_t FIX_1_961570560 = fix(1.961570560);
inline constexpr int32_t FIX_2_053119869 = fix(2.053119869);
inline constexpr int32_t FIX_2_562915447 = fix(2.562915447);
inline constexpr int32_t FIX_3_072711026 = fix(3.072711026);

// Right shift with rounding; arithmetic on negative values.
template <class T>
constexpr T descale(T x, int n) {
    return (x + (T{1} << (n - 1))) >> n;
}

// The odd part on its four inputs (forward: the differences x0-x7, x1-x6,
// x2-x5, x3-x4 as t3, t2, t1, t0; inverse: coefficients 7, 5, 3, 1 as t0..t3).
// Each input is replaced by its output, still scaled by 2^kConstBits. T may
// be a vector type: every operation is lane by lane.
template <class T>
constexpr void odd_part(T& t0, T& t1, T& t2, T& t3) {
    T z1 = t0 + t3;
    T z2 = t1 + t2;
    T z3 = t0 + t2;
    T z4 = t1 + t3;
    T z5 = (z3 + z4) * FIX_1_175875602;
    t0 *= FIX_0_298631336;
    t1 *= FIX_2_053119869;
    t2 *= FIX_3_072711026;
    t3 *= FIX_1_501321110;
    z1 *= -FIX_0_899976223;
    z2 *= -FIX_2_562915447;
    z3 *= -FIX_1_961570560;
    z4 *= -FIX_0_390180644;
    z3 += z5;
    z4 += z5;
    t0 += z1 + z3;
    t1 += z2 + z4;
    t2 += z2 + z3;
    t3 += z1 + z4;
}

}  // namespace ostrel::dsp::jpegdct
