// The integer 8x8 forward DCT of Loeffler, Ligtenberg and Moschytz: 12
// multiplications and 32 additions per 1-D transform, constants with 13
// fractional bits. The row pass keeps 2 extra bits of precision; the column
// pass removes them but leaves out the 2-D transform's factor 1/8, so the
// outputs are the T.81 FDCT coefficients with 3 fractional bits. Rounding
// them to whole coefficients before quantizing would round twice and send
// some coefficients to the farther quantizer step.
#include <cstdint>

#include "modules/still/jpeg/jpeg_compress.h"
#include "modules/still/jpeg/jpeg_dct_common.h"

namespace ostrel::jpeg {

namespace {

using namespace dct;

// One 1-D pass over 8 values spaced `stride` apart. `dc_shift` > 0 scales the
// DC-type outputs up (row pass); `dc_descale` > 0 scales them down (column pass).
void transform_1d(int32_t* d, int stride, int odd_descale, int dc_shift, int dc_descale) {
    int32_t tmp0 = d[0 * stride] + d[7 * stride];
    int32_t tmp7 = d[0 * stride] - d[7 * stride];
    int32_t tmp1 = d[1 * stride] + d[6 * stride];
    int32_t tmp6 = d[1 * stride] - d[6 * stride];
    int32_t tmp2 = d[2 * stride] + d[5 * stride];
    int32_t tmp5 = d[2 * stride] - d[5 * stride];
    int32_t tmp3 = d[3 * stride] + d[4 * stride];
    int32_t tmp4 = d[3 * stride] - d[4 * stride];

    // Even part.
    int32_t tmp10 = tmp0 + tmp3;
    int32_t tmp13 = tmp0 - tmp3;
    int32_t tmp11 = tmp1 + tmp2;
    int32_t tmp12 = tmp1 - tmp2;
    if (dc_descale > 0) {
        d[0 * stride] = descale(tmp10 + tmp11, dc_descale);
        d[4 * stride] = descale(tmp10 - tmp11, dc_descale);
    } else {
        d[0 * stride] = (tmp10 + tmp11) * (1 << dc_shift);
        d[4 * stride] = (tmp10 - tmp11) * (1 << dc_shift);
    }
    int32_t z1 = (tmp12 + tmp13) * FIX_0_541196100;
    d[2 * stride] = descale(z1 + tmp13 * FIX_0_765366865, odd_descale);
    d[6 * stride] = descale(z1 + tmp12 * -FIX_1_847759065, odd_descale);

    // Odd part.
    odd_part(tmp4, tmp5, tmp6, tmp7);
    d[7 * stride] = descale(tmp4, odd_descale);
    d[5 * stride] = descale(tmp5, odd_descale);
    d[3 * stride] = descale(tmp6, odd_descale);
    d[1 * stride] = descale(tmp7, odd_descale);
}

}  // namespace

void forward_dct(int32_t data[64]) {
    for (int row = 0; row < kBlockEdge; row++)
        transform_1d(data + row * kBlockEdge, 1, kConstBits - kPass1Bits, kPass1Bits, 0);
    for (int col = 0; col < kBlockEdge; col++)
        transform_1d(data + col, kBlockEdge, kConstBits + kPass1Bits, 0, kPass1Bits);
}

}  // namespace ostrel::jpeg
