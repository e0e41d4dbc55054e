/* vekiAddRandUniform_Direct_32f_C1IR and vekiAddRandGauss_Direct_32f_C1IR,
 * shared by every variant: additive noise, in place, from one generator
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
 * results, the seed included, are the same in every variant. The paired
 * uniform pass is in NoiseSse2.c; variants 0 and 1 are defined here. */
#include <stddef.h>
#include <stdint.h>

#include "primitives/VekNoise.h"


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

VekResult vekAddRandUniformWith(VekPairedUniformPass* pairedPass, float* image, int step,
                                VekExtent size, float low, float high, uint32_t* seed)
{
    VekResult status = CheckNoise(image, step, size, seed);
    if (status != vekOk)
        return status;
    VekNoiseGenerator generator;
    vekNoiseStart(&generator, *seed);
    const int width = size.width;
    if (pairedPass != NULL && width >= 2) {
        pairedPass(&generator, image, step, size, low, high);
        *seed = generator.history[2];
        return vekOk;
    }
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

/* The same in every variant. */
VekResult vekAddRandGauss(float* image, int step, VekExtent size, float mean,
                          float standardDeviation, uint32_t* seed)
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

VekResult vekiAddRandUniform_Direct_32f_C1IR_v0(float* image, int step, VekExtent size,
                                                float low, float high, uint32_t* seed)
{
    return vekAddRandUniformWith(NULL, image, step, size, low, high, seed);
}

VekResult vekiAddRandGauss_Direct_32f_C1IR_v0(float* image, int step, VekExtent size,
                                              float mean, float standardDeviation, uint32_t* seed)
{
    return vekAddRandGauss(image, step, size, mean, standardDeviation, seed);
}

/* The SSE variant has no noise code of its own (SSE has no double lanes). */
VekResult vekiAddRandUniform_Direct_32f_C1IR_v1(float* image, int step, VekExtent size,
                                                float low, float high, uint32_t* seed)
{
    return vekAddRandUniformWith(NULL, image, step, size, low, high, seed);
}

VekResult vekiAddRandGauss_Direct_32f_C1IR_v1(float* image, int step, VekExtent size,
                                              float mean, float standardDeviation, uint32_t* seed)
{
    return vekAddRandGauss(image, step, size, mean, standardDeviation, seed);
}
