// The AVX2 table: KernelsSimdBody.h compiled with -mavx2. Built without the
// flag (e.g. by a fuzzer build that compiles every source alike), the level
// stands in with the reference and reports itself as not built.
#include "toolkit/dsp/CodecKernels.h"

#ifdef __AVX2__
#define OSTREL_DSP_LEVEL_NAME "AVX2"
#include "toolkit/dsp/KernelsSimdBody.h"

namespace ostrel::dsp {
const CodecKernels& Avx2Kernels() { return kTable; }
bool Avx2Built() { return true; }
}  // namespace ostrel::dsp
#else
namespace ostrel::dsp {
const CodecKernels& Avx2Kernels() { return ReferenceKernels(); }
bool Avx2Built() { return false; }
}  // namespace ostrel::dsp
#endif
