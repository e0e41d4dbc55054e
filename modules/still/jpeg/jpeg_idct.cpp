// The integer 8x8 inverse DCT of Loeffler, Ligtenberg and Moschytz with the
// forward transform's 13-bit constants: rows first, keeping 2 extra bits of
// precision, then columns, which remove them together with the 2-D factor
// 1/8. Corrupted streams deliver any 16-bit coefficients, so the arithmetic
// is 64-bit: no intermediate can overflow, and valid streams give the same
// results as 32-bit arithmetic would.
#include <algorithm>
#include <cstdint>

#include "modules/still/jpeg/jpeg_decompress.h"

namespace ostrel::jpeg {

namespace {

constexpr int kConstBits = 13;
constexpr int kPass1Bits = 2;

constexpr int64_t fix(double x) { return static_cast<int64_t>(x * (1 << kConstBits) + 0.5); }

constexpr int64_t FIX_0_298631336 = fix(0.298631336);
constexpr int64_t FIX_0_390180644 = fix(0.390180644);
constexpr int64_t FIX_0_541196100 = fix(0.541196100);
constexpr int64_t FIX_0_765366865 = fix(0.765366865);
constexpr int64_t FIX_0_899976223 = fix(0.899976223);
constexpr int64_t FIX_1_175875602 = fix(1.175875602);
constexpr int64_t FIX_1_501321110 = fix(1.501321110);
constexpr int64_t FIX_1_847759065 = fix(1.847759065);
constexpr int64_t FIX_1_961570560 = fix(1.961570560);
constexpr int64_t FIX_2_053119869 = fix(2.053119869);
constexpr int64_t FIX_2_562915447 = fix(2.562915447);
constexpr int64_t FIX_3_072711026 = fix(3.072711026);

constexpr int64_t descale(int64_t x, int n) { return (x + (int64_t{1} << (n - 1))) >> n; }

// One 1-D pass over in[0], in[stride], ... into out[0], out[out_stride], ...
// The even part scales the DC-type terms up by 2^13, so every output is
// descaled by `shift`.
template <class In>
void idct_1d(const In* in, int stride, int64_t* out, int out_stride, int shift) {
    int64_t z2 = in[2 * stride];
    int64_t z3 = in[6 * stride];
    int64_t z1 = (z2 + z3) * FIX_0_541196100;
    int64_t tmp2 = z1 + z3 * -FIX_1_847759065;
    int64_t tmp3 = z1 + z2 * FIX_0_765366865;
    z2 = in[0];
    z3 = in[4 * stride];
    int64_t tmp0 = (z2 + z3) * (int64_t{1} << kConstBits);
    int64_t tmp1 = (z2 - z3) * (int64_t{1} << kConstBits);
    int64_t tmp10 = tmp0 + tmp3;
    int64_t tmp13 = tmp0 - tmp3;
    int64_t tmp11 = tmp1 + tmp2;
    int64_t tmp12 = tmp1 - tmp2;

    // Odd part.
    tmp0 = in[7 * stride];
    tmp1 = in[5 * stride];
    tmp2 = in[3 * stride];
    tmp3 = in[1 * stride];
    z1 = tmp0 + tmp3;
    z2 = tmp1 + tmp2;
    z3 = tmp0 + tmp2;
    int64_t z4 = tmp1 + tmp3;
    int64_t z5 = (z3 + z4) * FIX_1_175875602;
    tmp0 *= FIX_0_298631336;
    tmp1 *= FIX_2_053119869;
    tmp2 *= FIX_3_072711026;
    tmp3 *= FIX_1_501321110;
    z1 *= -FIX_0_899976223;
    z2 *= -FIX_2_562915447;
    z3 *= -FIX_1_961570560;
    z4 *= -FIX_0_390180644;
    z3 += z5;
    z4 += z5;
    tmp0 += z1 + z3;
    tmp1 += z2 + z4;
    tmp2 += z2 + z3;
    tmp3 += z1 + z4;

    out[0 * out_stride] = descale(tmp10 + tmp3, shift);
    out[7 * out_stride] = descale(tmp10 - tmp3, shift);
    out[1 * out_stride] = descale(tmp11 + tmp2, shift);
    out[6 * out_stride] = descale(tmp11 - tmp2, shift);
    out[2 * out_stride] = descale(tmp12 + tmp1, shift);
    out[5 * out_stride] = descale(tmp12 - tmp1, shift);
    out[3 * out_stride] = descale(tmp13 + tmp0, shift);
    out[4 * out_stride] = descale(tmp13 - tmp0, shift);
}

}  // namespace

void inverse_dct(const int16_t coef[64], uint8_t* output, int32_t stride, const jsample* range_limit) {
    int64_t workspace[64];
    for (int row = 0; row < 8; row++) {
        const int16_t* in = coef + row * 8;
        int64_t* ws = workspace + row * 8;
        if ((in[1] | in[2] | in[3] | in[4] | in[5] | in[6] | in[7]) == 0) {
            // Only DC: a flat row at the precision the column pass expects.
            int64_t dc = int64_t{in[0]} * (1 << kPass1Bits);
            for (int i = 0; i < 8; i++) ws[i] = dc;
            continue;
        }
        idct_1d(in, 1, ws, 1, kConstBits - kPass1Bits);
    }
    for (int col = 0; col < 8; col++) {
        const int64_t* ws = workspace + col;
        int64_t out[8];
        if ((ws[8] | ws[16] | ws[24] | ws[32] | ws[40] | ws[48] | ws[56]) == 0) {
            int64_t dc = descale(ws[0], kPass1Bits + 3);
            for (int64_t& v : out) v = dc;
        } else {
            idct_1d(ws, 8, out, 1, kConstBits + kPass1Bits + 3);
        }
        for (int row = 0; row < 8; row++) {
            int64_t v = std::clamp<int64_t>(out[row] + 128, -256, 511);
            output[row * stride + col] = range_limit[v];
        }
    }
}

}  // namespace ostrel::jpeg
