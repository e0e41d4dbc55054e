/* vekiSet_32f_C1R and vekiCopy_32f_C1R, compiled once per variant.
 * Pixels are moved as raw 4-byte patterns (never through a float operation),
 * at any address: rows need not be 4-byte aligned. Rows are processed from
 * the top, so where a short step makes rows overlap the last row wins.
 * All sizes are computed in 64 bits so a huge width cannot wrap. */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "primitives/VekFillCopy.h"
#include "primitives/VekVariants.h"

/* How this compilation stores: 0 generic scalar, 1 SSE, 2 SSE2 (also the
 * SSE3 variant, whose row code is the same). */
#if VEK_VARIANT == 0 || !defined(__SSE__)
#define VEK_STORE_STYLE 0
#elif VEK_VARIANT == 1 || !defined(__SSE2__)
#define VEK_STORE_STYLE 1
#include <xmmintrin.h>
#else
#define VEK_STORE_STYLE 2
#include <emmintrin.h>
#endif

typedef unsigned char Byte;

static VekResult CheckFill(const float* destination, int destinationStep, VekExtent size)
{
    if (destination == NULL)
        return vekErrNullPointer;
    if (size.width < 1 || size.height < 1)
        return vekErrBadSize;
    if (destinationStep < 1)
        return vekErrBadStep;
    return vekOk;
}

static VekResult CheckCopy(const float* source, int sourceStep, const float* destination,
                           int destinationStep, VekExtent size)
{
    if (source == NULL || destination == NULL)
        return vekErrNullPointer;
    if (size.width < 1 || size.height < 1)
        return vekErrBadSize;
    if (sourceStep < 1 || destinationStep < 1)
        return vekErrBadStep;
    return vekOk;
}

static Byte* RowAt(float* image, int step, int row)
{
    return (Byte*)image + (ptrdiff_t)row * step;
}

static const Byte* ConstRowAt(const float* image, int step, int row)
{
    return (const Byte*)image + (ptrdiff_t)row * step;
}

#if VEK_STORE_STYLE == 0

static void FillRow(Byte* row, size_t bytes, const Byte* pattern, int nonTemporal)
{
    (void)nonTemporal;
    for (size_t offset = 0; offset < bytes; offset += 4)
        memcpy(row + offset, pattern, 4);
}

static void CopyRow(Byte* destination, const Byte* source, size_t bytes, int nonTemporal)
{
    (void)nonTemporal;
    for (size_t offset = 0; offset < bytes; offset += 4)
        memcpy(destination + offset, source + offset, 4);
}

#define VEK_MERGES_CONTIGUOUS_ROWS 0

static void FinishStores(int nonTemporal)
{
    (void)nonTemporal;
}

#else

/* Copies fewer than 64 bytes (or a tail) in 8-, 4-, 2- and 1-byte pieces. */
static void CopyPieces(Byte* destination, const Byte* source, size_t bytes)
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
static void FillTailPixels(Byte* at, Byte* end, const Byte* pattern)
{
    for (Byte* pixel = end; pixel > at;) {
        pixel -= 4;
        memcpy(pixel, pattern, 4);
    }
}

#define VEK_MERGES_CONTIGUOUS_ROWS 1

/* Streaming stores are weakly ordered: one fence before returning makes
 * them visible in order to whatever the caller does next. A fence per row
 * would cost a drain of the write-combining buffers on every row. */
static void FinishStores(int nonTemporal)
{
#if VEK_STORE_STYLE == 1
    (void)nonTemporal; /* the SSE variant always streams */
    _mm_sfence();
#else
    if (nonTemporal)
        _mm_sfence();
#endif
}

#endif

#if VEK_STORE_STYLE == 1

/* SSE: every store after the head is streaming; the head aligns the row to
 * 8 bytes with one unaligned store, one more 8-byte piece reaches the 16-byte
 * alignment the streaming stores need. */
