#pragma once
// The DCT constants, rounding shift and odd part live with the codec
// kernels; the inverse DCT here uses them in 64 bits, because corrupted
// streams deliver any 16-bit coefficients.
#include "toolkit/dsp/JpegDctConstants.h"

namespace ostrel::jpeg {
namespace dct = ostrel::dsp::jpegdct;
}  // namespace ostrel::jpeg
