/* Internal: when fill and copy bypass the cache. Decided per call from the
 * region before any rows are merged; the same in every variant that uses
 * non-temporal stores. */
#ifndef OSTREL_PRIMITIVES_VEKFILLCOPY_H
#define OSTREL_PRIMITIVES_VEKFILLCOPY_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "primitives/VekVariants.h"

#define VEK_FILL_NON_TEMPORAL_BYTES 0x40000
#define VEK_COPY_NON_TEMPORAL_BYTES 0x20000
/* A source 16 ... 320 bytes below the destination (modulo 64 KiB) makes
 * streaming stores slower than ordinary ones, so the copy avoids them there. */
#define VEK_COPY_ALIAS_LOW 0xFEC0u
#define VEK_COPY_ALIAS_HIGH 0xFFF0u

static inline int64_t vekRegionBytes(VekExtent size)
{
    return (int64_t)size.width * 4 * size.height;
}

static inline int vekFillUsesNonTemporal(VekExtent size)
{
    return vekRegionBytes(size) > VEK_FILL_NON_TEMPORAL_BYTES;
}

static inline int vekCopyUsesNonTemporal(const void* source, const void* destination,
                                         VekExtent size)
{
    if (vekRegionBytes(size) <= VEK_COPY_NON_TEMPORAL_BYTES)
        return 0;
    uint32_t distance = (uint32_t)(((uintptr_t)source - (uintptr_t)destination) & 0xFFFFu);
    return distance < VEK_COPY_ALIAS_LOW || distance > VEK_COPY_ALIAS_HIGH;
}


typedef unsigned char VekByte;

/* One instruction set's row routines; the drivers in FillCopy.c walk the rows
 * and call these. */
typedef struct VekFillCopyRows {
    void (*fillRow)(VekByte* row, size_t bytes, const VekByte* pattern, int nonTemporal);
    void (*copyRow)(VekByte* destination, const VekByte* source, size_t bytes, int nonTemporal);
    /* One store fence after streaming stores, not one per row. */
    void (*finishStores)(int nonTemporal);
    int mergesContiguousRows;
} VekFillCopyRows;

VekResult vekSetWithRows(const VekFillCopyRows* rows, float value, float* destination,
                         int destinationStep, VekExtent size);
VekResult vekCopyWithRows(const VekFillCopyRows* rows, const float* source, int sourceStep,
                          float* destination, int destinationStep, VekExtent size);

/* Copies fewer than 64 bytes (or a tail) in 8-, 4-, 2- and 1-byte pieces. */
static inline void vekCopyPieces(VekByte* destination, const VekByte* source, size_t bytes)
{
    size_t offset = 0;
    for (; bytes - offset >= 8; offset += 8)
        memcpy(destination + offset, source + offset, 8);
    if (bytes - offset >= 4) {
        memcpy(destination + offset, source + offset, 4);
        offset += 4;
    }
    if (bytes - offset >= 2) {
        memcpy(destination + offset, source + offset, 2);
        offset += 2;
    }
    if (bytes - offset >= 1)
        destination[offset] = source[offset];
}

/* Fills from `at` to the row end with whole pixels counted backwards from
 * the end: `at` need not sit on a pixel boundary, and a store may overlap
 * bytes that already hold the same pixel. */
static inline void vekFillTailPixels(VekByte* at, VekByte* end, const VekByte* pattern)
{
    for (VekByte* pixel = end; pixel > at;) {
        pixel -= 4;
        memcpy(pixel, pattern, 4);
    }
}

#endif
