/* The SSE2 variant's wavelet rows: the pair-laid analysis row, its partial
 * sums combined by shuffles; the vertical pass and synthesis row are
 * WaveletSse.c's (without streaming stores). */
#define VEK_WT_SIMD_ROWS
#include <emmintrin.h>

#include "primitives/VekWaveletRows.h"

/* Builds the SSE2 kernel table and its two entry points around the shared drivers. The analysis
   row passes its combining step to the pair helper as a function, while the vertical and synthesis
   kernels reuse the SSE code. */
static __m128 CombineByShuffles(__m128 sum01, __m128 sum23)
{
    /* Sums {1, 2, 3, 4} and {5, 6, 7, 8} shuffle to {1, 3, 5, 7} and {2, 4, 6, 8}, giving {3, 7,
       11, 15}: one total per adjacent pair, in order. */
    return _mm_add_ps(_mm_shuffle_ps(sum01, sum23, _MM_SHUFFLE(2, 0, 2, 0)),
                      _mm_shuffle_ps(sum01, sum23, _MM_SHUFFLE(3, 1, 3, 1)));
}

static void AnalysisRow(float* out, const float* v, int e, const VekWTFwdFilter* filter,
                        int last)
{
    (void)last;
    vekWTAnalysisPairs(out, v, e, filter, CombineByShuffles);
}

static void SynthesisRow(float* dst, const float* b, int e, const VekWTInvFilter* filter,
                         int accumulate)
{
    /* The final 0 sends each group through the unaligned stores, so no fence is needed. */
    vekWTSynthesisRowSimd(dst, b, e, filter, accumulate, 0);
}

/* The drivers return vekErrBadContext unless the context's variant equals this layout tag. */
static const VekWTKernels sse2Kernels = {VEK_WT_LAYOUT_SSE2, vekWTVerticalPassRepeated,
                                         AnalysisRow, SynthesisRow};

VekResult vekiWTFwd_32f_C1R_v2(const float* source, int sourceStep, float* approximation,
                               int approximationStep, float* detailX, int detailXStep,
                               float* detailY, int detailYStep, float* detailXY,
                               int detailXYStep, VekExtent bandSize,
                               const VekWTFwdContext* context, uint8_t* workBuffer)
{
    return vekWTFwdWithKernels(&sse2Kernels, source, sourceStep, approximation, approximationStep,
                               detailX, detailXStep, detailY, detailYStep, detailXY,
                               detailXYStep, bandSize, context, workBuffer);
}

/* A null work buffer is reported before the context is validated here, whereas the forward driver
   validates the context first. */
VekResult vekiWTInv_32f_C1R_v2(const float* approximation, int approximationStep,
                               const float* detailX, int detailXStep, const float* detailY,
                               int detailYStep, const float* detailXY, int detailXYStep,
                               VekExtent bandSize, float* destination, int destinationStep,
                               const VekWTInvContext* context, uint8_t* workBuffer)
{
    return vekWTInvWithKernels(&sse2Kernels, approximation, approximationStep, detailX,
                               detailXStep, detailY, detailYStep, detailXY, detailXYStep,
                               bandSize, destination, destinationStep, context, workBuffer);
}
