/*
 * Derives four 12-tap filters from one low-pass array and hands out two separate sets, one left as
 * stored and one rescaled in place. PrepareWaveletFilters must run before the second set is used,
 * because its accessor does not rescale.
 */
#include "modules/analysis/watermark/WaveletFilters.h"

#include <cmath>
#include <mutex>

namespace {

constexpr WaveletTapArray kStoredLow = {-0.0010773f, 0.0047773f, 0.00055384f, -0.031582f, 0.027523f, 0.097502f,
                                        -0.12977f,   -0.22626f,  0.31525f,    0.75113f,   0.49462f,  0.11154f};

// For k = 0, analysisHigh gets -p[11] = -0.11154, synthesisLow gets 0.11154 and synthesisHigh gets
// p[0].
WaveletFilters Derive(const WaveletTapArray& p) {
    WaveletFilters filters;
    filters.analysisLow = p;
    for (int k = 0; k < kWaveletTaps; ++k) {
        const float mirrored = p[kWaveletTaps - 1 - k];
        filters.analysisHigh[k] = (k % 2 == 0) ? -mirrored : mirrored;
        filters.synthesisLow[k] = mirrored;
        filters.synthesisHigh[k] = (k % 2 == 0) ? p[k] : -p[k];
    }
    return filters;
}

WaveletFilters& ProgramFilters() {
    static WaveletFilters filters = Derive(kStoredLow);
    return filters;
}

}  // namespace

const WaveletFilters& StoredWaveletFilters() {
    static const WaveletFilters stored = Derive(kStoredLow);
    return stored;
}

const WaveletFilters& WaveletWatermarkFilters() { return ProgramFilters(); }

void PrepareWaveletFilters() {
    static std::once_flag rescaled;
    // A second pass would scale the taps again. The flag prevents that and makes concurrent
    // callers wait until the first pass has finished.
    std::call_once(rescaled, [] {
        WaveletFilters& filters = ProgramFilters();
        const float s = std::sqrt(2.0f);  // 1.41421354
        for (int k = 0; k < kWaveletTaps; ++k) {
            filters.analysisLow[k] /= s;
            filters.analysisHigh[k] /= s;
            filters.synthesisLow[k] *= s;
            filters.synthesisHigh[k] *= s;
        }
    });
}
