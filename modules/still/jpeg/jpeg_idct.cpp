// The integer 8x8 inverse DCT of Loeffler, Ligtenberg and Moschytz with the
// forward transform's 13-bit constants lives with the codec kernels
// (toolkit/dsp); here its outputs are level-shifted and range-limited into
// the sample rows.
#include <algorithm>
#include <cstdint>

#include "modules/still/jpeg/jpeg_decompress.h"
#include "toolkit/dsp/CodecKernels.h"

namespace ostrel::jpeg {

void inverse_dct(const int16_t coef[64], uint8_t* output, int32_t stride, const jsample* range_limit) {
    int32_t values[64];
    dsp::Kernels().jpegInverseDct(coef, values);
    for (int row = 0; row < kBlockEdge; row++) {
        const int32_t* v = values + row * kBlockEdge;
        uint8_t* out = output + row * stride;
        for (int col = 0; col < kBlockEdge; col++) out[col] = range_limit[std::clamp(v[col] + 128, -256, 511)];
    }
}

}  // namespace ostrel::jpeg
