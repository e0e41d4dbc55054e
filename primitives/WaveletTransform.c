/* vekiWTFwd_32f_C1R and vekiWTInv_32f_C1R, compiled once per variant: one
 * level of a separable 2-D wavelet transform with the context's filters.
 * No border handling: every sample a filter reaches must exist in the
 * caller's memory. Band columns are taken in strips of 256 so the two work
 * rows stay short; the strips do not change the sums.
 *
 * Every variant uses the same samples and taps, and sums vertically from the
 * top row down. The scalar variant forms each product exactly in double
 * (standing in for x87 precision), rounds each vertical partial sum to float
 * as it is stored, and accumulates each horizontal output in double, rounded
 * once. The SIMD variants work in single precision; only their horizontal
 * groupings differ (SSE: gathered even samples, four outputs at a time, with
 * streaming stores for aligned groups; SSE2/SSE3: pair-laid taps, partial
 * sums combined by shuffles or horizontal additions). */
#include <stddef.h>
#include <stdint.h>

#include "primitives/VekWavelet.h"

#if VEK_WT_STYLE == 1
#include <xmmintrin.h>
#elif VEK_WT_STYLE == 2
#include <emmintrin.h>
#elif VEK_WT_STYLE == 3
#include <pmmintrin.h>
#endif

typedef unsigned char Byte;

static const float* ConstRowAt(const float* image, int step, ptrdiff_t row)
{
    return (const float*)((const Byte*)image + row * (ptrdiff_t)step);
}

static float* RowAt(float* image, int step, ptrdiff_t row)
{
    return (float*)((Byte*)image + row * (ptrdiff_t)step);
}

/* The tap that multiplies row `fromTop` (0 = the topmost row of the sum). */
static float VerticalTap(const VekTapRecord* taps, int fromTop)
{
#if VEK_WT_STYLE == 1 || VEK_WT_STYLE == 2
    return taps->taps[4 * fromTop];
#else
    return taps->taps[taps->count - 1 - fromTop];
#endif
}

/* out[c] = (or +=) sum over the taps of tap * row[c], c = 0 .. n-1, rows
 * from `top` downwards by `step` bytes, the topmost first. */
static void VerticalPass(float* out, int accumulate, const float* top, int step,
                         const VekTapRecord* taps, int n)
{
    const int count = taps->count;
#if VEK_WT_STYLE == 0
    for (int j = 0; j < count; ++j) {
        const double tap = VerticalTap(taps, j);
        const float* row = ConstRowAt(top, step, j);
        if (j == 0 && !accumulate)
            for (int c = 0; c < n; ++c)
                out[c] = (float)(tap * row[c]);
        else
            for (int c = 0; c < n; ++c)
                out[c] = (float)(out[c] + tap * row[c]);
    }
#else
#if VEK_WT_STYLE == 3
#define WT_TAP_VECTOR(j) _mm_set1_ps(taps->taps[count - 1 - (j)])
#else
#define WT_TAP_VECTOR(j) _mm_loadu_ps(taps->taps + 4 * (j))
#endif
    int c = 0;
    for (; c + 8 <= n; c += 8) {
        __m128 sum0 = accumulate ? _mm_loadu_ps(out + c) : _mm_setzero_ps();
        __m128 sum1 = accumulate ? _mm_loadu_ps(out + c + 4) : _mm_setzero_ps();
        const float* row = top + c;
        for (int j = 0; j < count; ++j) {
            __m128 tap = WT_TAP_VECTOR(j);
            sum0 = _mm_add_ps(sum0, _mm_mul_ps(tap, _mm_loadu_ps(row)));
            sum1 = _mm_add_ps(sum1, _mm_mul_ps(tap, _mm_loadu_ps(row + 4)));
            row = ConstRowAt(row, step, 1);
        }
        _mm_storeu_ps(out + c, sum0);
        _mm_storeu_ps(out + c + 4, sum1);
    }
    for (; c + 4 <= n; c += 4) {
        __m128 sum = accumulate ? _mm_loadu_ps(out + c) : _mm_setzero_ps();
        const float* row = top + c;
        for (int j = 0; j < count; ++j) {
            sum = _mm_add_ps(sum, _mm_mul_ps(WT_TAP_VECTOR(j), _mm_loadu_ps(row)));
            row = ConstRowAt(row, step, 1);
        }
        _mm_storeu_ps(out + c, sum);
    }
#undef WT_TAP_VECTOR
    for (; c < n; ++c) {
        float sum = accumulate ? out[c] : 0.0f;
        for (int j = 0; j < count; ++j)
            sum += VerticalTap(taps, j) * ConstRowAt(top, step, j)[c];
        out[c] = sum;
    }
#endif
}

