#include "modules/still/sbc/SbcChannel.h"

#include <cstdint>

#include "platform/CRuntime.h"

namespace {
bool g_seeded = false;
unsigned g_seed = 0;

// 1/32767 in single precision, as the draws were calibrated with it.
constexpr float kUnitDraw = 3.051851e-5f;
}  // namespace

int SbcChannelErrors(int index, int codeLength, float p) {
    if (!(p > 0.0f)) return index;
    if (!g_seeded) {
        g_seed = static_cast<unsigned>(ostrel::crt::Time());
        g_seeded = true;
        ostrel::crt::Srand(g_seed);
    }
    if (codeLength < 1) return index;
    // Unsigned, so code lengths beyond the word just push bits out.
    uint32_t mask = 0;
    for (int bit = 0; bit < codeLength; ++bit) {
        mask <<= 1;
        const float u = static_cast<float>(ostrel::crt::Rand()) * kUnitDraw;
        if (u < p) mask |= 1u;
    }
    return static_cast<int>(static_cast<uint32_t>(index) ^ mask);
}

unsigned SbcChannelSeed() { return g_seed; }

void SbcResetChannelSeedForTesting() {
    g_seeded = false;
    g_seed = 0;
}
