/* vekiWTFwd_32f_C1R and vekiWTInv_32f_C1R: the strip and pass drivers shared
 * by every variant, and variant 0's scalar rows. One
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
 * sums combined by shuffles or horizontal additions). Their rows are in
 * WaveletSse.c, WaveletSse2.c and WaveletSse3.c. */
#include <stddef.h>
#include <stdint.h>

#include "primitives/VekWaveletRows.h"

static float* RowAt(float* image, int step, ptrdiff_t row)
{
    return (float*)((VekWTByte*)image + row * (ptrdiff_t)step);
}

/* ------------------------------------------------------------------ forward */

VekResult vekWTFwdWithKernels(const VekWTKernels* kernels, const float* source, int sourceStep,
                              float* approximation, int approximationStep, float* detailX,
                              int detailXStep, float* detailY, int detailYStep,
                              float* detailXY, int detailXYStep, VekExtent bandSize,
                              const VekWTFwdContext* context, uint8_t* workBuffer)
{
    if (context == NULL)
        return vekErrNullPointer;
    /* A context laid out for another variant would be misread. */
    if (!vekWTFwdContextValid(context) || context->variant != kernels->layout)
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
            kernels->verticalPass(v0, 0, vekWTConstRowAt(firstColumn, sourceStep, 2 * i - low->before),
                         sourceStep, &low->taps, n);
            kernels->verticalPass(v1, 0, vekWTConstRowAt(firstColumn, sourceStep, 2 * i - high->before),
                         sourceStep, &high->taps, n);
            kernels->analysisRow(RowAt(approximation, approximationStep, i) + s, v0 + left, e, low, last);
            kernels->analysisRow(RowAt(detailY, detailYStep, i) + s, v0 + left, e, high, last);
            kernels->analysisRow(RowAt(detailX, detailXStep, i) + s, v1 + left, e, low, last);
            kernels->analysisRow(RowAt(detailXY, detailXYStep, i) + s, v1 + left, e, high, last);
        }
    }
    return vekOk;
}

/* ------------------------------------------------------------------ inverse */

/* The first row of a phase's sum for band row i: i + anchor - count + 1. */
static ptrdiff_t PhaseTopRow(ptrdiff_t i, const VekWTPhase* phase)
{
    return i + phase->anchor - phase->taps.count + 1;
}

VekResult vekWTInvWithKernels(const VekWTKernels* kernels, const float* approximation,
                              int approximationStep, const float* detailX, int detailXStep,
                              const float* detailY, int detailYStep, const float* detailXY,
                              int detailXYStep, VekExtent bandSize, float* destination,
                              int destinationStep, const VekWTInvContext* context,
                              uint8_t* workBuffer)
{
    if (context == NULL || workBuffer == NULL)
        return vekErrNullPointer;
    if (!vekWTInvContextValid(context) || context->variant != kernels->layout)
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
                kernels->verticalPass(b0, 0,
                             vekWTConstRowAt(approximation, approximationStep, PhaseTopRow(i, pg)) +
                                 s - g->left,
                             approximationStep, &pg->taps, lowColumns);
                kernels->verticalPass(b0, 1,
                             vekWTConstRowAt(detailX, detailXStep, PhaseTopRow(i, ph)) + s - g->left,
                             detailXStep, &ph->taps, lowColumns);
                kernels->synthesisRow(out, b0 + g->left, e, g, 0);
                /* High-pass horizontally: detail Y and detail XY. */
                kernels->verticalPass(b1, 0,
                             vekWTConstRowAt(detailY, detailYStep, PhaseTopRow(i, pg)) + s - h->left,
                             detailYStep, &pg->taps, highColumns);
                kernels->verticalPass(b1, 1,
                             vekWTConstRowAt(detailXY, detailXYStep, PhaseTopRow(i, ph)) + s - h->left,
                             detailXYStep, &ph->taps, highColumns);
                kernels->synthesisRow(out, b1 + h->left, e, h, 1);
            }
    }
    return vekOk;
}

/* ------------------------------------------------------- variant 0: scalar */

/* Exact products in double, each vertical partial sum rounded to float. */
static void VerticalPass(float* out, int accumulate, const float* top, int step,
                         const VekTapRecord* taps, int n)
{
    const int count = taps->count;
    for (int j = 0; j < count; ++j) {
        const double tap = vekWTVerticalTap(taps, j, VEK_WT_LAYOUT_SCALAR);
        const float* row = vekWTConstRowAt(top, step, j);
        if (j == 0 && !accumulate)
            for (int c = 0; c < n; ++c)
                out[c] = (float)(tap * row[c]);
        else
            for (int c = 0; c < n; ++c)
                out[c] = (float)(out[c] + tap * row[c]);
    }
}

static void AnalysisRow(float* out, const float* v, int e, const VekWTFwdFilter* filter,
                        int last)
{
    (void)last;
    for (int x = 0; x < e; ++x)
        out[x] = vekWTAnalysisOutput(v, x, filter);
}

static void SynthesisRow(float* dst, const float* b, int e, const VekWTInvFilter* filter,
                         int accumulate)
{
    VekWTSynthesisPhase first, second;
    vekWTSynthesisPhases(filter, &first, &second);
    vekWTSynthesisTail(dst, b, 0, e, &first, &second, accumulate, 1);
}

static const VekWTKernels scalarKernels = {VEK_WT_LAYOUT_SCALAR, VerticalPass, AnalysisRow,
                                           SynthesisRow};

VekResult vekiWTFwd_32f_C1R_v0(const float* source, int sourceStep, float* approximation,
                               int approximationStep, float* detailX, int detailXStep,
                               float* detailY, int detailYStep, float* detailXY,
                               int detailXYStep, VekExtent bandSize,
                               const VekWTFwdContext* context, uint8_t* workBuffer)
{
    return vekWTFwdWithKernels(&scalarKernels, source, sourceStep, approximation,
                               approximationStep, detailX, detailXStep, detailY, detailYStep,
                               detailXY, detailXYStep, bandSize, context, workBuffer);
}

VekResult vekiWTInv_32f_C1R_v0(const float* approximation, int approximationStep,
                               const float* detailX, int detailXStep, const float* detailY,
                               int detailYStep, const float* detailXY, int detailXYStep,
                               VekExtent bandSize, float* destination, int destinationStep,
                               const VekWTInvContext* context, uint8_t* workBuffer)
{
    return vekWTInvWithKernels(&scalarKernels, approximation, approximationStep, detailX,
                               detailXStep, detailY, detailYStep, detailXY, detailXYStep,
                               bandSize, destination, destinationStep, context, workBuffer);
}
