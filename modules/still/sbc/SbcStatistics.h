#pragma once
// Statistics of a picture region (see SbcQuantize.h for regions): mean,
// variance and the two-dimensional autocorrelation that predictor design and
// bit allocation need. Buffer types: 0 unsigned bytes, 1 32-bit integers,
// 2 floats. Sums run in double precision. An empty region gives zeros.

// mean = sum / N, variance = sum of squares / N - mean^2 (population).
void SbcMeanVari(float* mean, float* variance, const void* buf, int bufType, int nrow, int ncol, int offset,
                 int stride);
void SbcMean(float* mean, const void* buf, int bufType, int nrow, int ncol, int offset, int stride);
// Variance about the given mean.
void SbcVari(float* variance, const void* buf, int bufType, float mean, int nrow, int ncol, int offset, int stride);

// Fills r[k][l], k and l in -h..h with h = (cc - 1) / 2, with the biased
// autocovariance about the region's mean: terms whose partner sample lies
// outside the region count 0, every lag is divided by N. r must come from
// matrix(-h, h, -h, h). An even cc is reduced by one after a message.
void SbcCorr2d(float** r, int cc, const void* buf, int bufType, int nrow, int ncol, int offset, int stride);
