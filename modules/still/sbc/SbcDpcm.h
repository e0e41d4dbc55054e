#pragma once
// Closed-loop DPCM of a picture region (see SbcQuantize.h for regions and
// buffer types) with the predictor of SbcPrediction.h and a scalar
// quantizer. Each sample is predicted from already decoded neighbours:
// the first row from W only (W = 0 in the first column), later rows from
// NW, N, NE and W, with NW and W counted 0 in the first column and NE in the
// last. The prediction error is quantized; the decoded value is prediction
// plus level.
//
// With p > 0 each sent index passes SbcChannelErrors (and SbcReceivedLevel);
// the encoder keeps its own, error-free reconstruction in float row buffers
// while the region receives what the decoder rebuilds from the received
// levels, so corrupted indices propagate through the decoder's prediction.
// rate and mse always describe what was sent (they equal those at p = 0).
//
// Integer and byte buffers receive values rounded by adding 0.5 and
// truncating toward zero, and later predictions read those rounded values;
// byte buffers also clamp to 0..255 (prediction errors and decoded values),
// integer buffers to the 32-bit range.
#include "toolkit/Quant.h"

// Codes the region img in place (the picture in, the decoded picture out)
// and writes the prediction errors into err, a dense nrow x ncol buffer of
// the same type (row i at i * ncol). rate: sum of the sent code lengths per
// sample; mse: mean squared quantization error of the prediction error.
// An unknown buffer type shows "SbcDpcmQuantPred-Unknown buffer type" and
// codes nothing (rate and mse 0).
void SbcDpcmQuantPred(float* rate, float* mse, const Quant* q, const float coef[4], float p, void* err, void* img,
                      int bufType, int nrow, int ncol, int offset, int stride);

// The same on one region in place without an error picture (the subband
// codec's coder). The rate is counted after the pass from the table's code
// type: FLC or HUFF give the mean code length of the sent levels; any other
// type shows "SbcDpcmQuantize-Only FLC and HUFF codewords allowed" and gives
// rate 0 (the region is still coded, the mse is valid). An unknown buffer
// type shows "SbcDpcmQuantize--Unknown buffer type" and codes nothing.
void SbcDpcmQuantize(float* rate, float* mse, const Quant* q, const float coef[4], float p, void* buf, int bufType,
                     int nrow, int ncol, int offset, int stride);
