/* Internal: when fill and copy bypass the cache. Decided per call from the
 * region before any rows are merged; the same in every variant that uses
 * non-temporal stores. */
#ifndef OSTREL_PRIMITIVES_VEKFILLCOPY_H
#define OSTREL_PRIMITIVES_VEKFILLCOPY_H

#include <stdint.h>

#include "primitives/OstrelVek.h"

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

#endif
