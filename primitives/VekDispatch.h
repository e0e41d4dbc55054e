/* Internal: the export slots, the dispatch table and the load-time
 * waterfall that binds every export to one variant. */
#ifndef OSTREL_PRIMITIVES_VEKDISPATCH_H
#define OSTREL_PRIMITIVES_VEKDISPATCH_H

#include "primitives/VekVariants.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Rows of the dispatch table and indexes of the slots, in table order. */
enum {
    VEK_ROW_MALLOC,
    VEK_ROW_FREE,
    VEK_ROW_WT_FWD_INIT_ALLOC,
    VEK_ROW_WT_FWD_FREE,
    VEK_ROW_WT_FWD_GET_BUF_SIZE,
    VEK_ROW_WT_FWD,
    VEK_ROW_WT_INV_FREE,
    VEK_ROW_WT_INV,
    VEK_ROW_COPY,
    VEK_ROW_SET,
    VEK_ROW_RESIZE,
    VEK_ROW_ADD_RAND_UNIFORM,
    VEK_ROW_ADD_RAND_GAUSS,
    VEK_ROW_WT_INV_GET_BUF_SIZE,
    VEK_ROW_WT_INV_INIT_ALLOC,
    VEK_EXPORT_COUNT
};

#define VEK_WATERFALL_END 4
#define VEK_CLASS_COUNT 4
#define VEK_WATERFALL_WIDTH 5

/* A generic entry address; each slot is cast back to its export's type. */
typedef void (*VekEntry)(void);

typedef struct VekDispatchRow {
    VekEntry* slot;
    VekEntry entries[VEK_VARIANT_COUNT];  /* NULL: this variant lacks the function */
} VekDispatchRow;

extern VekEntry vekSlots[VEK_EXPORT_COUNT];
extern const VekDispatchRow vekDispatchTable[VEK_EXPORT_COUNT];
extern const int vekDispatchRowCount;
extern const int32_t vekWaterfallTable[VEK_CLASS_COUNT][VEK_WATERFALL_WIDTH];

#define VEK_LOAD_FAILURE_CAPTION "Set vek library error"
#define VEK_LOAD_FAILURE_TEXT " No vek matching to CPU was found during the Waterfall"

/* Writes every row's entry for the variant into its slot; stops at the first
 * missing entry and returns 0 (the rows before stay written), else 1. */
int vekFillDispatchSlots(const VekDispatchRow* table, int rowCount, int variant);

/* Tries the class's variants best first; returns the variant bound, or -1
 * when none is complete (or the table is empty or the class unknown). */
int vekWaterfall(const VekDispatchRow* table, int rowCount, int cpuClass);

/* The load-time step: runs the waterfall and, when it fails, reports on
 * standard error and ends the process with status 1 (a constructor cannot
 * make the load fail). Returns the variant bound. */
int vekAttachOrExit(const VekDispatchRow* table, int rowCount, int cpuClass);

/* The variant the library bound at load (-1 before). */
int vekBoundVariant(void);

#ifdef __cplusplus
}
#endif

#endif
