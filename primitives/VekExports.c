/* The fifteen exports. Each only jumps through the bound variant's table, which
 * the load-time waterfall chooses whole. */
#include "primitives/OstrelVek.h"

#include "primitives/VekCpu.h"
#include "primitives/VekDispatch.h"


/* Stays -1 until the constructor has run; afterwards it holds 0 to 3, as a failed waterfall ends
   the process instead of returning. */
static int boundVariant = -1;

/* Runs when the library is loaded, before main or before dlopen returns. The waterfall fills
   vekBoundTable through its address and boundVariant takes the returned index, so both describe
   the same table. The exports use the pointer without a NULL test, so a constructor that runs
   earlier must not call them. */
__attribute__((constructor)) static void vekProcessAttach(void)
{
    boundVariant = vekAttachOrExit(vekVariantTables, vekGetCpuClass(), &vekBoundTable);
}

/* Can be lower than the processor's class: in class 3, with table 3 incomplete and table 2
   complete, it gives 2. */
int vekBoundVariant(void)
{
    return boundVariant;
}

/* Every variant's entry is vekMallocBytes, so a length of 0 or less gives NULL. The block starts
   above the address malloc returned, to be 32-byte aligned, so it must be released with veksFree,
   not free. */
VEK_API uint8_t* veksMalloc_8u(int length)
{
    return vekBoundTable->malloc8u(length);
}

/* Reads malloc's own pointer from the slot just below the block, so pass only what veksMalloc_8u
   returned, or NULL, which is ignored. */
VEK_API void veksFree(void* block)
{
    vekBoundTable->free(block);
}

/* The context functions all go through the one bound table, so a context is made, used and freed
   by the same variant's entries. */
VEK_API VekResult vekiWTFwdInitAlloc_32f_C1R(VekWTFwdContext** context,
                                             const float* lowTaps, int lowLength, int lowAnchor,
                                             const float* highTaps, int highLength, int highAnchor)
{
    return vekBoundTable->wtFwdInitAlloc(
        context, lowTaps, lowLength, lowAnchor, highTaps, highLength, highAnchor);
}

VEK_API VekResult vekiWTFwdFree_32f_C1R(VekWTFwdContext* context)
{
    return vekBoundTable->wtFwdFree(context);
}

VEK_API VekResult vekiWTFwdGetBufSize_C1R(const VekWTFwdContext* context, int* bufferSize)
{
    return vekBoundTable->wtFwdGetBufSize(context, bufferSize);
}

VEK_API VekResult vekiWTFwd_32f_C1R(const float* source, int sourceStep,
                                    float* approximation, int approximationStep,
                                    float* detailX, int detailXStep,
                                    float* detailY, int detailYStep,
                                    float* detailXY, int detailXYStep,
                                    VekExtent bandSize, const VekWTFwdContext* context,
                                    uint8_t* workBuffer)
{
    /* The four bands share the same pointer and step types, so a swapped pair would compile
       unnoticed; keep each step beside its band. */
    return vekBoundTable->wtFwd(
        source, sourceStep, approximation, approximationStep, detailX, detailXStep, detailY,
        detailYStep, detailXY, detailXYStep, bandSize, context, workBuffer);
}

VEK_API VekResult vekiWTInvFree_32f_C1R(VekWTInvContext* context)
{
    return vekBoundTable->wtInvFree(context);
}

VEK_API VekResult vekiWTInv_32f_C1R(const float* approximation, int approximationStep,
                                    const float* detailX, int detailXStep,
                                    const float* detailY, int detailYStep,
                                    const float* detailXY, int detailXYStep,
                                    VekExtent bandSize, float* destination, int destinationStep,
                                    const VekWTInvContext* context, uint8_t* workBuffer)
{
    return vekBoundTable->wtInv(
        approximation, approximationStep, detailX, detailXStep, detailY, detailYStep, detailXY,
        detailXYStep, bandSize, destination, destinationStep, context, workBuffer);
}

VEK_API VekResult vekiCopy_32f_C1R(const float* source, int sourceStep,
                                   float* destination, int destinationStep, VekExtent size)
{
    return vekBoundTable->copy(source, sourceStep, destination, destinationStep,
                                             size);
}

VEK_API VekResult vekiSet_32f_C1R(float value, float* destination, int destinationStep,
                                  VekExtent size)
{
    return vekBoundTable->set(value, destination, destinationStep, size);
}

VEK_API VekResult vekiResize_32f_C1R(const float* source, VekExtent sourceSize, int sourceStep,
                                     VekRegion sourceRegion, float* destination,
                                     int destinationStep, VekExtent destinationSize,
                                     double xFactor, double yFactor, int interpolation)
{
    /* Variants 2 and 3 pass the same SSE2 kernel record to vekResizeWithKernels, so this export
       runs the same code under either. */
    return vekBoundTable->resize(source, sourceSize, sourceStep, sourceRegion,
                                                 destination, destinationStep, destinationSize,
                                                 xFactor, yFactor, interpolation);
}

VEK_API VekResult vekiAddRandUniform_Direct_32f_C1IR(float* image, int step, VekExtent size,
                                                     float low, float high, uint32_t* seed)
{
    return vekBoundTable->addRandUniform(image, step, size, low, high,
                                                                   seed);
}

VEK_API VekResult vekiAddRandGauss_Direct_32f_C1IR(float* image, int step, VekExtent size,
                                                   float mean, float standardDeviation,
                                                   uint32_t* seed)
{
    /* Takes the same argument types as the uniform call, so naming the wrong field here would
       still compile. */
    return vekBoundTable->addRandGauss(image, step, size, mean,
                                                               standardDeviation, seed);
}

VEK_API VekResult vekiWTInvGetBufSize_C1R(const VekWTInvContext* context, int* bufferSize)
{
    return vekBoundTable->wtInvGetBufSize(context, bufferSize);
}

VEK_API VekResult vekiWTInvInitAlloc_32f_C1R(VekWTInvContext** context,
                                             const float* lowTaps, int lowLength, int lowAnchor,
                                             const float* highTaps, int highLength, int highAnchor)
{
    /* Fields are set and called by name, so this entry's place at the end of VEK_EXPORT_LIST does
       not affect the call. */
    return vekBoundTable->wtInvInitAlloc(
        context, lowTaps, lowLength, lowAnchor, highTaps, highLength, highAnchor);
}
