/* The resize export, the same in every variant until the resize family is
 * built: it makes its documented argument checks (in their order, through
 * whichever driver the interpolation selects) and then returns
 * vekErrNotAvailable, writing nothing. */
#include <stddef.h>

#include "primitives/VekVariants.h"

/* Screens resize arguments and reports which one is unacceptable. The exported wrappers all
   forward to Resize, which runs CheckCommon first and looks at the interpolation mode only once
   that has passed, so with several bad arguments the earliest test picks the status. Image
   pointers are compared with NULL and never dereferenced. */
enum { kNearest = 1, kLinear = 2, kCubic = 4, kSuper = 8, kLanczos = 16 };

/* Checks 1 to 8, shared by both drivers. */
static VekResult CheckCommon(const float* source, VekExtent sourceSize, int sourceStep,
                             VekRegion region, const float* destination, int destinationStep,
                             VekExtent destinationSize, double xFactor, double yFactor)
{
    if (source == NULL || destination == NULL)
        return vekErrNullPointer;
    if (sourceSize.width < 1 || sourceSize.height < 1)
        return vekErrBadSize;
    if (sourceStep < 1 || destinationStep < 1)
        return vekErrBadStep;
    if (region.x < 0 || region.y < 0)
        return vekErrBadSize;
    if (region.width < 1 || region.height < 1)
        return vekErrBadSize;
    /* Only the region's origin must lie inside the source; a region running past the right or
       bottom edge passes. With a source width of 10, x = 9 and width 5 is accepted, while x = 10
       gives the warning. */
    if (region.x >= sourceSize.width || region.y >= sourceSize.height)
        return vekWarnRoiOutside;
    if (destinationSize.width < 1 || destinationSize.height < 1)
        return vekErrBadSize;
    /* Written so that a NaN factor fails too. */
    if (!(xFactor > 0.0) || !(yFactor > 0.0))
        return vekErrBadFactor;
    return vekOk;
}

static VekResult Resize(const float* source, VekExtent sourceSize, int sourceStep,
                        VekRegion sourceRegion, float* destination, int destinationStep,
                        VekExtent destinationSize, double xFactor, double yFactor,
                        int interpolation)
{
    VekResult status = CheckCommon(source, sourceSize, sourceStep, sourceRegion, destination,
                                   destinationStep, destinationSize, xFactor, yFactor);
    /* The outside-region warning ends the call here too, so a bad interpolation is not reported in
       that case. */
    if (status != vekOk)
        return status;
    /* Both factors are known to be positive and not NaN by now, so supersampling needs each to be
       at most 1. Factors 0.5 and 1.0 qualify; 0.5 and 2.0 do not, and kSuper then falls through to
       the error below. */
    int supersampling = interpolation == kSuper && !(xFactor > 1.0) && !(yFactor > 1.0);
    if (!supersampling && interpolation != kNearest && interpolation != kLinear &&
        interpolation != kCubic && interpolation != kLanczos)
        return vekErrBadInterpolation;
    return vekErrNotAvailable;
}

/* Pastes the variant number onto the exported name, which gives each variant its own symbol over
   the one shared body. */
#define VEK_PENDING_RESIZE(v)                                                                 \
    VekResult vekiResize_32f_C1R_v##v(const float* source, VekExtent sourceSize,              \
                                      int sourceStep, VekRegion sourceRegion,                 \
                                      float* destination, int destinationStep,                \
                                      VekExtent destinationSize, double xFactor,              \
                                      double yFactor, int interpolation)                      \
    {                                                                                         \
        return Resize(source, sourceSize, sourceStep, sourceRegion, destination,              \
                      destinationStep, destinationSize, xFactor, yFactor, interpolation);     \
    }

VEK_PENDING_RESIZE(0)
VEK_PENDING_RESIZE(1)
VEK_PENDING_RESIZE(2)
VEK_PENDING_RESIZE(3)