/* ------------------------------------------------------------------ forward */

/* One analysis output: sum of t[l] * v[2x + a - l], from l = L-1 down. */
static float AnalysisOutput(const float* v, int x, const VekWTFwdFilter* filter)
{
    const VekWTFwdPrepared* prepared = filter->prepared;
    const float* window = v + 2 * x - filter->before;
    double sum = 0.0;
    for (int l = prepared->length - 1; l >= 0; --l)
        sum += (double)prepared->inOrder[l] * window[prepared->length - 1 - l];
    return (float)sum;
}

/* out[x] = sum of t[l] * v[2x + a - l], x = 0 .. e-1, decimating by two; v
 * holds computed samples from -left up to index `last`. */
static void AnalysisRow(float* out, const float* v, int e, const VekWTFwdFilter* filter,
                        int last)
{
    int x = 0;
#if VEK_WT_STYLE == 1
    /* Scalar until the output is 16-byte aligned, then four outputs from the
     * even samples of two loads, streamed to the band. */
    const int length = filter->taps.count;
    /* A band not even 4-byte aligned never reaches 16: all scalar. */
    const int groups = ((uintptr_t)out & 3) == 0;
    for (; groups && x < e && ((uintptr_t)(out + x) & 15) != 0; ++x)
        out[x] = AnalysisOutput(v, x, filter);
    int streamed = 0;
    /* The last load of a group reaches v[2x + a + 7]. */
    for (; groups && x + 4 <= e && 2 * x + filter->anchor + 7 <= last; x += 4) {
        const float* window = v + 2 * x - filter->before;
        __m128 sum = _mm_setzero_ps();
        for (int j = 0; j < length; ++j) {
            __m128 low = _mm_loadu_ps(window + j), high = _mm_loadu_ps(window + j + 4);
            __m128 even = _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
            sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(filter->taps.taps + 4 * j), even));
        }
        _mm_stream_ps(out + x, sum);
        streamed = 1;
    }
    if (streamed)
        _mm_sfence();
#elif VEK_WT_STYLE >= 2
    /* Two outputs per vector: a load at window + 2p holds samples 2p, 2p+1
     * of output x and of output x+1, matched by the pair (r[2p], r[2p+1])
     * laid twice. */
    (void)last; /* the loads end at v[2(x+3) + a], always computed */
    const float* laid = filter->prepared->arranged;
    const int length = filter->prepared->length;
    const int pairs = length / 2;
    for (; x + 4 <= e; x += 4) {
        const float* window = v + 2 * x - filter->before;
        __m128 sum01 = _mm_setzero_ps(), sum23 = _mm_setzero_ps();
        for (int p = 0; p < pairs; ++p) {
            __m128 taps = _mm_loadu_ps(laid + 4 * p);
            sum01 = _mm_add_ps(sum01, _mm_mul_ps(taps, _mm_loadu_ps(window + 2 * p)));
            sum23 = _mm_add_ps(sum23, _mm_mul_ps(taps, _mm_loadu_ps(window + 4 + 2 * p)));
        }
#if VEK_WT_STYLE == 3
        __m128 sum = _mm_hadd_ps(sum01, sum23);
#else
        __m128 sum = _mm_add_ps(_mm_shuffle_ps(sum01, sum23, _MM_SHUFFLE(2, 0, 2, 0)),
                                _mm_shuffle_ps(sum01, sum23, _MM_SHUFFLE(3, 1, 3, 1)));
#endif
        if (length & 1) {
            /* The odd last tap pairs with the laid zero; take its samples
             * one by one rather than load past the computed ones. */
            const float* at = window + length - 1;
            __m128 samples = _mm_setr_ps(at[0], at[2], at[4], at[6]);
            sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(laid[4 * pairs]), samples));
        }
        _mm_storeu_ps(out + x, sum);
    }
#else
    (void)last;
#endif
    for (; x < e; ++x)
        out[x] = AnalysisOutput(v, x, filter);
}

