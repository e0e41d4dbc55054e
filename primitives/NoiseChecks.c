/* The additive-noise exports, compiled once per variant. Until the noise
 * family is built they make their documented argument checks and then
 * return vekErrNotAvailable, leaving image and seed unchanged. */
#include <stddef.h>

#include "primitives/VekVariants.h"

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

VekResult VEK_VARIANT_NAME(vekiAddRandUniform_Direct_32f_C1IR)(float* image, int step,
                                                              VekExtent size, float low,
                                                              float high, uint32_t* seed)
{
    (void)low, (void)high;
    VekResult status = CheckNoise(image, step, size, seed);
    return status != vekOk ? status : vekErrNotAvailable;
}

VekResult VEK_VARIANT_NAME(vekiAddRandGauss_Direct_32f_C1IR)(float* image, int step,
                                                            VekExtent size, float mean,
                                                            float standardDeviation,
                                                            uint32_t* seed)
{
    (void)mean, (void)standardDeviation;
    VekResult status = CheckNoise(image, step, size, seed);
    return status != vekOk ? status : vekErrNotAvailable;
}
