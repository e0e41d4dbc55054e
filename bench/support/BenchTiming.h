#pragma once
// The one timing helper of every benchmark: the median of timed runs, after
// an untimed run that warms pages and caches.
#include <algorithm>
#include <chrono>
#include <type_traits>
#include <vector>

namespace ostrel::bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

inline double Median(std::vector<double> values) {
    if (values.empty()) return -1.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Keeps the compiler from treating what the pointer reaches as unused.
inline void Clobber(void* pointer) { asm volatile("" : : "r"(pointer) : "memory"); }

// The median over `runs` runs of the seconds one call of `call` takes, each
// run timing `calls` calls in a row. A call that returns bool reports
// failure with false, and the result is then -1.
template <class Call>
double MedianSecondsPerCall(Call call, int runs, int calls = 1) {
    constexpr bool reports = std::is_same_v<std::invoke_result_t<Call>, bool>;
    if constexpr (reports) {
        if (!call()) return -1.0;
    } else {
        call();
    }
    std::vector<double> perCall;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        for (int i = 0; i < calls; ++i) {
            if constexpr (reports) {
                if (!call()) return -1.0;
            } else {
                call();
            }
        }
        perCall.push_back(Seconds(Clock::now() - start) / calls);
    }
    return Median(perCall);
}

}  // namespace ostrel::bench
