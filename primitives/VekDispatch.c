#include "primitives/VekDispatch.h"

#include <stdio.h>
#include <unistd.h>

#include "primitives/VekMemory.h"

VekEntry vekSlots[VEK_EXPORT_COUNT];

#define VEK_ENTRY(function) ((VekEntry)(function))
#define VEK_SAME_ENTRY(function) \
    { VEK_ENTRY(function), VEK_ENTRY(function), VEK_ENTRY(function), VEK_ENTRY(function) }
#define VEK_VARIANT_ENTRIES(name) \
    { VEK_ENTRY(name##_v0), VEK_ENTRY(name##_v1), VEK_ENTRY(name##_v2), VEK_ENTRY(name##_v3) }
#define VEK_ROW(row, entries) { &vekSlots[row], entries }

const VekDispatchRow vekDispatchTable[VEK_EXPORT_COUNT] = {
    VEK_ROW(VEK_ROW_MALLOC, VEK_SAME_ENTRY(vekMallocBytes)),
    VEK_ROW(VEK_ROW_FREE, VEK_SAME_ENTRY(vekFreeAligned)),
    VEK_ROW(VEK_ROW_WT_FWD_INIT_ALLOC, VEK_VARIANT_ENTRIES(vekiWTFwdInitAlloc_32f_C1R)),
    VEK_ROW(VEK_ROW_WT_FWD_FREE, VEK_VARIANT_ENTRIES(vekiWTFwdFree_32f_C1R)),
    VEK_ROW(VEK_ROW_WT_FWD_GET_BUF_SIZE, VEK_VARIANT_ENTRIES(vekiWTFwdGetBufSize_C1R)),
    VEK_ROW(VEK_ROW_WT_FWD, VEK_VARIANT_ENTRIES(vekiWTFwd_32f_C1R)),
    VEK_ROW(VEK_ROW_WT_INV_FREE, VEK_VARIANT_ENTRIES(vekiWTInvFree_32f_C1R)),
    VEK_ROW(VEK_ROW_WT_INV, VEK_VARIANT_ENTRIES(vekiWTInv_32f_C1R)),
    VEK_ROW(VEK_ROW_COPY, VEK_VARIANT_ENTRIES(vekiCopy_32f_C1R)),
    VEK_ROW(VEK_ROW_SET, VEK_VARIANT_ENTRIES(vekiSet_32f_C1R)),
    VEK_ROW(VEK_ROW_RESIZE, VEK_VARIANT_ENTRIES(vekiResize_32f_C1R)),
    VEK_ROW(VEK_ROW_ADD_RAND_UNIFORM, VEK_VARIANT_ENTRIES(vekiAddRandUniform_Direct_32f_C1IR)),
    VEK_ROW(VEK_ROW_ADD_RAND_GAUSS, VEK_VARIANT_ENTRIES(vekiAddRandGauss_Direct_32f_C1IR)),
    VEK_ROW(VEK_ROW_WT_INV_GET_BUF_SIZE, VEK_VARIANT_ENTRIES(vekiWTInvGetBufSize_C1R)),
    VEK_ROW(VEK_ROW_WT_INV_INIT_ALLOC, VEK_VARIANT_ENTRIES(vekiWTInvInitAlloc_32f_C1R)),
};
const int vekDispatchRowCount = VEK_EXPORT_COUNT;

/* Per processor class the variants to try, best first, ended by 4. */
const int32_t vekWaterfallTable[VEK_CLASS_COUNT][VEK_WATERFALL_WIDTH] = {
    {0, 4, 0, 0, 0},
    {1, 0, 4, 0, 0},
    {2, 1, 0, 4, 0},
    {3, 2, 1, 0, 4},
};

int vekFillDispatchSlots(const VekDispatchRow* table, int rowCount, int variant)
{
    if (variant < 0 || variant >= VEK_VARIANT_COUNT)
        return 0;
    for (int row = 0; row < rowCount; ++row) {
        VekEntry entry = table[row].entries[variant];
        if (entry == NULL)
            return 0;
        *table[row].slot = entry;
    }
    return 1;
}

int vekWaterfall(const VekDispatchRow* table, int rowCount, int cpuClass)
{
    if (table == NULL || rowCount <= 0 || cpuClass < 0 || cpuClass >= VEK_CLASS_COUNT)
        return -1;
    for (int place = 0; place < VEK_WATERFALL_WIDTH; ++place) {
        int variant = vekWaterfallTable[cpuClass][place];
        if (variant >= VEK_WATERFALL_END)
            break;
        if (vekFillDispatchSlots(table, rowCount, variant))
            return variant;
    }
    return -1;
}

int vekAttachOrExit(const VekDispatchRow* table, int rowCount, int cpuClass)
{
    int variant = vekWaterfall(table, rowCount, cpuClass);
    if (variant < 0) {
        fputs(VEK_LOAD_FAILURE_CAPTION ":" VEK_LOAD_FAILURE_TEXT "\n", stderr);
        fflush(stderr);
        /* No exit handlers: the process is still being loaded. */
        _exit(1);
    }
    return variant;
}
