/* The SSE2 variant's fill and copy rows, which the SSE3 variant shares (it
 * has no row code of its own here): aligned 16-byte stores, streaming ones
 * above the size VekFillCopy.h decides. */
#include <emmintrin.h>
#include <stdint.h>
#include <string.h>

#include "primitives/VekFillCopy.h"

typedef VekByte Byte;

static void Store16(Byte* at, __m128i value, int nonTemporal)
{
    if (nonTemporal)
        _mm_stream_si128((__m128i*)at, value);
    else
        _mm_store_si128((__m128i*)at, value);
}

static __m128i Load16(const Byte* at, int aligned)
{
    return aligned ? _mm_load_si128((const __m128i*)at) : _mm_loadu_si128((const __m128i*)at);
}

static void FillRow(Byte* row, size_t bytes, const Byte* pattern, int nonTemporal)
{
    __m128i rowPattern = _mm_loadu_si128((const __m128i*)pattern);
    if (bytes < 64) {
        size_t offset = 0;
        for (; bytes - offset >= 16; offset += 16)
            _mm_storeu_si128((__m128i*)(row + offset), rowPattern);
        for (; offset < bytes; offset += 4)
            memcpy(row + offset, pattern, 4);
        return;
    }
    Byte* end = row + bytes;
    Byte* at = row;
    if (((uintptr_t)row & 15) != 0) {
        _mm_storeu_si128((__m128i*)row, rowPattern);
        at = (Byte*)(((uintptr_t)row + 15) & ~(uintptr_t)15);
    }
    /* Aligned stores sit at a fixed byte phase of the row's pixels. */
    __m128i value = _mm_loadu_si128((const __m128i*)(pattern + ((at - row) & 3)));
    for (; end - at >= 64; at += 64) {
        Store16(at, value, nonTemporal);
        Store16(at + 16, value, nonTemporal);
        Store16(at + 32, value, nonTemporal);
        Store16(at + 48, value, nonTemporal);
    }
    for (; end - at >= 16; at += 16)
        _mm_store_si128((__m128i*)at, value);
    vekFillTailPixels(at, end, pattern);
}

static void CopyRow(Byte* destination, const Byte* source, size_t bytes, int nonTemporal)
{
    if (bytes < 64) {
        vekCopyPieces(destination, source, bytes);
        return;
    }
    _mm_storeu_si128((__m128i*)destination, _mm_loadu_si128((const __m128i*)source));
    size_t offset = 16 - ((uintptr_t)destination & 15);
    /* Every block sits at the same source alignment as the first, so one
     * test picks aligned or unaligned loads for all of them. */
    const int sourceAligned = ((uintptr_t)(source + offset) & 15) == 0;
    for (; bytes - offset >= 64; offset += 64) {
        const Byte* from = source + offset;
        Byte* to = destination + offset;
        Store16(to, Load16(from, sourceAligned), nonTemporal);
        Store16(to + 16, Load16(from + 16, sourceAligned), nonTemporal);
        Store16(to + 32, Load16(from + 32, sourceAligned), nonTemporal);
        Store16(to + 48, Load16(from + 48, sourceAligned), nonTemporal);
    }
    /* The rest: aligned 16-byte pieces, then one unaligned move that ends
     * at the row end and may repeat bytes already copied. */
    for (; bytes - offset >= 16; offset += 16)
        _mm_store_si128((__m128i*)(destination + offset),
                        _mm_loadu_si128((const __m128i*)(source + offset)));
    if (offset < bytes)
        _mm_storeu_si128((__m128i*)(destination + bytes - 16),
                         _mm_loadu_si128((const __m128i*)(source + bytes - 16)));
}

static void FinishStores(int nonTemporal)
{
    if (nonTemporal)
        _mm_sfence();
}

static const VekFillCopyRows sse2Rows = {FillRow, CopyRow, FinishStores, 1};

VekResult vekiSet_32f_C1R_v2(float value, float* destination, int destinationStep,
                             VekExtent size)
{
    return vekSetWithRows(&sse2Rows, value, destination, destinationStep, size);
}

VekResult vekiCopy_32f_C1R_v2(const float* source, int sourceStep, float* destination,
                              int destinationStep, VekExtent size)
{
    return vekCopyWithRows(&sse2Rows, source, sourceStep, destination, destinationStep, size);
}

VekResult vekiSet_32f_C1R_v3(float value, float* destination, int destinationStep,
                             VekExtent size)
{
    return vekSetWithRows(&sse2Rows, value, destination, destinationStep, size);
}

VekResult vekiCopy_32f_C1R_v3(const float* source, int sourceStep, float* destination,
                              int destinationStep, VekExtent size)
{
    return vekCopyWithRows(&sse2Rows, source, sourceStep, destination, destinationStep, size);
}
