#pragma once
// Greedy bit allocation along the steepest rate-distortion slopes: each
// step moves the subband whose next quantizer buys the most distortion per
// bit, until the total rate passes the target (or the total distortion falls
// below it); the result is whichever of the last two states lies nearer the
// target (the earlier one on a tie).
#include "toolkit/PerfQuant.h"

// perf[k]: the entries subband k may use (rates already in bits per picture
// pixel, distortions in squared units of the subband). alloc[k]: in, the
// starting entries (clamped into the table); out, the chosen ones.
// mode != 0: target is a total rate; mode = 0: a total distortion.
// Entries whose rate does not exceed the current one are skipped when
// slopes are computed (they would give an infinite or undefined slope).
// On equal slopes the nearer entry and the lower subband index win. When no
// subband can lower the distortion any more: "SbcBitAlloc-Too high bitrate
// or too low distortion specified" and the allocation ends where it is.
// rate and dist receive the totals of the result. Returns the number of
// passes through the loop, or -1 after "SbcBitAlloc-Sorry allocation
// problems" (nothing changed then).
int SbcBitAlloc(float* rate, float* dist, int* alloc, int n, PerfQuant* const* perf, int mode, float target);
