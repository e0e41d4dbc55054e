/* The SSE variant's wavelet rows (SSE intrinsics only): the vertical pass
 * with reversed, repeated taps (also the SSE2 variant's), the analysis row
 * from gathered even samples with streaming stores, and the SIMD synthesis
 * row that every SIMD variant uses (streaming only here). */
#define VEK_WT_SIMD_ROWS
#include <stdint.h>
#include <xmmintrin.h>

#include "primitives/VekWaveletRows.h"

/* Provides the row kernels that the shared wavelet drivers call, and the forward and inverse entry
   points that hand them over. Going forward, the driver filters source rows vertically into a work
   row, and the analysis row reduces that to one band row. Going back, band rows are combined
   vertically and the synthesis row runs twice per output row, first overwriting, then
   accumulating. */
void vekWTVerticalPassRepeated(float* out, int accumulate, const float* top, int step,
                               const VekTapRecord* taps, int n)
{
    /* The final 0 selects taps stored four times over; the SSE3 pass gives 1 to broadcast them. */
    vekWTVerticalPassSimd(out, accumulate, top, step, taps, n, 0);
}

/* Scalar until the output is 16-byte aligned, then four outputs from the
 * even samples of two loads, streamed to the band. */
static void AnalysisRow(float* out, const float* v, int e, const VekWTFwdFilter* filter,
                        int last)
{
    int x = 0;
    const int length = filter->taps.count;
    /* A band not even 4-byte aligned never reaches 16: all scalar. */
    const int groups = ((uintptr_t)out & 3) == 0;
    /* A streaming store needs a 16-byte aligned address, so up to three outputs are computed
       singly first. If the address of out ends in 4, x stops at 3, as 4 + 12 = 16; steps of four
       floats then keep the alignment. */
    for (; groups && x < e && ((uintptr_t)(out + x) & 15) != 0; ++x)
        out[x] = vekWTAnalysisOutput(v, x, filter);
    int streamed = 0;
    /* The last load of a group reaches v[2x + a + 7]. */
    for (; groups && x + 4 <= e && 2 * x + filter->anchor + 7 <= last; x += 4) {
        const float* window = v + 2 * x - filter->before;
        __m128 sum = _mm_setzero_ps();
        for (int j = 0; j < length; ++j) {
            __m128 low = _mm_loadu_ps(window + j), high = _mm_loadu_ps(window + j + 4);
            /* Lanes 0 and 2 of both loads are window samples j, j + 2, j + 4 and j + 6, one for
               each of outputs x to x + 3, so one repeated tap serves all four. */
            __m128 even = _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
            sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(filter->taps.taps + 4 * j), even));
        }
        _mm_stream_ps(out + x, sum);
        streamed = 1;
    }
    /* Streaming stores are weakly ordered; the fence puts them ahead of later stores. */
    if (streamed)
        _mm_sfence();
    /* Takes what the group loop refused. With e = 256, anchor 3 and last = 513, the group at x =
       252 would load v[514], so its four outputs are computed here. */
    for (; x < e; ++x)
        out[x] = vekWTAnalysisOutput(v, x, filter);
}

void vekWTSynthesisRowSimd(float* dst, const float* b, int e, const VekWTInvFilter* filter,
                           int accumulate, int streaming)
{
    VekWTSynthesisPhase first, second;
    vekWTSynthesisPhases(filter, &first, &second);
    /* Only an overwriting pass streams, to the aligned groups. */
    streaming = streaming && !accumulate;
    int streamed = 0;
    int x = 0;
    for (; x + 4 <= e; x += 4) {
        __m128 evenSum = _mm_setzero_ps(), oddSum = _mm_setzero_ps();
        const float* window = b + x + first.offset;
        for (int j = 0; j < first.count; ++j)
            evenSum = _mm_add_ps(evenSum, _mm_mul_ps(_mm_loadu_ps(first.reversed + 4 * j),
                                                     _mm_loadu_ps(window + j)));
        window = b + x + second.offset;
        for (int j = 0; j < second.count; ++j)
            oddSum = _mm_add_ps(oddSum, _mm_mul_ps(_mm_loadu_ps(second.reversed + 4 * j),
                                                   _mm_loadu_ps(window + j)));
        /* Interleaves the phases as even0 odd0 even1 odd1, then even2 odd2 even3 odd3, filling
           dst[2x] to dst[2x + 7]. */
        __m128 outLow = _mm_unpacklo_ps(evenSum, oddSum);
        __m128 outHigh = _mm_unpackhi_ps(evenSum, oddSum);
        float* at = dst + 2 * x;
        if (accumulate) {
            outLow = _mm_add_ps(outLow, _mm_loadu_ps(at));
            outHigh = _mm_add_ps(outHigh, _mm_loadu_ps(at + 4));
        }
        /* The address moves 32 bytes per group, so its alignment holds for the whole row: either
           every group streams or none does. */
        if (streaming && ((uintptr_t)at & 15) == 0) {
            _mm_stream_ps(at, outLow);
            _mm_stream_ps(at + 4, outHigh);
            streamed = 1;
            continue;
        }
        _mm_storeu_ps(at, outLow);
        _mm_storeu_ps(at + 4, outHigh);
    }
    if (streamed)
        _mm_sfence();
    /* With e = 6 the loop covers columns 0 to 3 and this call finishes 4 and 5. */
    vekWTSynthesisTail(dst, b, x, e, &first, &second, accumulate, 4);
}

static void SynthesisRow(float* dst, const float* b, int e, const VekWTInvFilter* filter,
                         int accumulate)
{
    vekWTSynthesisRowSimd(dst, b, e, filter, accumulate, 1);
}

static const VekWTKernels sseKernels = {VEK_WT_LAYOUT_SSE, vekWTVerticalPassRepeated,
                                        AnalysisRow, SynthesisRow};

VekResult vekiWTFwd_32f_C1R_v1(const float* source, int sourceStep, float* approximation,
                               int approximationStep, float* detailX, int detailXStep,
                               float* detailY, int detailYStep, float* detailXY,
                               int detailXYStep, VekExtent bandSize,
                               const VekWTFwdContext* context, uint8_t* workBuffer)
{
    return vekWTFwdWithKernels(&sseKernels, source, sourceStep, approximation, approximationStep,
                               detailX, detailXStep, detailY, detailYStep, detailXY,
                               detailXYStep, bandSize, context, workBuffer);
}

VekResult vekiWTInv_32f_C1R_v1(const float* approximation, int approximationStep,
                               const float* detailX, int detailXStep, const float* detailY,
                               int detailYStep, const float* detailXY, int detailXYStep,
                               VekExtent bandSize, float* destination, int destinationStep,
                               const VekWTInvContext* context, uint8_t* workBuffer)
{
    return vekWTInvWithKernels(&sseKernels, approximation, approximationStep, detailX,
                               detailXStep, detailY, detailYStep, detailXY, detailXYStep,
                               bandSize, destination, destinationStep, context, workBuffer);
}
