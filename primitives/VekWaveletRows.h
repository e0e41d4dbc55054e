/* Internal: the wavelet transforms' row kernels. The strip and pass drivers
 * (WaveletTransform.c) are shared by every variant; each instruction set
 * supplies its vertical pass and horizontal rows in one VekWTKernels record
 * (WaveletTransform.c: scalar, WaveletSse.c, WaveletSse2.c, WaveletSse3.c).
 * The scalar helpers here also finish the SIMD rows' last columns. */
#ifndef OSTREL_PRIMITIVES_VEKWAVELETROWS_H
#define OSTREL_PRIMITIVES_VEKWAVELETROWS_H

#include <stddef.h>
#include <stdint.h>

#include "primitives/VekWavelet.h"

typedef unsigned char VekWTByte;

static inline const float* vekWTConstRowAt(const float* image, int step, ptrdiff_t row)
{
    return (const float*)((const VekWTByte*)image + row * (ptrdiff_t)step);
}

typedef struct VekWTKernels {
    int layout; /* the tap layout these kernels read (VEK_WT_LAYOUT_...) */
    /* out[c] = (or +=) sum over the taps of tap * row[c], c = 0 .. n-1, rows
     * from `top` downwards by `step` bytes, the topmost first. */
    void (*verticalPass)(float* out, int accumulate, const float* top, int step,
                         const VekTapRecord* taps, int n);
    /* out[x] = sum of t[l] * v[2x + a - l], x = 0 .. e-1; v holds computed
     * samples from -left up to index `last`. */
    void (*analysisRow)(float* out, const float* v, int e, const VekWTFwdFilter* filter,
                        int last);
    /* dst[2x] from the first phase, dst[2x + 1] from the second; written,
     * or added to what dst holds. */
    void (*synthesisRow)(float* dst, const float* b, int e, const VekWTInvFilter* filter,
                         int accumulate);
} VekWTKernels;

VekResult vekWTFwdWithKernels(const VekWTKernels* kernels, const float* source, int sourceStep,
                              float* approximation, int approximationStep, float* detailX,
                              int detailXStep, float* detailY, int detailYStep,
                              float* detailXY, int detailXYStep, VekExtent bandSize,
                              const VekWTFwdContext* context, uint8_t* workBuffer);
VekResult vekWTInvWithKernels(const VekWTKernels* kernels, const float* approximation,
                              int approximationStep, const float* detailX, int detailXStep,
                              const float* detailY, int detailYStep, const float* detailXY,
                              int detailXYStep, VekExtent bandSize, float* destination,
                              int destinationStep, const VekWTInvContext* context,
                              uint8_t* workBuffer);

/* The tap that multiplies row `fromTop` (0 = the topmost row of the sum). */
static inline float vekWTVerticalTap(const VekTapRecord* taps, int fromTop, int layout)
{
    if (layout == VEK_WT_LAYOUT_SSE || layout == VEK_WT_LAYOUT_SSE2)
        return taps->taps[4 * fromTop];
    return taps->taps[taps->count - 1 - fromTop];
}

/* One analysis output: sum of t[l] * v[2x + a - l], from l = L-1 down. */
static inline float vekWTAnalysisOutput(const float* v, int x, const VekWTFwdFilter* filter)
{
    const VekWTFwdPrepared* prepared = filter->prepared;
    const float* window = v + 2 * x - filter->before;
    double sum = 0.0;
    for (int l = prepared->length - 1; l >= 0; --l)
        sum += (double)prepared->inOrder[l] * window[prepared->length - 1 - l];
    return (float)sum;
}

/* One synthesis phase over a work row: out[x] = sum of reversed[j] *
 * b[x + offset + j], with reversed taps (repeated four times in the SIMD
 * layouts). */
typedef struct VekWTSynthesisPhase {
    const float* reversed;
    int count;
    int offset; /* anchor - count + 1: the window's start relative to x */
} VekWTSynthesisPhase;

static inline double vekWTSynthesisOutput(const float* b, int x,
                                          const VekWTSynthesisPhase* phase, int lanes)
{
    const float* window = b + x + phase->offset;
    double sum = 0.0;
    for (int j = 0; j < phase->count; ++j)
        sum += (double)phase->reversed[lanes * j] * window[j];
    return sum;
}

/* The even and odd phases of a synthesis filter, in output order. */
static inline void vekWTSynthesisPhases(const VekWTInvFilter* filter, VekWTSynthesisPhase* first,
                                        VekWTSynthesisPhase* second)
{
    const VekWTInvFull* full = filter->full;
    const int anchor = filter->anchor;
    VekWTSynthesisPhase even = {full->evenReversed, full->evenCount, 0};
    VekWTSynthesisPhase odd = {full->oddReversed, full->oddCount, 0};
    even.offset = (anchor + 1) / 2 - even.count + 1;
    odd.offset = anchor / 2 - odd.count + 1;
    *first = anchor % 2 == 0 ? even : odd;
    *second = anchor % 2 == 0 ? odd : even;
}