VekResult VEK_VARIANT_NAME(vekiWTFwd_32f_C1R)(const float* source, int sourceStep,
                                             float* approximation, int approximationStep,
                                             float* detailX, int detailXStep, float* detailY,
                                             int detailYStep, float* detailXY, int detailXYStep,
                                             VekExtent bandSize, const VekWTFwdContext* context,
                                             uint8_t* workBuffer)
{
    if (context == NULL)
        return vekErrNullPointer;
    /* A context laid out for another variant would be misread. */
    if (!VEK_VARIANT_NAME(vekWTFwdContextValid)(context) || context->variant != VEK_WT_STYLE)
        return vekErrBadContext;
    if (workBuffer == NULL || source == NULL || approximation == NULL || detailX == NULL ||
        detailY == NULL || detailXY == NULL)
        return vekErrNullPointer;
    if (bandSize.height < 1 || bandSize.width < 1)
        return vekErrBadSize;
    if (sourceStep < 1 || approximationStep < 1 || detailXStep < 1 || detailYStep < 1 ||
        detailXYStep < 1)
        return vekErrBadStep;

    const VekWTFwdFilter* low = context->low;
    const VekWTFwdFilter* high = context->high;
    const int left = context->left;
    float* v0 = (float*)workBuffer;
    float* v1 = (float*)(workBuffer + context->rowBytes);
    for (ptrdiff_t s = 0; s < bandSize.width; s += VEK_WT_STRIP) {
        const int e = bandSize.width - s > VEK_WT_STRIP ? VEK_WT_STRIP : (int)(bandSize.width - s);
        /* Source columns 2s - left ... 2s + 2e - 2 + max(anchor). */
        const int n = 2 * e + left + context->rightMinusOne;
        const int last = n - 1 - left;
        const float* firstColumn = source + 2 * s - left;
        for (ptrdiff_t i = 0; i < bandSize.height; ++i) {
            VerticalPass(v0, 0, ConstRowAt(firstColumn, sourceStep, 2 * i - low->before),
                         sourceStep, &low->taps, n);
            VerticalPass(v1, 0, ConstRowAt(firstColumn, sourceStep, 2 * i - high->before),
                         sourceStep, &high->taps, n);
            AnalysisRow(RowAt(approximation, approximationStep, i) + s, v0 + left, e, low, last);
            AnalysisRow(RowAt(detailY, detailYStep, i) + s, v0 + left, e, high, last);
            AnalysisRow(RowAt(detailX, detailXStep, i) + s, v1 + left, e, low, last);
            AnalysisRow(RowAt(detailXY, detailXYStep, i) + s, v1 + left, e, high, last);
        }
    }
    return vekOk;
}

/* ------------------------------------------------------------------ inverse */

/* One synthesis phase over a work row: out[x] = sum of reversed[j] *
 * b[x + offset + j], with reversed taps (repeated four times in the SIMD
 * layout). */
typedef struct SynthesisPhase {
    const float* reversed;
    int count;
    int offset;  /* anchor - count + 1: the window's start relative to x */
} SynthesisPhase;

static double SynthesisOutput(const float* b, int x, const SynthesisPhase* phase)
{
    const int lanes = VEK_WT_STYLE == 0 ? 1 : 4;
    const float* window = b + x + phase->offset;
    double sum = 0.0;
    for (int j = 0; j < phase->count; ++j)
        sum += (double)phase->reversed[lanes * j] * window[j];
    return sum;
}

/* dst[2x] from the first phase, dst[2x + 1] from the second, x = 0 .. e-1;
 * written, or added to what dst holds. */
static void SynthesisRow(float* dst, const float* b, int e, const VekWTInvFilter* filter,
                         int accumulate)
{
    const VekWTInvFull* full = filter->full;
    const int anchor = filter->anchor;
    SynthesisPhase even = {full->evenReversed, full->evenCount, 0};
    SynthesisPhase odd = {full->oddReversed, full->oddCount, 0};
    even.offset = (anchor + 1) / 2 - even.count + 1;
    odd.offset = anchor / 2 - odd.count + 1;
    const SynthesisPhase* first = anchor % 2 == 0 ? &even : &odd;
    const SynthesisPhase* second = anchor % 2 == 0 ? &odd : &even;
    int x = 0;
#if VEK_WT_STYLE != 0
#if VEK_WT_STYLE == 1
    /* The overwriting pass streams the aligned groups of the destination. */
    const int streaming = !accumulate;
    int streamed = 0;
#endif
    for (; x + 4 <= e; x += 4) {
        __m128 evenSum = _mm_setzero_ps(), oddSum = _mm_setzero_ps();
        const float* window = b + x + first->offset;
        for (int j = 0; j < first->count; ++j)
            evenSum = _mm_add_ps(evenSum, _mm_mul_ps(_mm_loadu_ps(first->reversed + 4 * j),
                                                     _mm_loadu_ps(window + j)));
        window = b + x + second->offset;
        for (int j = 0; j < second->count; ++j)
            oddSum = _mm_add_ps(oddSum, _mm_mul_ps(_mm_loadu_ps(second->reversed + 4 * j),
                                                   _mm_loadu_ps(window + j)));
        __m128 outLow = _mm_unpacklo_ps(evenSum, oddSum);
        __m128 outHigh = _mm_unpackhi_ps(evenSum, oddSum);
        float* at = dst + 2 * x;
        if (accumulate) {
            outLow = _mm_add_ps(outLow, _mm_loadu_ps(at));
            outHigh = _mm_add_ps(outHigh, _mm_loadu_ps(at + 4));
        }
#if VEK_WT_STYLE == 1
        if (streaming && ((uintptr_t)at & 15) == 0) {
            _mm_stream_ps(at, outLow);
            _mm_stream_ps(at + 4, outHigh);
            streamed = 1;
            continue;
        }
#endif
        _mm_storeu_ps(at, outLow);
        _mm_storeu_ps(at + 4, outHigh);
    }
#if VEK_WT_STYLE == 1
    if (streamed)
        _mm_sfence();
#endif
#endif
    for (; x < e; ++x) {
        double evenValue = SynthesisOutput(b, x, first);
        double oddValue = SynthesisOutput(b, x, second);
        if (accumulate) {
            evenValue += dst[2 * x];
            oddValue += dst[2 * x + 1];
        }
        dst[2 * x] = (float)evenValue;
        dst[2 * x + 1] = (float)oddValue;
    }
}

