#pragma once
// The subband codec: every subband of component 0 coded and decoded in place
// by PCM or DPCM with its quantizer, and the two text reports of a run (the
// allocation before coding, the figures after it). Per-subband arrays as in
// SbcSelQuant.h.
#include <string>

#include "modules/still/sbc/Subb.h"
#include "toolkit/Quant.h"

// Codes every subband in index order; sbRate[k] (bits per subband sample)
// and sbDist[k] (mse) receive each subband's figures, rate the share-weighted
// sum (bits per pixel), dist the plain sum. With p > 0 the code words pass
// the simulated channel; a subband whose quantizer has no fixed-length words
// shows "SbcCodec-Channel errors can only be used with FLCs" and is coded
// without the channel. A subband of an unknown method shows "SbcCodec-Unknown
// coding method for one of the subbands", is left as it is and counts rate 0
// and mse 0. Returns 0, or 1 after "SbcCodec-Only floating Y subband images
// are supported" (nothing coded).
int SbcCodec(float* rate, float* dist, float* sbRate, float* sbDist, Subb* s, Quant* const* q, const int* codmeth,
             const float* coef, float p);

// "Results of bit allocation:" with one line per subband (number from 1,
// variance, levels, rate and distortion of the quantizer record) and the
// totals (variance, expected rate in bpp, expected mse).
std::string SbcReportAlloc(const Subb* s, Quant* const* q, const float* var);

// "Results after coding and decoding:" with one line per subband (number,
// variance, levels, coded rate and mse) and the totals.
std::string SbcReportCodec(const Subb* s, Quant* const* q, const float* sbRate, const float* sbDist,
                           const float* var);
