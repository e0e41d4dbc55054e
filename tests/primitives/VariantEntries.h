// Every variant of an export side by side with the export itself, so each
// suite runs its cases on all of them whatever variant this machine binds.
#pragma once

#include <array>

#include "primitives/OstrelVek.h"
#include "primitives/VekVariants.h"

namespace ostrel::vek::test {

template <class Function>
struct NamedEntry {
    const char* name;
    Function* call;
};

template <class Function>
using AllEntries = std::array<NamedEntry<Function>, 5>;

#define VEK_ALL_ENTRIES(name)                                                                   \
    ::ostrel::vek::test::AllEntries<decltype(name)>                                             \
    {                                                                                           \
        {{"variant 0", name##_v0}, {"variant 1", name##_v1}, {"variant 2", name##_v2},          \
         {"variant 3", name##_v3}, {"export", name}}                                            \
    }

// The eight wavelet functions of one variant (or the exports) together, since
// a context is only ever used with the functions of the variant that made it.
// The benchmarks use these too.
struct WaveletEntry {
    const char* name;
    VekWTFwdInitAllocFn* forwardInit;
    VekWTFwdFreeFn* forwardFree;
    VekWTFwdGetBufSizeFn* forwardSize;
    VekWTFwdFn* forward;
    VekWTInvInitAllocFn* inverseInit;
    VekWTInvFreeFn* inverseFree;
    VekWTInvGetBufSizeFn* inverseSize;
    VekWTInvFn* inverse;
};

// `suffix` is _v0 ... _v3, or empty for the exports.
#define VEK_WAVELET_ENTRY(label, suffix)                                                      \
    ::ostrel::vek::test::WaveletEntry                                                         \
    {                                                                                         \
        label, vekiWTFwdInitAlloc_32f_C1R##suffix, vekiWTFwdFree_32f_C1R##suffix,             \
            vekiWTFwdGetBufSize_C1R##suffix, vekiWTFwd_32f_C1R##suffix,                       \
            vekiWTInvInitAlloc_32f_C1R##suffix, vekiWTInvFree_32f_C1R##suffix,                \
            vekiWTInvGetBufSize_C1R##suffix, vekiWTInv_32f_C1R##suffix                        \
    }

inline std::array<WaveletEntry, 5> AllWaveletEntries()
{
    return {VEK_WAVELET_ENTRY("variant 0", _v0), VEK_WAVELET_ENTRY("variant 1", _v1),
            VEK_WAVELET_ENTRY("variant 2", _v2), VEK_WAVELET_ENTRY("variant 3", _v3),
            VEK_WAVELET_ENTRY("export", )};
}

}  // namespace ostrel::vek::test
