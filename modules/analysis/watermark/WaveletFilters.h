#pragma once
// The 12-tap filter pair of the wavelet watermark: Daubechies' orthonormal
// scaling filter with six vanishing moments, rounded to five significant
// digits and stored in reverse of its usual listing, and the three filters
// derived from it. As stored the low-pass taps sum to about sqrt(2); the
// first wavelet operation of a run divides the analysis taps by sqrt(2)
// and multiplies the synthesis taps by it, so that an approximation band
// keeps the grey scale of its input.
#include <array>

inline constexpr int kWaveletTaps = 12;
using WaveletTapArray = std::array<float, kWaveletTaps>;

struct WaveletFilters {
    WaveletTapArray analysisLow;    // p
    WaveletTapArray analysisHigh;   // q[k] = (-1)^(k+1) p[11 - k]
    WaveletTapArray synthesisLow;   // g[k] = p[11 - k]
    WaveletTapArray synthesisHigh;  // h[k] = (-1)^k p[k]
    int lowLength = kWaveletTaps, highLength = kWaveletTaps;
    int lowAnchor = 0, highAnchor = 0;  // the same for analysis and synthesis
};

// The taps as the program stores them, before the rescale.
const WaveletFilters& StoredWaveletFilters();

// The program's filters: rescaled in place by the first call of
// PrepareWaveletFilters and never again.
const WaveletFilters& WaveletWatermarkFilters();
void PrepareWaveletFilters();
