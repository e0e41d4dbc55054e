// Picking the table once, from the processor's features and the
// environment.
#include <cstdlib>
#include <cstring>

#include "toolkit/dsp/CodecKernels.h"

namespace ostrel::dsp {

namespace {

bool HasSse2() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("sse2");
#else
    return false;
#endif
}

bool HasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

}  // namespace

void MakeQuantDivisors(const int32_t divisors[64], QuantDivisors& out) {
    for (int k = 0; k < 64; ++k) {
        // A divisor of 1 would need the multiplier 2^32, which doesn't fit, so 2 is the smallest.
        const uint64_t d = static_cast<uint64_t>(divisors[k] < 2 ? 2 : divisors[k]);
        out.divisor[k] = static_cast<uint32_t>(d);
        out.half[k] = static_cast<uint32_t>(d / 2);
        // The reciprocal is rounded up: d = 3 gives 1431655766, and n = 11 then yields 3 in the
        // product's high half. From 65536 on, n stays below d, so 0 gives the right quotient.
        out.mult[k] = d >= 65536 ? 0u : static_cast<uint32_t>(((uint64_t{1} << 32) + d - 1) / d);
    }
}

const KernelLevel* KernelLevels() {
    // Ordered from the fallback upwards, since ChooseKernels searches from the end.
    static const KernelLevel levels[kKernelLevelCount] = {
        {&ReferenceKernels(), true}, {&Sse2Kernels(), Sse2Built() && HasSse2()},
        {&Avx2Kernels(), Avx2Built() && HasAvx2()}};
    return levels;
}

const CodecKernels& ChooseKernels(const char* forceC) {
    const KernelLevel* levels = KernelLevels();
    // Null, empty and "0" leave the choice to the processor; other text forces C.
    if (forceC && *forceC && std::strcmp(forceC, "0") != 0) return *levels[0].kernels;
    for (int i = kKernelLevelCount - 1; i > 0; --i)
        if (levels[i].supported) return *levels[i].kernels;
    return *levels[0].kernels;
}

const CodecKernels& Kernels() {
    // The environment is read on the first call only; later changes have no effect.
    static const CodecKernels& chosen = ChooseKernels(std::getenv("OSTREL_DSP_FORCE_C"));
    return chosen;
}

}  // namespace ostrel::dsp
