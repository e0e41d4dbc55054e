/* Internal: the four variants of every primitive, 0 (generic scalar),
 * 1 (SSE), 2 (SSE2) and 3 (SSE3), named with the suffixes _v0 ... _v3; this
 * header declares all of them for the dispatch tables and the tests. */
#ifndef OSTREL_PRIMITIVES_VEKVARIANTS_H
#define OSTREL_PRIMITIVES_VEKVARIANTS_H

#include "primitives/OstrelVek.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Gives the four variants of each primitive their declarations from one function type, so that all
   four share a signature. The types come first, then a macro that pastes the suffixes onto a base
   name, then one use of it per primitive. This count and the macro's list of suffixes have to
   change together, as nothing ties one to the other. */
#define VEK_VARIANT_COUNT 4

/* One function type per export, shared by the export, its table entry and
 * its variants. */
typedef uint8_t* VekMallocFn(int length);
typedef void VekFreeFn(void* block);
/* Each tap array is followed by its length and its anchor, the low filter before the high one. The
   new context comes back through the first argument. */
typedef VekResult VekWTFwdInitAllocFn(VekWTFwdContext**, const float*, int, int,
                                      const float*, int, int);
typedef VekResult VekWTFwdFreeFn(VekWTFwdContext*);
typedef VekResult VekWTFwdGetBufSizeFn(const VekWTFwdContext*, int*);
typedef VekResult VekWTFwdFn(const float*, int, float*, int, float*, int, float*, int, float*, int,
                             VekExtent, const VekWTFwdContext*, uint8_t*);
typedef VekResult VekWTInvInitAllocFn(VekWTInvContext**, const float*, int, int,
                                      const float*, int, int);
typedef VekResult VekWTInvFreeFn(VekWTInvContext*);
typedef VekResult VekWTInvGetBufSizeFn(const VekWTInvContext*, int*);
/* The four bands come before the destination, and the VekExtent is the size of one band, as in the
   forward transform. */
typedef VekResult VekWTInvFn(const float*, int, const float*, int, const float*, int,
                             const float*, int, VekExtent, float*, int,
                             const VekWTInvContext*, uint8_t*);
typedef VekResult VekCopyFn(const float*, int, float*, int, VekExtent);
typedef VekResult VekSetFn(float, float*, int, VekExtent);
typedef VekResult VekResizeFn(const float*, VekExtent, int, VekRegion, float*, int, VekExtent,
                              double, double, int);
typedef VekResult VekAddRandUniformFn(float*, int, VekExtent, float, float, uint32_t*);
typedef VekResult VekAddRandGaussFn(float*, int, VekExtent, float, float, uint32_t*);

/* A function type can declare functions but not define them, so each definition spells out its
   parameters and the compiler compares them with the type given here. The last line has no
   semicolon because the use supplies it. */
#define VEK_DECLARE_VARIANTS(type, name) \
    type name##_v0;                      \
    type name##_v1;                      \
    type name##_v2;                      \
    type name##_v3

VEK_DECLARE_VARIANTS(VekWTFwdInitAllocFn, vekiWTFwdInitAlloc_32f_C1R);
VEK_DECLARE_VARIANTS(VekWTFwdFreeFn, vekiWTFwdFree_32f_C1R);
VEK_DECLARE_VARIANTS(VekWTFwdGetBufSizeFn, vekiWTFwdGetBufSize_C1R);
VEK_DECLARE_VARIANTS(VekWTFwdFn, vekiWTFwd_32f_C1R);
VEK_DECLARE_VARIANTS(VekWTInvInitAllocFn, vekiWTInvInitAlloc_32f_C1R);
VEK_DECLARE_VARIANTS(VekWTInvFreeFn, vekiWTInvFree_32f_C1R);
VEK_DECLARE_VARIANTS(VekWTInvGetBufSizeFn, vekiWTInvGetBufSize_C1R);
VEK_DECLARE_VARIANTS(VekWTInvFn, vekiWTInv_32f_C1R);
VEK_DECLARE_VARIANTS(VekCopyFn, vekiCopy_32f_C1R);
VEK_DECLARE_VARIANTS(VekSetFn, vekiSet_32f_C1R);
VEK_DECLARE_VARIANTS(VekResizeFn, vekiResize_32f_C1R);
VEK_DECLARE_VARIANTS(VekAddRandUniformFn, vekiAddRandUniform_Direct_32f_C1IR);
VEK_DECLARE_VARIANTS(VekAddRandGaussFn, vekiAddRandGauss_Direct_32f_C1IR);

#ifdef __cplusplus
}
#endif

#endif
