/* OstrelVek: processor-dispatched signal primitives on single-channel
 * 32-bit float images. Plain C interface; every function but the allocator
 * pair returns a VekResult (0 success, negative error, positive warning).
 * Images are given as a pointer to the region's first pixel, a row step in
 * bytes and a VekExtent. */
#ifndef OSTREL_PRIMITIVES_OSTRELVEK_H
#define OSTREL_PRIMITIVES_OSTRELVEK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(VEK_BUILDING_LIBRARY)
#define VEK_API __attribute__((visibility("default")))
#else
#define VEK_API
#endif

typedef int32_t VekResult;

enum {
    vekOk = 0,
    vekErrBadSize = -6,
    vekErrNullPointer = -8,
    vekErrNoMemory = -9,
    vekErrBadStep = -14,
    vekErrBadContext = -17,
    vekErrBadInterpolation = -22,
    vekErrBadFactor = -23,
    vekErrBadAnchor = -34,
    vekWarnRoiOutside = 29
};

typedef struct VekExtent {
    int32_t width;
    int32_t height;
} VekExtent;

typedef struct VekRegion {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
} VekRegion;

/* Opaque; made and released only by the library. */
typedef struct VekWTFwdContext VekWTFwdContext;
typedef struct VekWTInvContext VekWTInvContext;

/* Aligned memory: 32-byte aligned blocks, NULL for length <= 0 or when the
 * C allocator fails. Release only with veksFree (NULL is ignored). */
VEK_API uint8_t* veksMalloc_8u(int length);
VEK_API void veksFree(void* block);

/* Wavelet contexts. */
VEK_API VekResult vekiWTFwdInitAlloc_32f_C1R(VekWTFwdContext** context,
                                             const float* lowTaps, int lowLength, int lowAnchor,
                                             const float* highTaps, int highLength, int highAnchor);
VEK_API VekResult vekiWTFwdFree_32f_C1R(VekWTFwdContext* context);
VEK_API VekResult vekiWTFwdGetBufSize_C1R(const VekWTFwdContext* context, int* bufferSize);
VEK_API VekResult vekiWTInvInitAlloc_32f_C1R(VekWTInvContext** context,
                                             const float* lowTaps, int lowLength, int lowAnchor,
                                             const float* highTaps, int highLength, int highAnchor);
VEK_API VekResult vekiWTInvFree_32f_C1R(VekWTInvContext* context);
VEK_API VekResult vekiWTInvGetBufSize_C1R(const VekWTInvContext* context, int* bufferSize);

/* One-level 2-D wavelet transforms. */
VEK_API VekResult vekiWTFwd_32f_C1R(const float* source, int sourceStep,
                                    float* approximation, int approximationStep,
                                    float* detailX, int detailXStep,
                                    float* detailY, int detailYStep,
                                    float* detailXY, int detailXYStep,
                                    VekExtent bandSize, const VekWTFwdContext* context,
                                    uint8_t* workBuffer);
VEK_API VekResult vekiWTInv_32f_C1R(const float* approximation, int approximationStep,
                                    const float* detailX, int detailXStep,
                                    const float* detailY, int detailYStep,
                                    const float* detailXY, int detailXYStep,
                                    VekExtent bandSize, float* destination, int destinationStep,
                                    const VekWTInvContext* context, uint8_t* workBuffer);

/* Fill and copy. */
VEK_API VekResult vekiCopy_32f_C1R(const float* source, int sourceStep,
                                   float* destination, int destinationStep, VekExtent size);
VEK_API VekResult vekiSet_32f_C1R(float value, float* destination, int destinationStep,
                                  VekExtent size);

/* Resize; interpolation 1 nearest, 2 linear, 4 cubic, 8 supersampling, 16 Lanczos. */
VEK_API VekResult vekiResize_32f_C1R(const float* source, VekExtent sourceSize, int sourceStep,
                                     VekRegion sourceRegion, float* destination,
                                     int destinationStep, VekExtent destinationSize,
                                     double xFactor, double yFactor, int interpolation);

/* Additive noise, in place; the seed is read and the generator's last
 * value written back. */
VEK_API VekResult vekiAddRandUniform_Direct_32f_C1IR(float* image, int step, VekExtent size,
                                                     float low, float high, uint32_t* seed);
VEK_API VekResult vekiAddRandGauss_Direct_32f_C1IR(float* image, int step, VekExtent size,
                                                   float mean, float standardDeviation,
                                                   uint32_t* seed);

#ifdef __cplusplus
}
#endif

#endif
