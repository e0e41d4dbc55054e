// Timing helpers of the primitives benchmarks.
#pragma once

#include <algorithm>
#include <chrono>

namespace ostrel::vek::bench {

// Keeps the compiler from treating what the pointer reaches as unused.
inline void Clobber(void* pointer)
{
    asm volatile("" : : "r"(pointer) : "memory");
}

// The best of five trials of `calls` calls, after one call that warms the
// pages (and the cache, where the data fits).
template <class Call>
double SecondsPerCall(Call call, int calls)
{
    call();
    double best = 1e30;
    for (int trial = 0; trial < 5; ++trial) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < calls; ++i)
            call();
        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count() / calls);
    }
    return best;
}

}  // namespace ostrel::vek::bench
