/* The SSE3 variant's differences from the SSE2 wavelet rows: the vertical
 * pass broadcasts each tap from the plain order, and the pair-laid analysis
 * row combines its partial sums with horizontal additions. */
#define VEK_WT_SIMD_ROWS
#include <pmmintrin.h>

#include "primitives/VekWaveletRows.h"

/* Builds the SSE3 kernel table and its entry points, which run the same drivers as the other
   variants. It supplies its own vertical pass and combining step, and borrows the SSE synthesis
   row with streaming turned off. */
static void VerticalPass(float* out, int accumulate, const float* top, int step,
                         const VekTapRecord* taps, int n)
{
    /* The final 1 selects broadcasting, so the taps must be in the plain layout, not the repeated
       one that the SSE and SSE2 passes read. */
    vekWTVerticalPassSimd(out, accumulate, top, step, taps, n, 1);
}

static __m128 CombineByHorizontalAdds(__m128 sum01, __m128 sum23)
{
    /* Adds lanes 0 and 1, then 2 and 3, of each operand, with sum01 filling the low half. The
       output order therefore matches the SSE2 shuffles. */
    return _mm_hadd_ps(sum01, sum23);
}

static void AnalysisRow(float* out, const float* v, int e, const VekWTFwdFilter* filter,
                        int last)
{
    (void)last;
    /* The pair helper takes no bound, so last is accepted just to fit the table's analysisRow
       slot. */
    vekWTAnalysisPairs(out, v, e, filter, CombineByHorizontalAdds);
}

static void SynthesisRow(float* dst, const float* b, int e, const VekWTInvFilter* filter,
                         int accumulate)
{
    vekWTSynthesisRowSimd(dst, b, e, filter, accumulate, 0);
}

/* The layout tag must agree with the kernels beside it, since it decides which contexts the
   drivers let through to them. */
static const VekWTKernels sse3Kernels = {VEK_WT_LAYOUT_SSE3, VerticalPass, AnalysisRow,
                                         SynthesisRow};

VekResult vekiWTFwd_32f_C1R_v3(const float* source, int sourceStep, float* approximation,
                               int approximationStep, float* detailX, int detailXStep,
                               float* detailY, int detailYStep, float* detailXY,
                               int detailXYStep, VekExtent bandSize,
                               const VekWTFwdContext* context, uint8_t* workBuffer)
{
    return vekWTFwdWithKernels(&sse3Kernels, source, sourceStep, approximation, approximationStep,
                               detailX, detailXStep, detailY, detailYStep, detailXY,
                               detailXYStep, bandSize, context, workBuffer);
}

VekResult vekiWTInv_32f_C1R_v3(const float* approximation, int approximationStep,
                               const float* detailX, int detailXStep, const float* detailY,
                               int detailYStep, const float* detailXY, int detailXYStep,
                               VekExtent bandSize, float* destination, int destinationStep,
                               const VekWTInvContext* context, uint8_t* workBuffer)
{
    return vekWTInvWithKernels(&sse3Kernels, approximation, approximationStep, detailX,
                               detailXStep, detailY, detailYStep, detailXY, detailXYStep,
                               bandSize, destination, destinationStep, context, workBuffer);
}
