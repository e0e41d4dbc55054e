#include "primitives/VekMemory.h"

#include <stdint.h>
#include <stdlib.h>

/* The original malloc pointer sits in the pointer-sized slot just below the
 * aligned block, so the header must hold a full 64-bit pointer. */
#define VEK_HEADER_BYTES sizeof(void*)
#define VEK_PADDING (VEK_HEADER_BYTES + VEK_BLOCK_ALIGNMENT - 1)

/* Allocations left before the test hook makes them fail (-1: never). */
static int allocationsBeforeFailure = -1;

void vekFailAllocationsAfter(int count)
{
    allocationsBeforeFailure = count;
}

void* vekMallocAligned(long long count, size_t elementSize)
{
    if (count <= 0 || elementSize == 0)
        return NULL;
    if (allocationsBeforeFailure == 0)
        return NULL;
    if (allocationsBeforeFailure > 0)
        --allocationsBeforeFailure;
    if ((unsigned long long)count > (SIZE_MAX - VEK_PADDING) / elementSize)
        return NULL;
    size_t total = (size_t)count * elementSize + VEK_PADDING;
    void* raw = malloc(total);
    if (raw == NULL)
        return NULL;
    uintptr_t aligned = ((uintptr_t)raw + VEK_PADDING) & ~(uintptr_t)(VEK_BLOCK_ALIGNMENT - 1);
    ((void**)aligned)[-1] = raw;
    return (void*)aligned;
}

uint8_t* vekMallocBytes(int length)
{
    return (uint8_t*)vekMallocAligned(length, 1);
}

float* vekMallocFloat(int count)
{
    return (float*)vekMallocAligned(count, sizeof(float));
}

void* vekMalloc16(int count)
{
    return vekMallocAligned(count, 2);
}

void vekFreeAligned(void* block)
{
    if (block != NULL)
        free(((void**)block)[-1]);
}
