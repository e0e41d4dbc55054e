#pragma once
// Tapering windows of the spectrum displays.

inline constexpr int TAPER_RECTANGULAR = 0;
inline constexpr int TAPER_TRIANGULAR = 1;
inline constexpr int TAPER_HANN = 2;
inline constexpr int TAPER_HAMMING = 3;

// Fills w[0..N-1] with the window and returns its energy (sum of squared
// weights, in double precision). A window of length 1 is [1]; N < 1 writes
// nothing and returns 0; an unknown type shows a message and returns 0.
double MakeTapering(float* w, int N, int type);
