// The SSE2 table: KernelsSimdBody.h compiled with -msse2 (always there on
// x86-64).
#include "toolkit/dsp/CodecKernels.h"

#ifdef __SSE2__
#define OSTREL_DSP_LEVEL_NAME "SSE2"
#include "toolkit/dsp/KernelsSimdBody.h"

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
