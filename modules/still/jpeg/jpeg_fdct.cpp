// The integer 8x8 forward DCT of Loeffler, Ligtenberg and Moschytz lives
// with the codec kernels (toolkit/dsp): 12 multiplications and 32 additions
// per 1-D transform, constants with 13 fractional bits. The row pass keeps 2
// extra bits of precision; the column pass removes them but leaves out the
// 2-D transform's factor 1/8, so the outputs are the T.81 FDCT coefficients
// with 3 fractional bits. Rounding them to whole coefficients before
// quantizing would round twice and send some coefficients to the farther
// quantizer step.
#include <cstdint>

#include "modules/still/jpeg/jpeg_compress.h"
#include "toolkit/dsp/CodecKernels.h"

namespace ostrel::jpeg {

void forward_dct(int32_t data[64]) { dsp::Kernels().jpegForwardDct(data); }

}  // namespace ostrel::jpeg
