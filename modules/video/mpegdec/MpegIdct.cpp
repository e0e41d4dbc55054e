// The integer inverse DCT lives with the codec kernels (toolkit/dsp), shared
// with the encoder: a separable row and column pass with 11-bit cosine
// constants (W_k = 2048 sqrt 2 cos(k pi / 16)) and 181/256 for 1/sqrt 2.
#include "modules/video/mpegdec/MpegDecoder.h"
#include "toolkit/dsp/CodecKernels.h"

namespace ostrel::mpegdec {

void idct_row(int16_t* x) { dsp::MpegIdctRow(x); }

void idct_col(int16_t* y) { dsp::MpegIdctColumn(y); }

void mpgdec_idct(int16_t* block) { dsp::Kernels().mpegIdct(block); }

}  // namespace ostrel::mpegdec
