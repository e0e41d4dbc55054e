/*
 * Keeps one generator state for the whole process, which Srand sets and Rand advances through
 * RandStep. Clock and Time read the system's clocks unless a fixed value has been set.
 */
#include "platform/CRuntime.h"

#include <chrono>

namespace ostrel::crt {
namespace {
uint32_t g_state = 1;
std::optional<int32_t> g_fixedTime;
std::optional<long> g_fixedClock;
// Steady, so a change of the system time cannot make Clock run backwards; the count starts when
// this static is initialised.
const auto g_start = std::chrono::steady_clock::now();
}  // namespace

int Rand() { return RandStep(g_state); }
void Srand(uint32_t seed) { g_state = seed; }
uint32_t RandState() { return g_state; }

long Clock() {
    if (g_fixedClock) return *g_fixedClock;
    auto elapsed = std::chrono::steady_clock::now() - g_start;
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

int32_t Time() {
    if (g_fixedTime) return *g_fixedTime;
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<int32_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

void SetTimeForTesting(std::optional<int32_t> seconds) { g_fixedTime = seconds; }
void SetClockForTesting(std::optional<long> milliseconds) { g_fixedClock = milliseconds; }

}  // namespace ostrel::crt
