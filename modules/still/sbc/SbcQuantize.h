#pragma once
// Scalar quantization of a picture region with a quantizer record (Quant):
// the level search, the decoding of a received index, and the in-place
// quantizer that reports bit rate and quantization error.
//
// A region is nrow x ncol samples of a buffer: sample (i, j) is element
// offset + i * stride + j. A whole picture is offset 0, stride = ncol.
#include "toolkit/Quant.h"

// Code type of a table whose code lengths are symbol frequencies in units of
// 2^-16 (counted by SbcArithBitCount); FLC and HUFF are in toolkit/Vlc.h.
inline constexpr int ARITH = 3;

// Level i with t[i] < x <= t[i+1] (t[0] = -inf, t[n] = +inf): a sample on a
// threshold takes the lower level.
int SbcQuantLevel(const Quant* q, float x);

// The level a received index decodes to. Index n (all code bits set with
// n = 2^b - 1 levels) and any other index outside the table decode to the
// middle level (n - 1) / 2, so corrupted indices never leave the table.
int SbcReceivedLevel(const Quant* q, int index);

// The code length of a sent level (0 for a level outside the code table).
int SbcCodeLength(const Quant* q, int level);

// Quantizes the region in place; every sample becomes a reconstruction level.
// rate: bits per sample of the sent indices (sum of their code lengths, or
// the arithmetic coder's count for type ARITH); mse: mean squared
// quantization error of the sent levels. With p > 0 each index passes
// SbcChannelErrors and the sample takes the level of the received index;
// rate and mse still describe what was sent. The buffer is read and written
// as floats whatever bufType says.
void SbcPcmQuantize(float* rate, float* mse, const Quant* q, float p, float* buf, int bufType, int nrow, int ncol,
                    int offset, int stride);
