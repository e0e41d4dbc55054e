/* The wavelet exports, compiled once per variant. Until the transform family
 * is built they make their documented argument checks and then return
 * vekErrNotAvailable. No context can be built yet, so every non-NULL
 * context fails validation. */
#include <stddef.h>

#include "primitives/VekVariants.h"

/* Answers the wavelet calls with status codes alone: no transform runs and no context is created
   or released. The two creators pass their arguments through one shared check, and the first
   failure found, in the order NULL pointers, lengths, anchors, is what the caller gets. The other
   calls settle on the context pointer, which is compared with NULL and not followed; the inverse
   transform also tests its work buffer. */
static VekResult CheckInitAlloc(const void* context, const float* lowTaps, int lowLength,
                                int lowAnchor, const float* highTaps, int highLength,
                                int highAnchor)
{
    if (context == NULL || lowTaps == NULL || highTaps == NULL)
        return vekErrNullPointer;
    if (lowLength < 2 || highLength < 2)
        return vekErrBadSize;
    /* Runs after the length test, so each upper bound is at least 2 here. For length 4 the anchors
       0 to 3 pass and 4 fails. */
    if (lowAnchor < 0 || highAnchor < 0 || lowAnchor >= lowLength || highAnchor >= highLength)
        return vekErrBadAnchor;
    return vekOk;
}

static VekResult CheckContext(const void* context)
{
    /* The pointer is not followed, so what it points to makes no difference to the result. */
    return context == NULL ? vekErrNullPointer : vekErrBadContext;
}

VekResult VEK_VARIANT_NAME(vekiWTFwdInitAlloc_32f_C1R)(VekWTFwdContext** context,
                                                      const float* lowTaps, int lowLength,
                                                      int lowAnchor, const float* highTaps,
                                                      int highLength, int highAnchor)
{
    VekResult status = CheckInitAlloc(context, lowTaps, lowLength, lowAnchor, highTaps,
                                      highLength, highAnchor);
    /* The return has to come before the store below: context itself may be NULL at this point, and
       on rejected arguments the caller's variable keeps its old value. */
    if (status != vekOk)
        return status;
    *context = NULL;
    /* Good arguments end here too, with the caller's pointer already set to NULL so that it cannot
       be mistaken for a built context. */
    return vekErrNotAvailable;
}

VekResult VEK_VARIANT_NAME(vekiWTInvInitAlloc_32f_C1R)(VekWTInvContext** context,
                                                      const float* lowTaps, int lowLength,
                                                      int lowAnchor, const float* highTaps,
                                                      int highLength, int highAnchor)
{
    VekResult status = CheckInitAlloc(context, lowTaps, lowLength, lowAnchor, highTaps,
                                      highLength, highAnchor);
    /* As in the forward creator, *context is written only once the arguments have passed. */
    if (status != vekOk)
        return status;
    *context = NULL;
    return vekErrNotAvailable;
}

VekResult VEK_VARIANT_NAME(vekiWTFwdFree_32f_C1R)(VekWTFwdContext* context)
{
    return CheckContext(context);
}

VekResult VEK_VARIANT_NAME(vekiWTInvFree_32f_C1R)(VekWTInvContext* context)
{
    return CheckContext(context);
}

VekResult VEK_VARIANT_NAME(vekiWTFwdGetBufSize_C1R)(const VekWTFwdContext* context,
                                                   int* bufferSize)
{
    (void)bufferSize; /* checked only after the context has validated */
    return CheckContext(context);
}

VekResult VEK_VARIANT_NAME(vekiWTInvGetBufSize_C1R)(const VekWTInvContext* context,
                                                   int* bufferSize)
{
    (void)bufferSize;
    return CheckContext(context);
}

VekResult VEK_VARIANT_NAME(vekiWTFwd_32f_C1R)(const float* source, int sourceStep,
                                             float* approximation, int approximationStep,
                                             float* detailX, int detailXStep, float* detailY,
                                             int detailYStep, float* detailXY, int detailXYStep,
                                             VekExtent bandSize, const VekWTFwdContext* context,
                                             uint8_t* workBuffer)
{
    (void)source, (void)sourceStep, (void)approximation, (void)approximationStep;
    (void)detailX, (void)detailXStep, (void)detailY, (void)detailYStep;
    (void)detailXY, (void)detailXYStep, (void)bandSize, (void)workBuffer;
    /* The images, steps and band size play no part in the status: a call with NULL images and a
       non-NULL context still gets vekErrBadContext. */
    return CheckContext(context);
}

VekResult VEK_VARIANT_NAME(vekiWTInv_32f_C1R)(const float* approximation, int approximationStep,
                                             const float* detailX, int detailXStep,
                                             const float* detailY, int detailYStep,
                                             const float* detailXY, int detailXYStep,
                                             VekExtent bandSize, float* destination,
                                             int destinationStep,
                                             const VekWTInvContext* context, uint8_t* workBuffer)
{
    (void)approximation, (void)approximationStep, (void)detailX, (void)detailXStep;
    (void)detailY, (void)detailYStep, (void)detailXY, (void)detailXYStep;
    (void)bandSize, (void)destination, (void)destinationStep;
    /* The inverse checks the work buffer before validating the context. */
    if (context == NULL || workBuffer == NULL)
        return vekErrNullPointer;
    /* Reached with both pointers non-NULL. A NULL workBuffer beside a non-NULL context gives
       vekErrNullPointer here but vekErrBadContext in the forward transform. */
    return vekErrBadContext;
}
