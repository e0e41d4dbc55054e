/*
 * Builds one function table per variant and binds the best complete one for a processor class.
 * vekAttachOrExit runs vekWaterfall, which walks the class's row and has vekTableComplete check
 * each candidate; the first that passes is stored through the caller's pointer. A single NULL
 * entry rules out the whole table, so a gap is not filled from another variant's table.
 */
#include "primitives/VekDispatch.h"

#include <stdio.h>
#include <unistd.h>

#include "primitives/VekMemory.h"

const VekVariantTable* vekBoundTable;

/* The allocator pair has one implementation for every variant. */
#define VEK_TABLE(v)                                                                   \
    {                                                                                  \
        .malloc8u = vekMallocBytes, .free = vekFreeAligned,                            \
        .wtFwdInitAlloc = vekiWTFwdInitAlloc_32f_C1R_v##v,                             \
        .wtFwdFree = vekiWTFwdFree_32f_C1R_v##v,                                       \
        .wtFwdGetBufSize = vekiWTFwdGetBufSize_C1R_v##v, .wtFwd = vekiWTFwd_32f_C1R_v##v, \
        .wtInvFree = vekiWTInvFree_32f_C1R_v##v, .wtInv = vekiWTInv_32f_C1R_v##v,      \
        .copy = vekiCopy_32f_C1R_v##v, .set = vekiSet_32f_C1R_v##v,                    \
        .resize = vekiResize_32f_C1R_v##v,                                             \
        .addRandUniform = vekiAddRandUniform_Direct_32f_C1IR_v##v,                     \
        .addRandGauss = vekiAddRandGauss_Direct_32f_C1IR_v##v,                         \
        .wtInvGetBufSize = vekiWTInvGetBufSize_C1R_v##v,                               \
        .wtInvInitAlloc = vekiWTInvInitAlloc_32f_C1R_v##v,                             \
    }

/* A field left out of VEK_TABLE becomes NULL in all four tables, so a new export needs its line
   there as well as in VEK_EXPORT_LIST, or the waterfall finds no complete table. */
const VekVariantTable vekVariantTables[VEK_VARIANT_COUNT] = {
    VEK_TABLE(0), VEK_TABLE(1), VEK_TABLE(2), VEK_TABLE(3)};

/* Per processor class the variants to try, best first, ended by 4. */
const int32_t vekWaterfallTable[VEK_CLASS_COUNT][VEK_WATERFALL_WIDTH] = {
    {0, 4, 0, 0, 0},
    {1, 0, 4, 0, 0},
    {2, 1, 0, 4, 0},
    {3, 2, 1, 0, 4},
};

int vekTableComplete(const VekVariantTable* table)
{
    if (table == NULL)
        return 0;
#define VEK_CHECK_FIELD(type, field) \
    if (table->field == NULL)        \
        return 0;
    VEK_EXPORT_LIST(VEK_CHECK_FIELD)
#undef VEK_CHECK_FIELD
    return 1;
}

int vekWaterfall(const VekVariantTable* tables, int cpuClass, const VekVariantTable** bound)
{
    if (tables == NULL || bound == NULL || cpuClass < 0 || cpuClass >= VEK_CLASS_COUNT)
        return -1;
    for (int place = 0; place < VEK_WATERFALL_WIDTH; ++place) {
        int variant = vekWaterfallTable[cpuClass][place];
        /* The zeros after the 4 are padding; stopping here keeps them from being tried as variant
           0. */
        if (variant >= VEK_WATERFALL_END)
            break;
        if (vekTableComplete(&tables[variant])) {
            *bound = &tables[variant];
            /* With class 2 and an incomplete table 2, this returns 1 if table 1 is complete. */
            return variant;
        }
    }
    return -1;
}

int vekAttachOrExit(const VekVariantTable* tables, int cpuClass, const VekVariantTable** bound)
{
    int variant = vekWaterfall(tables, cpuClass, bound);
    if (variant < 0) {
        /* _exit does not flush stdio buffers, hence the explicit flush after the message. */
        fputs(VEK_LOAD_FAILURE_CAPTION ":" VEK_LOAD_FAILURE_TEXT "\n", stderr);
        fflush(stderr);
        /* No exit handlers: the process is still being loaded. */
        _exit(1);
    }
    return variant;
}