/* The scalar end of a synthesis row, from output x on. */
static inline void vekWTSynthesisTail(float* dst, const float* b, int x, int e,
                                      const VekWTSynthesisPhase* first,
                                      const VekWTSynthesisPhase* second, int accumulate,
                                      int lanes)
{
    for (; x < e; ++x) {
        double evenValue = vekWTSynthesisOutput(b, x, first, lanes);
        double oddValue = vekWTSynthesisOutput(b, x, second, lanes);
        if (accumulate) {
            evenValue += dst[2 * x];
            oddValue += dst[2 * x + 1];
        }
        dst[2 * x] = (float)evenValue;
        dst[2 * x + 1] = (float)oddValue;
    }
}

/* The SIMD rows shared between instruction-set files. */
void vekWTVerticalPassRepeated(float* out, int accumulate, const float* top, int step,
                               const VekTapRecord* taps, int n);
void vekWTSynthesisRowSimd(float* dst, const float* b, int e, const VekWTInvFilter* filter,
                           int accumulate, int streaming);

#ifdef VEK_WT_SIMD_ROWS
#include <xmmintrin.h>

/* The SIMD vertical pass; `plain` taps are broadcast from the plain order
 * (SSE3 layout), otherwise loaded reversed and repeated. */
static inline void vekWTVerticalPassSimd(float* out, int accumulate, const float* top, int step,
                                         const VekTapRecord* taps, int n, int plain)
{
    const int count = taps->count;
#define WT_TAP_VECTOR(j) \
    (plain ? _mm_set1_ps(taps->taps[count - 1 - (j)]) : _mm_loadu_ps(taps->taps + 4 * (j)))
    int c = 0;
    for (; c + 8 <= n; c += 8) {
        __m128 sum0 = accumulate ? _mm_loadu_ps(out + c) : _mm_setzero_ps();
        __m128 sum1 = accumulate ? _mm_loadu_ps(out + c + 4) : _mm_setzero_ps();
        const float* row = top + c;
        for (int j = 0; j < count; ++j) {
            __m128 tap = WT_TAP_VECTOR(j);
            sum0 = _mm_add_ps(sum0, _mm_mul_ps(tap, _mm_loadu_ps(row)));
            sum1 = _mm_add_ps(sum1, _mm_mul_ps(tap, _mm_loadu_ps(row + 4)));
            row = vekWTConstRowAt(row, step, 1);
        }
        _mm_storeu_ps(out + c, sum0);
        _mm_storeu_ps(out + c + 4, sum1);
    }
    for (; c + 4 <= n; c += 4) {
        __m128 sum = accumulate ? _mm_loadu_ps(out + c) : _mm_setzero_ps();
        const float* row = top + c;
        for (int j = 0; j < count; ++j) {
            sum = _mm_add_ps(sum, _mm_mul_ps(WT_TAP_VECTOR(j), _mm_loadu_ps(row)));
            row = vekWTConstRowAt(row, step, 1);
        }
        _mm_storeu_ps(out + c, sum);
    }
#undef WT_TAP_VECTOR
    const int layout = plain ? VEK_WT_LAYOUT_SSE3 : VEK_WT_LAYOUT_SSE2;
    for (; c < n; ++c) {
        float sum = accumulate ? out[c] : 0.0f;
        for (int j = 0; j < count; ++j)
            sum += vekWTVerticalTap(taps, j, layout) * vekWTConstRowAt(top, step, j)[c];
        out[c] = sum;
    }
}

/* The pair-laid analysis row of SSE2 and SSE3: two outputs per vector, a
 * load at window + 2p holding samples 2p, 2p+1 of output x and of output
 * x+1, matched by the pair (r[2p], r[2p+1]) laid twice; `combine` adds the
 * pairs of two vectors into four outputs. */
static inline void vekWTAnalysisPairs(float* out, const float* v, int e,
                                      const VekWTFwdFilter* filter,
                                      __m128 (*combine)(__m128, __m128))
{
    int x = 0;
    const float* laid = filter->prepared->arranged;
    const int length = filter->prepared->length;
    const int pairs = length / 2;
    /* The loads end at v[2(x+3) + a], always computed. */
    for (; x + 4 <= e; x += 4) {
        const float* window = v + 2 * x - filter->before;
        __m128 sum01 = _mm_setzero_ps(), sum23 = _mm_setzero_ps();
        for (int p = 0; p < pairs; ++p) {
            __m128 taps = _mm_loadu_ps(laid + 4 * p);
            sum01 = _mm_add_ps(sum01, _mm_mul_ps(taps, _mm_loadu_ps(window + 2 * p)));
            sum23 = _mm_add_ps(sum23, _mm_mul_ps(taps, _mm_loadu_ps(window + 4 + 2 * p)));
        }
        __m128 sum = combine(sum01, sum23);
        if (length & 1) {
            /* The odd last tap pairs with the laid zero; take its samples
             * one by one rather than load past the computed ones. */
            const float* at = window + length - 1;
            __m128 samples = _mm_setr_ps(at[0], at[2], at[4], at[6]);
            sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(laid[4 * pairs]), samples));
        }
        _mm_storeu_ps(out + x, sum);
    }
    for (; x < e; ++x)
        out[x] = vekWTAnalysisOutput(v, x, filter);
}
#endif

#endif
