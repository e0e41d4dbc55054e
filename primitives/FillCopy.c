/* vekiSet_32f_C1R and vekiCopy_32f_C1R: the checks and row drivers shared by
 * every variant, and variant 0's scalar rows. The SSE rows are in
 * FillCopySse.c, the SSE2 rows (also the SSE3 variant's) in FillCopySse2.c.
 * Pixels are moved as raw 4-byte patterns (never through a float operation),
 * at any address: rows need not be 4-byte aligned. Rows are processed from
 * the top, so where a short step makes rows overlap the last row wins.
 * All sizes are computed in 64 bits so a huge width cannot wrap. */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "primitives/VekFillCopy.h"

typedef VekByte Byte;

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

VekResult vekSetWithRows(const VekFillCopyRows* rows, float value, float* destination,
                         int destinationStep, VekExtent size)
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
        rows->fillRow(RowAt(destination, destinationStep, row), rowBytes, pattern, nonTemporal);
    rows->finishStores(nonTemporal);
    return vekOk;
}

VekResult vekCopyWithRows(const VekFillCopyRows* rows, const float* source, int sourceStep,
                          float* destination, int destinationStep, VekExtent size)
{
    VekResult status = CheckCopy(source, sourceStep, destination, destinationStep, size);
    if (status != vekOk)
        return status;
    int nonTemporal = vekCopyUsesNonTemporal(source, destination, size);
    size_t rowBytes = (size_t)size.width * 4;
    if (rows->mergesContiguousRows && sourceStep == destinationStep &&
        (int64_t)size.width * 4 == sourceStep) {
        rows->copyRow((Byte*)destination, (const Byte*)source, rowBytes * (size_t)size.height,
                      nonTemporal);
        rows->finishStores(nonTemporal);
        return vekOk;
    }
    for (int row = 0; row < size.height; ++row)
        rows->copyRow(RowAt(destination, destinationStep, row),
                      ConstRowAt(source, sourceStep, row), rowBytes, nonTemporal);
    rows->finishStores(nonTemporal);
    return vekOk;
}

/* ---------------------------------------------------- variant 0: scalar */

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

static void FinishScalarStores(int nonTemporal)
{
    (void)nonTemporal;
}

static const VekFillCopyRows scalarRows = {FillRow, CopyRow, FinishScalarStores, 0};

VekResult vekiSet_32f_C1R_v0(float value, float* destination, int destinationStep,
                             VekExtent size)
{
    return vekSetWithRows(&scalarRows, value, destination, destinationStep, size);
}

VekResult vekiCopy_32f_C1R_v0(const float* source, int sourceStep, float* destination,
                              int destinationStep, VekExtent size)
{
    return vekCopyWithRows(&scalarRows, source, sourceStep, destination, destinationStep, size);
}
