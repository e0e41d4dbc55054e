/* The SSE variant's fill and copy rows (SSE intrinsics only): every store
 * after the head is streaming, whatever the region's size. */
#include <stdint.h>
#include <string.h>
#include <xmmintrin.h>

#include "primitives/VekFillCopy.h"

/* Supplies the row functions that vekSetWithRows and vekCopyWithRows reach through sseRows. A row
   starts with ordinary stores until the destination is 16-byte aligned, goes on with streaming
   stores and leaves the last few bytes to a shared helper. The drivers call the finish function
   once, after the last row, to fence the streamed data. */
typedef VekByte Byte;

/* SSE: every store after the head is streaming; the head aligns the row to
 * 8 bytes with one unaligned store, one more 8-byte piece reaches the 16-byte
 * alignment the streaming stores need. */
static void FillRow(Byte* row, size_t bytes, const Byte* pattern, int nonTemporal)
{
    (void)nonTemporal;
    /* The driver passes whole pixels and at least one, so fewer than 8 bytes means exactly one
       pixel. */
    if (bytes < 8) {
        memcpy(row, pattern, 4);
        return;
    }
    Byte* end = row + bytes;
    memcpy(row, pattern, 8);
    /* The next 8-byte boundary lies 1 to 8 bytes past the row start, so the head store leaves no
       gap. */
    Byte* at = (Byte*)(((uintptr_t)row + 8) & ~(uintptr_t)7);
    /* The pattern must resume at the right byte of a pixel: for a row 3 bytes past an 8-byte
       boundary, at is 5 bytes on and phase is pattern + 1. */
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
    vekFillTailPixels(at, end, pattern);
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
    /* Also 1 to 8, so with bytes at least 8 the unsigned bytes - offset cannot wrap. */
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
    vekCopyPieces(destination + offset, source + offset, bytes - offset);
}

static void FinishStreamedStores(int nonTemporal)
{
    (void)nonTemporal; /* this variant always streams */
    /* Streaming stores are weakly ordered; the fence puts them before the stores that follow it. */
    _mm_sfence();
}

/* The final 1 lets vekCopyWithRows pass an image without row gaps as one long row. */
static const VekFillCopyRows sseRows = {FillRow, CopyRow, FinishStreamedStores, 1};

VekResult vekiSet_32f_C1R_v1(float value, float* destination, int destinationStep,
                             VekExtent size)
{
    return vekSetWithRows(&sseRows, value, destination, destinationStep, size);
}

VekResult vekiCopy_32f_C1R_v1(const float* source, int sourceStep, float* destination,
                              int destinationStep, VekExtent size)
{
    return vekCopyWithRows(&sseRows, source, sourceStep, destination, destinationStep, size);
}