/* The first row of a phase's sum for band row i: i + anchor - count + 1. */
static ptrdiff_t PhaseTopRow(ptrdiff_t i, const VekWTPhase* phase)
{
    return i + phase->anchor - phase->taps.count + 1;
}

VekResult VEK_VARIANT_NAME(vekiWTInv_32f_C1R)(const float* approximation, int approximationStep,
                                             const float* detailX, int detailXStep,
                                             const float* detailY, int detailYStep,
                                             const float* detailXY, int detailXYStep,
                                             VekExtent bandSize, float* destination,
                                             int destinationStep,
                                             const VekWTInvContext* context, uint8_t* workBuffer)
{
    if (context == NULL || workBuffer == NULL)
        return vekErrNullPointer;
    if (!VEK_VARIANT_NAME(vekWTInvContextValid)(context) || context->variant != VEK_WT_STYLE)
        return vekErrBadContext;
    if (destination == NULL || approximation == NULL || detailX == NULL || detailY == NULL ||
        detailXY == NULL)
        return vekErrNullPointer;
    if (bandSize.height < 1 || bandSize.width < 1)
        return vekErrBadSize;
    if (approximationStep < 1 || detailXStep < 1 || detailYStep < 1 || detailXYStep < 1 ||
        destinationStep < 1)
        return vekErrBadStep;

    const VekWTInvFilter* g = context->low;
    const VekWTInvFilter* h = context->high;
    float* b0 = (float*)workBuffer;
    float* b1 = (float*)(workBuffer + context->lowRowBytes);
    for (ptrdiff_t s = 0; s < bandSize.width; s += VEK_WT_STRIP) {
        const int e = bandSize.width - s > VEK_WT_STRIP ? VEK_WT_STRIP : (int)(bandSize.width - s);
        const int lowColumns = g->left + e + g->right;
        const int highColumns = h->left + e + h->right;
        for (ptrdiff_t i = 0; i < bandSize.height; ++i)
            for (int half = 0; half < 2; ++half) {
                const VekWTPhase* pg = half == 0 ? g->first : g->second;
                const VekWTPhase* ph = half == 0 ? h->first : h->second;
                float* out = RowAt(destination, destinationStep, 2 * i + half) + 2 * s;
                /* Low-pass horizontally: approximation (g vertically) plus
                 * detail X (h vertically). */
                VerticalPass(b0, 0,
                             ConstRowAt(approximation, approximationStep, PhaseTopRow(i, pg)) +
                                 s - g->left,
                             approximationStep, &pg->taps, lowColumns);
                VerticalPass(b0, 1,
                             ConstRowAt(detailX, detailXStep, PhaseTopRow(i, ph)) + s - g->left,
                             detailXStep, &ph->taps, lowColumns);
                SynthesisRow(out, b0 + g->left, e, g, 0);
                /* High-pass horizontally: detail Y and detail XY. */
                VerticalPass(b1, 0,
                             ConstRowAt(detailY, detailYStep, PhaseTopRow(i, pg)) + s - h->left,
                             detailYStep, &pg->taps, highColumns);
                VerticalPass(b1, 1,
                             ConstRowAt(detailXY, detailXYStep, PhaseTopRow(i, ph)) + s - h->left,
                             detailXYStep, &ph->taps, highColumns);
                SynthesisRow(out, b1 + h->left, e, h, 1);
            }
    }
    return vekOk;
}
