/* The SSE2 variant's paired uniform pass, which the SSE3 variant shares:
 * the borrow sequence in integer registers, the congruential one in two
 * lanes advanced two steps at a time, each noise value rounded to float and
 * added in single precision. The region's last pixel takes a single step,
 * so the written-back seed is that of the scalar path. */
#include <emmintrin.h>
#include <stddef.h>
#include <stdint.h>

#include "primitives/VekNoise.h"

typedef unsigned char Byte;

static float* RowAt(float* image, int step, ptrdiff_t row)
{
    return (float*)((Byte*)image + row * (ptrdiff_t)step);
}

static void PairedUniformPass(VekNoiseGenerator* generator, float* image, int step,
                              VekExtent size, float low, float high)
{
    const int width = size.width;
    /* Two pixels per step pair: the borrow sequence in integer registers,
     * the congruential one in two lanes advanced two steps at a time. */
    const double pairScale = (double)(float)(high - low) * UNIFORM_SCALE;
    const double pairMid = (double)(float)(low + high) * 0.5;
    const __m128d scale = _mm_set1_pd(pairScale);
    const __m128d mid = _mm_set1_pd(pairMid);
    const uint32_t e1 = vekNoiseCongruentialNext(VEK_NOISE_CONGRUENTIAL_START);
    const uint32_t e2 = vekNoiseCongruentialNext(e1);
    __m128i congruential = _mm_set_epi32(0, (int)e2, 0, (int)e1);
    const __m128i multiplier = _mm_set1_epi32((int)VEK_NOISE_PAIR_MULTIPLIER);
    const __m128i increment = _mm_set1_epi32((int)VEK_NOISE_PAIR_INCREMENT);
    float carried = 0.0f;  /* second value of a pair that ran into the next row */
    int hasCarried = 0;
    for (ptrdiff_t rowIndex = 0; rowIndex < size.height; ++rowIndex) {
        float* row = RowAt(image, step, rowIndex);
        int column = 0;
        if (hasCarried) {
            row[0] += carried;
            hasCarried = 0;
            column = 1;
        }
        const int lastRow = rowIndex == size.height - 1;
        while (column < width) {
            uint32_t first = vekNoiseBorrowStep(generator);
            if (column + 1 == width && lastRow) {
                /* The region's last pixel takes one step, no pair, so the
                 * written-back seed is that of the scalar path. */
                int32_t r = (int32_t)(first + (uint32_t)_mm_cvtsi128_si32(congruential));
                row[column] += (float)(r * pairScale + pairMid);
                break;
            }
            uint32_t second = vekNoiseBorrowStep(generator);
            __m128i borrow = _mm_set_epi32(0, (int)second, 0, (int)first);
            __m128i r = _mm_add_epi32(borrow, congruential);
            r = _mm_shuffle_epi32(r, _MM_SHUFFLE(3, 1, 2, 0));
            __m128 noise = _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(r), scale), mid));
            congruential = _mm_add_epi32(_mm_mul_epu32(congruential, multiplier), increment);
            float values[4];
            _mm_storeu_ps(values, noise);
            row[column] += values[0];
            if (column + 1 < width) {
                row[column + 1] += values[1];
            } else {
                carried = values[1];
                hasCarried = 1;
            }
            column += 2;
        }
    }
}

VekResult vekiAddRandUniform_Direct_32f_C1IR_v2(float* image, int step, VekExtent size,
                                                float low, float high, uint32_t* seed)
{
    return vekAddRandUniformWith(PairedUniformPass, image, step, size, low, high, seed);
}

VekResult vekiAddRandGauss_Direct_32f_C1IR_v2(float* image, int step, VekExtent size,
                                              float mean, float standardDeviation, uint32_t* seed)
{
    return vekAddRandGauss(image, step, size, mean, standardDeviation, seed);
}

VekResult vekiAddRandUniform_Direct_32f_C1IR_v3(float* image, int step, VekExtent size,
                                                float low, float high, uint32_t* seed)
{
    return vekAddRandUniformWith(PairedUniformPass, image, step, size, low, high, seed);
}

VekResult vekiAddRandGauss_Direct_32f_C1IR_v3(float* image, int step, VekExtent size,
                                              float mean, float standardDeviation, uint32_t* seed)
{
    return vekAddRandGauss(image, step, size, mean, standardDeviation, seed);
}
