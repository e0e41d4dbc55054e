/* vekiAddRandUniform_Direct_32f_C1IR and vekiAddRandGauss_Direct_32f_C1IR,
 * compiled once per variant: additive noise, in place, from one generator
 * per call, a subtract-with-borrow sequence (modulo 2^32 - 18, seeded from
 * the caller's seed) plus a congruential one that always restarts at the same
 * value. The seed is written back with the last subtract-with-borrow value,
 * so equal settings give equal noise.
 *
 * Pixels are visited row by row from the top, left to right, and the
 * generator runs on across row ends. The formulas are evaluated in double and
 * rounded to float when the pixel is stored, except in the two-pixel uniform
 * body of the SSE2 and SSE3 variants, which rounds each noise value to float
 * and adds it in single precision (it may differ in the last bit). Integer
 * results, the seed included, are the same in every variant. */
#include <stddef.h>
#include <stdint.h>

#include "primitives/VekNoise.h"
#include "primitives/VekVariants.h"

#if VEK_VARIANT >= 2 && defined(__SSE2__)
#define NOISE_PAIRED_UNIFORM 1
#include <emmintrin.h>
#else
#define NOISE_PAIRED_UNIFORM 0
#endif

#define UNIFORM_SCALE 2.3283064365387e-10 /* 2^-32 to 14 digits */
#define GAUSS_SCALE 4.656612873077e-10    /* 2^-31 to 13 digits */

typedef unsigned char Byte;

static VekResult CheckNoise(const float* image, int step, VekExtent size, const uint32_t* seed)
{
    if (image == NULL)
        return vekErrNullPointer;
    if (seed == NULL)
        return vekErrNullPointer;
    if (size.height < 1)
        return vekErrBadSize;
    if (size.width < 1)
        return vekErrBadSize;
    if (step < 1)
        return vekErrBadStep;
    return vekOk;
}

static float* RowAt(float* image, int step, ptrdiff_t row)
{
    return (float*)((Byte*)image + row * (ptrdiff_t)step);
}

VekResult VEK_VARIANT_NAME(vekiAddRandUniform_Direct_32f_C1IR)(float* image, int step,
                                                              VekExtent size, float low,
                                                              float high, uint32_t* seed)
{
    VekResult status = CheckNoise(image, step, size, seed);
    if (status != vekOk)
        return status;
    VekNoiseGenerator generator;
    vekNoiseStart(&generator, *seed);
    const int width = size.width;
#if NOISE_PAIRED_UNIFORM
    if (width >= 2) {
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
                uint32_t first = vekNoiseBorrowStep(&generator);
                if (column + 1 == width && lastRow) {
                    /* The region's last pixel takes one step, no pair, so the
                     * written-back seed is that of the scalar path. */
                    int32_t r = (int32_t)(first + (uint32_t)_mm_cvtsi128_si32(congruential));
                    row[column] += (float)(r * pairScale + pairMid);
                    break;
                }
                uint32_t second = vekNoiseBorrowStep(&generator);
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
        *seed = generator.history[2];
        return vekOk;
    }
#endif
    const double scale = ((double)high - (double)low) * UNIFORM_SCALE;
    const double mid = ((double)low + (double)high) * 0.5;
    for (ptrdiff_t rowIndex = 0; rowIndex < size.height; ++rowIndex) {
        float* row = RowAt(image, step, rowIndex);
        for (int column = 0; column < width; ++column) {
            int32_t r = vekNoiseStep(&generator);
            row[column] = (float)((r * scale + mid) + row[column]);
        }
    }
    *seed = generator.history[2];
    return vekOk;
}

VekResult VEK_VARIANT_NAME(vekiAddRandGauss_Direct_32f_C1IR)(float* image, int step,
                                                            VekExtent size, float mean,
                                                            float standardDeviation,
                                                            uint32_t* seed)
{
    VekResult status = CheckNoise(image, step, size, seed);
    if (status != vekOk)
        return status;
    VekNoiseGenerator generator;
    vekNoiseStart(&generator, *seed);
    /* Polar method: each accepted pair gives two normals, the second going
     * to the next pixel in visiting order (also across a row end). */
    double pendingFactor = 0.0, pendingNormal = 0.0;
    int pending = 0;
    for (ptrdiff_t rowIndex = 0; rowIndex < size.height; ++rowIndex) {
        float* row = RowAt(image, step, rowIndex);
        for (int column = 0; column < size.width; ++column) {
            double factor, normal;
            if (pending) {
                factor = pendingFactor;
                normal = pendingNormal;
                pending = 0;
            } else {
                double u1, u2, s;
                do {
                    u1 = vekNoiseStep(&generator) * GAUSS_SCALE;
                    u2 = vekNoiseStep(&generator) * GAUSS_SCALE;
                    s = u1 * u1 + u2 * u2;
                } while (s >= 1.0 || s == 0.0);
                double f = vekNoiseSqrt(vekNoiseLog(s) * (-2.0) / s);
                factor = standardDeviation * f;
                normal = u1;
                pendingFactor = factor;
                pendingNormal = u2;
                pending = 1;
            }
            row[column] = (float)((factor * normal + mean) + row[column]);
        }
    }
    *seed = generator.history[2];
    return vekOk;
}
