// The integer 8x8 inverse DCT of Loeffler, Ligtenberg and Moschytz with the
// forward transform's 13-bit constants lives with the codec kernels
// (toolkit/dsp), which also level-shifts and range-limits into the rows.
#include <cstdint>

#include "modules/still/jpeg/jpeg_decompress.h"
#include "toolkit/dsp/CodecKernels.h"

namespace ostrel::jpeg {

// The range limit is the clamp to 0..255 the kernels apply themselves.
void inverse_dct(const int16_t coef[64], uint8_t* output, int32_t stride, const jsample*) {
    dsp::Kernels().jpegInverseDct(coef, output, stride);
}

}  // namespace ostrel::jpeg
