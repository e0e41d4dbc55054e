#pragma once
// The C runtime our formulas were written for: a 15-bit linear congruential
// generator shared by the whole process, a clock counting milliseconds since
// the program started, and a time in seconds. glibc's rand, clock and time
// differ, so every caller uses these. Tests may fix the seed and the time.
#include <cstdint>
#include <optional>

namespace ostrel::crt {

inline constexpr int kRandMax = 32767;
inline constexpr long kClocksPerSec = 1000;

// state = state * 214013 + 2531011 (mod 2^32); result (state >> 16) & 0x7FFF.
// The state is 1 until the first Srand.
int Rand();
void Srand(uint32_t seed);
uint32_t RandState();  // for tests that transcribe the draws

// The same rule as a pure step, for tests and for code that keeps its own copy.
constexpr int RandStep(uint32_t& state) {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
}

// Milliseconds of wall-clock time since the process started.
long Clock();
// Seconds since the epoch, as a 32-bit value like the runtime it stands for.
int32_t Time();

// Test hooks: a fixed value, or std::nullopt for the real clock again.
void SetTimeForTesting(std::optional<int32_t> seconds);
void SetClockForTesting(std::optional<long> milliseconds);

}  // namespace ostrel::crt
