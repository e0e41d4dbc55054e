#pragma once
// The four settings of a subsampling run, as the dialog keeps them twice
// (pending and applied).
inline constexpr int kSsNoSpectrum = -1;  // window: no spectrum is shown

struct SsSettings {
    int factor = 0;  // 2, 4, ..., 64; 0: no subsampling
    int taps = 0;    // 5, 9, ..., 21; 0: no prefilter
    int window = 0;  // MakeTapering's type (0 none, 1 triangular, 3 Hamming); kSsNoSpectrum
    int blowUp = 1;  // 1: the subsampled picture is magnified back by pixel repetition
};

// The factors and tap counts the dialog offers.
inline constexpr int kSsFactors[] = {2, 4, 8, 16, 32, 64};
inline constexpr int kSsTaps[] = {5, 9, 13, 17, 21};
// Cutoff of the prefilter for a factor, in cycles per sample.
inline float SsCutoff(int factor) { return 0.5f / static_cast<float>(factor); }
