/* Internal: one table of typed entry points per variant, and the load-time
 * waterfall that binds one whole table for every export. */
#ifndef OSTREL_PRIMITIVES_VEKDISPATCH_H
#define OSTREL_PRIMITIVES_VEKDISPATCH_H

#include "primitives/VekVariants.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Every export as (function type, table field), in the order of the
 * library's table. */
#define VEK_EXPORT_LIST(X)                            \
    X(VekMallocFn, malloc8u)                          \
    X(VekFreeFn, free)                                \
    X(VekWTFwdInitAllocFn, wtFwdInitAlloc)            \
    X(VekWTFwdFreeFn, wtFwdFree)                      \
    X(VekWTFwdGetBufSizeFn, wtFwdGetBufSize)          \
    X(VekWTFwdFn, wtFwd)                              \
    X(VekWTInvFreeFn, wtInvFree)                      \
    X(VekWTInvFn, wtInv)                              \
    X(VekCopyFn, copy)                                \
    X(VekSetFn, set)                                  \
    X(VekResizeFn, resize)                            \
    X(VekAddRandUniformFn, addRandUniform)            \
    X(VekAddRandGaussFn, addRandGauss)                \
    X(VekWTInvGetBufSizeFn, wtInvGetBufSize)          \
    X(VekWTInvInitAllocFn, wtInvInitAlloc)

/* One variant's entry points; NULL where the variant lacks the function. */
typedef struct VekVariantTable {
#define VEK_TABLE_FIELD(type, field) type* field;
    VEK_EXPORT_LIST(VEK_TABLE_FIELD)
#undef VEK_TABLE_FIELD
} VekVariantTable;

#define VEK_EXPORT_COUNT 15
#define VEK_WATERFALL_END 4
#define VEK_CLASS_COUNT 4
#define VEK_WATERFALL_WIDTH 5

/* The shipped tables, indexed by variant. */
extern const VekVariantTable vekVariantTables[VEK_VARIANT_COUNT];
extern const int32_t vekWaterfallTable[VEK_CLASS_COUNT][VEK_WATERFALL_WIDTH];

/* The table the exports jump through (NULL before the load). */
extern const VekVariantTable* vekBoundTable;

#define VEK_LOAD_FAILURE_CAPTION "Set vek library error"
#define VEK_LOAD_FAILURE_TEXT " No vek matching to CPU was found during the Waterfall"

/* 1 when every entry of the table is present. */
int vekTableComplete(const VekVariantTable* table);

/* Tries the class's variants best first among tables[0 .. VEK_VARIANT_COUNT-1]
 * and stores the first complete one in *bound; returns its variant, or -1
 * (leaving *bound alone) when none is complete or the class is unknown. */
int vekWaterfall(const VekVariantTable* tables, int cpuClass, const VekVariantTable** bound);

/* The load-time step: runs the waterfall and, when it fails, reports on
 * standard error and ends the process with status 1 (a constructor cannot
 * make the load fail). Returns the variant bound. */
int vekAttachOrExit(const VekVariantTable* tables, int cpuClass, const VekVariantTable** bound);

/* The variant the library bound at load (-1 before). */
int vekBoundVariant(void);

#ifdef __cplusplus
}
#endif

#endif
