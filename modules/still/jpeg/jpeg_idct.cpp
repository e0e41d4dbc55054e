// The integer 8x8 inverse DCT of Loeffler, Ligtenberg and Moschytz with the
// forward transform's 13-bit constants: rows first, keeping 2 extra bits of
// precision, then columns, which remove them together with the 2-D factor
// 1/8. Corrupted streams deliver any 16-bit coefficients, so the arithmetic
// is 64-bit: no intermediate can overflow, and valid streams give the same
// results as 32-bit arithmetic would.
#include <algorithm>
#include <cstdint>

#include "modules/still/jpeg/jpeg_dct_common.h"
#include "modules/still/jpeg/jpeg_decompress.h"

namespace ostrel::jpeg {

namespace {

using namespace dct;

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
    odd_part(tmp0, tmp1, tmp2, tmp3);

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
    for (int row = 0; row < kBlockEdge; row++) {
        const int16_t* in = coef + row * kBlockEdge;
        int64_t* ws = workspace + row * kBlockEdge;
        if ((in[1] | in[2] | in[3] | in[4] | in[5] | in[6] | in[7]) == 0) {
            // Only DC: a flat row at the precision the column pass expects.
            int64_t dc = int64_t{in[0]} * (1 << kPass1Bits);
            for (int i = 0; i < kBlockEdge; i++) ws[i] = dc;
            continue;
        }
        idct_1d(in, 1, ws, 1, kConstBits - kPass1Bits);
    }
    for (int col = 0; col < kBlockEdge; col++) {
        const int64_t* ws = workspace + col;
        int64_t out[kBlockEdge];
        if ((ws[8] | ws[16] | ws[24] | ws[32] | ws[40] | ws[48] | ws[56]) == 0) {
            int64_t dc = descale(ws[0], kPass1Bits + 3);
            for (int64_t& v : out) v = dc;
        } else {
            idct_1d(ws, kBlockEdge, out, 1, kConstBits + kPass1Bits + 3);
        }
        for (int row = 0; row < kBlockEdge; row++) {
            int64_t v = std::clamp<int64_t>(out[row] + 128, -256, 511);
            output[row * stride + col] = range_limit[v];
        }
    }
}

}  // namespace ostrel::jpeg