static void FillRow(Byte* row, size_t bytes, const Byte* pattern, int nonTemporal)
{
    (void)nonTemporal;
    if (bytes < 8) {
        memcpy(row, pattern, 4);
        return;
    }
    Byte* end = row + bytes;
    memcpy(row, pattern, 8);
    Byte* at = (Byte*)(((uintptr_t)row + 8) & ~(uintptr_t)7);
    const Byte* phase = pattern + ((at - row) & 3);
    if (((uintptr_t)at & 15) != 0 && end - at >= 8) {
        memcpy(at, phase, 8);
        at += 8;
    }
    if (((uintptr_t)at & 15) == 0) {
        __m128 value = _mm_loadu_ps((const float*)phase);
        for (; end - at >= 64; at += 64) {
            _mm_stream_ps((float*)at, value);
            _mm_stream_ps((float*)(at + 16), value);
            _mm_stream_ps((float*)(at + 32), value);
            _mm_stream_ps((float*)(at + 48), value);
        }
        for (; end - at >= 16; at += 16)
            _mm_stream_ps((float*)at, value);
    }
    for (; end - at >= 8; at += 8)
        memcpy(at, phase, 8);
    FillTailPixels(at, end, pattern);
}

static void CopyRow(Byte* destination, const Byte* source, size_t bytes, int nonTemporal)
{
    (void)nonTemporal;
    if (bytes < 8) {
        for (size_t offset = 0; offset < bytes; ++offset)
            destination[offset] = source[offset];
        return;
    }
    memcpy(destination, source, 8);
    size_t offset = 8 - ((uintptr_t)destination & 7);
    if (((uintptr_t)(destination + offset) & 15) != 0 && bytes - offset >= 8) {
        memcpy(destination + offset, source + offset, 8);
        offset += 8;
    }
    if (((uintptr_t)(destination + offset) & 15) == 0) {
        for (; bytes - offset >= 64; offset += 64) {
            const float* from = (const float*)(source + offset);
            float* to = (float*)(destination + offset);
            _mm_stream_ps(to, _mm_loadu_ps(from));
            _mm_stream_ps(to + 4, _mm_loadu_ps(from + 4));
            _mm_stream_ps(to + 8, _mm_loadu_ps(from + 8));
            _mm_stream_ps(to + 12, _mm_loadu_ps(from + 12));
        }
        for (; bytes - offset >= 16; offset += 16)
            _mm_stream_ps((float*)(destination + offset),
                          _mm_loadu_ps((const float*)(source + offset)));
    }
    CopyPieces(destination + offset, source + offset, bytes - offset);
}

#endif

#if VEK_STORE_STYLE == 2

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
    FillTailPixels(at, end, pattern);
}

static void CopyRow(Byte* destination, const Byte* source, size_t bytes, int nonTemporal)
{
    if (bytes < 64) {
        CopyPieces(destination, source, bytes);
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

#endif

VekResult VEK_VARIANT_NAME(vekiSet_32f_C1R)(float value, float* destination, int destinationStep,
                                           VekExtent size)
{
    VekResult status = CheckFill(destination, destinationStep, size);
    if (status != vekOk)
        return status;
    /* Eight copies, and room to read sixteen bytes at any of the four byte
     * phases of a pixel. */
    _Alignas(32) Byte pattern[48];
    for (int copy = 0; copy < 12; ++copy)
        memcpy(pattern + 4 * copy, &value, 4);
    int nonTemporal = vekFillUsesNonTemporal(size);
    size_t rowBytes = (size_t)size.width * 4;
    for (int row = 0; row < size.height; ++row)
        FillRow(RowAt(destination, destinationStep, row), rowBytes, pattern, nonTemporal);
    FinishStores(nonTemporal);
    return vekOk;
}

VekResult VEK_VARIANT_NAME(vekiCopy_32f_C1R)(const float* source, int sourceStep,
                                            float* destination, int destinationStep,
                                            VekExtent size)
{
    VekResult status = CheckCopy(source, sourceStep, destination, destinationStep, size);
    if (status != vekOk)
        return status;
    int nonTemporal = vekCopyUsesNonTemporal(source, destination, size);
    size_t rowBytes = (size_t)size.width * 4;
    if (VEK_MERGES_CONTIGUOUS_ROWS && sourceStep == destinationStep &&
        (int64_t)size.width * 4 == sourceStep) {
        CopyRow((Byte*)destination, (const Byte*)source, rowBytes * (size_t)size.height,
                nonTemporal);
        FinishStores(nonTemporal);
        return vekOk;
    }
    for (int row = 0; row < size.height; ++row)
        CopyRow(RowAt(destination, destinationStep, row),
                ConstRowAt(source, sourceStep, row), rowBytes, nonTemporal);
    FinishStores(nonTemporal);
    return vekOk;
}
