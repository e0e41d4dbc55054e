// The SSE2 table: KernelsSimd.inc compiled with -msse2 (always there on
// x86-64).
#include "toolkit/dsp/CodecKernels.h"

#ifdef __SSE2__
#define OSTREL_DSP_LEVEL_NAME "SSE2"
#include "toolkit/dsp/KernelsSimd.inc"

namespace ostrel::dsp {
const CodecKernels& Sse2Kernels() { return kTable; }
bool Sse2Built() { return true; }
}  // namespace ostrel::dsp
#else
namespace ostrel::dsp {
const CodecKernels& Sse2Kernels() { return ReferenceKernels(); }
bool Sse2Built() { return false; }
}  // namespace ostrel::dsp
#endif
