/* Internal: the noise generator shared by every variant of the noise family,
 * and the two pieces of math it needs, kept here so the library needs
 * nothing beyond the C library (glibc's log and sqrt live in libm). */
#ifndef OSTREL_PRIMITIVES_VEKNOISE_H
#define OSTREL_PRIMITIVES_VEKNOISE_H

#include <stdint.h>
#include <string.h>

#include "primitives/VekVariants.h"

#define UNIFORM_SCALE 2.3283064365387e-10 /* 2^-32 to 14 digits */
#define VEK_NOISE_CONGRUENTIAL_START 1131199209u
#define VEK_NOISE_MULTIPLIER 69069u
#define VEK_NOISE_INCREMENT 1013904243u
/* Two congruential steps at once: 69069^2 and 69069 * c + c, modulo 2^32. */
#define VEK_NOISE_PAIR_MULTIPLIER 475559465u
#define VEK_NOISE_PAIR_INCREMENT 924302730u

typedef struct VekNoiseGenerator {
    uint32_t history[3];  /* x[n-3], x[n-2], x[n-1] */
    uint32_t carry;       /* 0 or 0xFFFFFFFF (-1) */
    uint32_t congruential;
} VekNoiseGenerator;

static inline uint32_t vekNoiseCongruentialNext(uint32_t e)
{
    return VEK_NOISE_MULTIPLIER * e + VEK_NOISE_INCREMENT;
}

/* The seed is the newest history value; two congruential steps from it make
 * the older two. */
static inline void vekNoiseStart(VekNoiseGenerator* generator, uint32_t seed)
{
    uint32_t s1 = vekNoiseCongruentialNext(seed);
    uint32_t s2 = vekNoiseCongruentialNext(s1);
    generator->history[0] = s2;
    generator->history[1] = s1;
    generator->history[2] = seed;
    generator->carry = 0xFFFFFFFFu;
    generator->congruential = VEK_NOISE_CONGRUENTIAL_START;
}

/* One subtract-with-borrow step (modulo 2^32 - 18, the borrow taken from the
 * sign of the wrapped difference); returns x[n]. */
static inline uint32_t vekNoiseBorrowStep(VekNoiseGenerator* generator)
{
    uint32_t difference = generator->history[1] - generator->history[0] + generator->carry;
    /* Without a branch: the sign is a coin toss the predictor would lose. */
    uint32_t borrow = (uint32_t)-(int32_t)(difference >> 31);
    uint32_t value = difference - (18u & borrow);
    generator->carry = borrow;
    generator->history[0] = generator->history[1];
    generator->history[1] = generator->history[2];
    generator->history[2] = value;
    return value;
}

/* One whole step: the output x[n] + e[n] as a signed 32-bit number. */
static inline int32_t vekNoiseStep(VekNoiseGenerator* generator)
{
    uint32_t value = vekNoiseBorrowStep(generator);
    generator->congruential = vekNoiseCongruentialNext(generator->congruential);
    return (int32_t)(value + generator->congruential);
}

/* Natural logarithm of a positive normal double (the polar method's s lies in
 * (2^-62, 1)): value = m * 2^k with m in [sqrt(1/2), sqrt(2)), and
 * ln m = 2 atanh(z), z = (m - 1) / (m + 1), |z| < 0.172, by its series. */
static inline double vekNoiseLog(double value)
{
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    int exponent = (int)((bits >> 52) & 0x7FF) - 1023;
    bits = (bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull;
    double mantissa;
    memcpy(&mantissa, &bits, sizeof mantissa);
    if (mantissa > 1.4142135623730951) {
        mantissa *= 0.5;
        ++exponent;
    }
    const double z = (mantissa - 1.0) / (mantissa + 1.0);
    const double z2 = z * z;
    /* z^2 < 0.0295, so 14 terms reach far below double precision. The
     * series z^2/3 + z^4/5 + ... runs as two interleaved chains in z^4 (even
     * and odd terms), halving the dependent multiply-adds. */
    static const double inverseOdd[13] = {1.0 / 3,  1.0 / 5,  1.0 / 7,  1.0 / 9,  1.0 / 11,
                                          1.0 / 13, 1.0 / 15, 1.0 / 17, 1.0 / 19, 1.0 / 21,
                                          1.0 / 23, 1.0 / 25, 1.0 / 27};
    const double z4 = z2 * z2;
    double even = inverseOdd[12], odd = inverseOdd[11];
    for (int k = 10; k >= 0; k -= 2) {
        even = even * z4 + inverseOdd[k];
        if (k > 0)
            odd = odd * z4 + inverseOdd[k - 1];
    }
    const double series = z2 * (even + z2 * odd);
    const double lnTwoHigh = 6.93147180369123816490e-01;
    const double lnTwoLow = 1.90821492927058770002e-10;
    return exponent * lnTwoHigh + (2.0 * z + 2.0 * z * series + exponent * lnTwoLow);
}

/* The processor's square-root instruction (the noise sources are built
 * without errno handling, so no library call is left behind). */
static inline double vekNoiseSqrt(double value)
{
    return __builtin_sqrt(value);
}


/* One instruction set's uniform pass over the whole region (two pixels per
 * step pair), used for regions at least two pixels wide. */
typedef void VekPairedUniformPass(VekNoiseGenerator* generator, float* image, int step,
                                  VekExtent size, float low, float high);

/* The drivers shared by every variant (Noise.c); a NULL pass runs scalar. */
VekResult vekAddRandUniformWith(VekPairedUniformPass* pairedPass, float* image, int step,
                                VekExtent size, float low, float high, uint32_t* seed);
VekResult vekAddRandGauss(float* image, int step, VekExtent size, float mean,
                          float standardDeviation, uint32_t* seed);

#endif
