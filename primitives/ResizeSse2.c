/* The SSE2 variant's differences from the SSE resize kernels, shared by the
 * SSE3 variant: nearest neighbour copies four 32-bit patterns per integer
 * store, and the Lanczos weights are computed for four fractions at a time.
 * Everything else is ResizeSse.c's. */
#include <emmintrin.h>
#include <stdint.h>
#include <string.h>

#include "primitives/ResizeLanczosTable.h"
#include "primitives/VekResize.h"

static int32_t Bits(const float* pixel)
{
    int32_t bits;
    memcpy(&bits, pixel, sizeof bits);
    return bits;
}

static void NearestRow(float* dst, const float* row, const int* columns, int width)
{
    int i = 0;
    for (; i + 4 <= width; i += 4) {
        const int* c = columns + i;
        _mm_storeu_si128((__m128i*)(dst + i),
                         _mm_setr_epi32(Bits(row + c[0]), Bits(row + c[1]), Bits(row + c[2]),
                                        Bits(row + c[3])));
    }
    for (; i < width; ++i)
        memcpy(dst + i, row + columns[i], sizeof(float));
}

/* For each of the six taps, the weights of four fractions at once: the same
 * single-precision formula as the scalar one, lane by lane. */
static void LanczosWeights(float* weights, const float* fractions, int count)
{
    const __m128 hundred = _mm_set1_ps(100.0f), three = _mm_set1_ps(3.0f);
    const __m128 minusThree = _mm_set1_ps(-3.0f);
    const __m128 signBit = _mm_set1_ps(-0.0f);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128 f = _mm_loadu_ps(fractions + i);
        for (int k = 0; k < VEK_LANCZOS_TAPS; ++k) {
            const __m128 x = _mm_sub_ps(_mm_set1_ps((float)(k - 2)), f);
            const __m128 inside = _mm_and_ps(_mm_cmpgt_ps(x, minusThree), _mm_cmplt_ps(x, three));
            /* Outside lanes index 0; their weight is masked off below. */
            const __m128 a = _mm_and_ps(_mm_mul_ps(_mm_andnot_ps(signBit, x), hundred), inside);
            const __m128i n = _mm_cvttps_epi32(a);
            int32_t index[4];
            _mm_storeu_si128((__m128i*)index, n);
            const __m128 low = _mm_setr_ps(vekLanczosTable[index[0]], vekLanczosTable[index[1]],
                                           vekLanczosTable[index[2]], vekLanczosTable[index[3]]);
            const __m128 high =
                _mm_setr_ps(vekLanczosTable[index[0] + 1], vekLanczosTable[index[1] + 1],
                            vekLanczosTable[index[2] + 1], vekLanczosTable[index[3] + 1]);
            const __m128 w = _mm_add_ps(
                low, _mm_mul_ps(_mm_sub_ps(high, low), _mm_sub_ps(a, _mm_cvtepi32_ps(n))));
            float lanes[4];
            _mm_storeu_ps(lanes, _mm_and_ps(w, inside));
            for (int lane = 0; lane < 4; ++lane)
                weights[VEK_LANCZOS_TAPS * (i + lane) + k] = lanes[lane];
        }
    }
    for (; i < count; ++i)
        for (int k = 0; k < VEK_LANCZOS_TAPS; ++k)
            weights[VEK_LANCZOS_TAPS * i + k] =
                vekLanczosWeightScalar((float)(k - 2) - fractions[i]);
}

static const VekResizeKernels sse2Kernels = {
    NearestRow,                 vekResizeLinearRowSse,     vekResizeLinearCombineSse,
    vekResizeCubicRowSse,       vekResizeCubicCombineSse,  vekResizeLanczosRowSse,
    vekResizeLanczosCombineSse, LanczosWeights,            vekResizeAddRowSse};

VekResult vekiResize_32f_C1R_v2(const float* source, VekExtent sourceSize, int sourceStep,
                                VekRegion sourceRegion, float* destination, int destinationStep,
                                VekExtent destinationSize, double xFactor, double yFactor,
                                int interpolation)
{
    return vekResizeWithKernels(&sse2Kernels, source, sourceSize, sourceStep, sourceRegion,
                                destination, destinationStep, destinationSize, xFactor, yFactor,
                                interpolation);
}

/* The SSE3 variant has no resize kernels of its own. */
VekResult vekiResize_32f_C1R_v3(const float* source, VekExtent sourceSize, int sourceStep,
                                VekRegion sourceRegion, float* destination, int destinationStep,
                                VekExtent destinationSize, double xFactor, double yFactor,
                                int interpolation)
{
    return vekResizeWithKernels(&sse2Kernels, source, sourceSize, sourceStep, sourceRegion,
                                destination, destinationStep, destinationSize, xFactor, yFactor,
                                interpolation);
}
