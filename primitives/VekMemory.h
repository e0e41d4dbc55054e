/* Internal: the aligned allocators behind veksMalloc_8u / veksFree. */
#ifndef OSTREL_PRIMITIVES_VEKMEMORY_H
#define OSTREL_PRIMITIVES_VEKMEMORY_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VEK_BLOCK_ALIGNMENT 32

/* A block of count elements of elementSize bytes, 32-byte aligned; NULL for
 * count <= 0, for a size that cannot be represented, or on allocator failure. */
void* vekMallocAligned(long long count, size_t elementSize);
uint8_t* vekMallocBytes(int length);       /* the veksMalloc_8u entry */
float* vekMallocFloat(int count);          /* 4 bytes per element */
void* vekMalloc16(int count);              /* 2 bytes per element */
void vekFreeAligned(void* block);          /* the veksFree entry; NULL ignored */

/* Test hook of the static core: after `count` more allocations every one
 * fails, until called again; -1 turns it off. Not thread-safe. */
void vekFailAllocationsAfter(int count);

#ifdef __cplusplus
}
#endif

#endif
