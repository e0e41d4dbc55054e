#pragma once
// The anti-alias prefilter of the subsampling module: a windowed-sinc FIR
// lowpass of odd length with unit gain at zero frequency.
struct Filt;

// Designs an FIR filter (type FIR) of `taps` coefficients with the cutoff
// `cutoff` in cycles per sample and the tapering window `windowType`
// (MakeTapering's numbers; the module passes Hamming). The centre tap is
// 2 * cutoff and is not windowed; the other taps are sin(k wc) w / (k pi),
// mirrored; then every tap is divided by their sum. Single-precision
// constants 2 pi = 6.2831855, 1 / pi = 0.31830987, pi = 3.1415927.
// Returns 0, or 1 with *out null after "SsMakeFIR - only odd lengths
// supported" (also for lengths below 1), "SsMakeFIR - not enough memory" or
// the allocator's or window's own message.
int SsMakeFIR(Filt** out, int taps, float cutoff, int windowType);
