#pragma once
// The optimal linear predictor of a sample from up to four causal
// neighbours: W (left), N (upper), NW (upper left), NE (upper right).
// Model 1 uses W; 2 W and N; 3 W, N and NW; 4 all four.
//
// Coefficients are kept as four floats in the order a_NW, a_N, a_NE, a_W;
// the subband codec keeps one such group per subband.

inline constexpr int kPredNW = 0;
inline constexpr int kPredN = 1;
inline constexpr int kPredNE = 2;
inline constexpr int kPredW = 3;

// Solves the two-dimensional normal (Yule-Walker) equations of the model on
// the autocorrelation r (from SbcCorr2d; it must cover row lags -1..1 and
// column lags -2..2) by LU decomposition. Writes the model's coefficients
// (the others are left as the caller set them, normally 0) and the variance
// of the remaining prediction error, r[0][0] - b . a. `window` is not used.
// A model outside 1..4 shows "YuleWalker2d-Unknown prediction model",
// leaves every coefficient untouched and gives errVar = r[0][0] (no
// prediction at all).
void YuleWalker2d(float* errVar, float coef[4], float** r, int window, int model);
