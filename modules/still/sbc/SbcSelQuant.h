#pragma once
// Quantizer selection for a subband image: each subband of component 0 is
// measured (variance, or prediction-error variance and predictor for DPCM),
// gets the rate-distortion table of its pdf's quantizers, the target rate is
// distributed by SbcBitAlloc, and the chosen Max-Lloyd quantizers are read
// and scaled to their subbands.
//
// Per-subband arrays (index k < s->nSubb[0]) belong to the caller: codmeth
// (0 PCM, 1 DPCM), pdf names, var, coef (four per subband, order a_NW, a_N,
// a_NE, a_W; zero for PCM subbands) and q. The share of subband k is its
// sample count over the picture's.
#include "modules/still/sbc/Subb.h"
#include "toolkit/PerfQuant.h"
#include "toolkit/Quant.h"

// Code types of the quantizers' words (vlcMethod).
inline constexpr int SBC_FLC = 1;   // fixed-length words of ceil(log2 L) bits
inline constexpr int SBC_HUFF = 2;  // the quantizer files' variable-length words

// Share of subband k of component 0 (single precision).
float SbcShare(const Subb* s, int k);

// Fills q[k] (released by the caller with FreeQuant), var and coef; rate and
// dist receive the expected totals of the allocation. Returns 0, or 1 after
// one message with every q[k] null and nothing left allocated: a missing or
// unreadable performance table or quantizer file (the reader's message), a
// record that is not one-plane float, an unknown coding method, or
// "SbcSelQuant: Unknown vlc method. Check code".
int SbcSelQuant(float* rate, float* dist, Quant** q, float* var, float* coef, const Subb* s, const int* codmeth,
                int model, int vlcMethod, const char* dir, const char* family, const char* const* pdf,
                float targetRate);

// var[k]: the variance about the mean (PCM) or the prediction-error variance
// of model `model` (DPCM, which also fills coef + 4k). Returns 0, or 1 after
// "SbcGetCodMethPar: Only float-Y subbands supported. Check code" or
// "SbcGetCodMethPar: Unknown coding method for one of the subbands. Check
// code".
int SbcGetCodMethPar(float* var, float* coef, const Subb* s, const int* codmeth, int model);

// perf[k]: the table of pdf[k] and code type vlcMethod with a zero-rate
// entry (0 levels, rate 0, distortion 1) in front, rates times the share,
// distortions times var[k]. Consecutive subbands of the same pdf share one
// reading. Returns 0, or 1 after the reader's message (or "SbcGetPerfPar:
// Only float-Y subbands supported. Check code") with every perf[k] null.
int SbcGetPerfPar(PerfQuant** perf, const Subb* s, const float* var, int vlcMethod, const char* dir,
                  const char* family, const char* const* pdf);
