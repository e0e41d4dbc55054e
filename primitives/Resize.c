/* vekiResize_32f_C1R: the checks, fall-backs, clipping, coordinate tables,
 * row caches and the supersampling body, shared by every variant, and
 * variant 0's scalar row kernels (double intermediates, rounded to single
 * precision when a row buffer or pixel is stored). The SSE kernels are in
 * ResizeSse.c and ResizeSse2.c.
 *
 * No libm: truncation is a cast, floor is built on it, the Lanczos window
 * is the table tools/gen_lanczos_table.py writes. */
#include <stdint.h>
#include <string.h>

#include "primitives/ResizeLanczosTable.h"
#include "primitives/VekMemory.h"
#include "primitives/VekResize.h"

/* Resizes a region of a float image in two ways, both entered through vekResizeWithKernels after
   the argument checks. GeneralDriver tables a source index and fraction for each destination
   column and row, interpolates source rows horizontally into a small cache, then combines the
   cached rows vertically into each output row. SuperDriver instead sums the source rows a
   destination row covers into one accumulator and collapses its columns into area means. The
   kernel table passed in supplies the interpolation arithmetic, while positions, clipping and
   fall-backs are decided here. Working memory belongs to one call and is released before it
   returns. */
typedef unsigned char Byte;

/* Past this a position is "beyond everything": casts stay defined. */
#define VEK_RESIZE_HUGE 2147483647.0

/* trunc(x) for x >= 0, saturated. */
static long long TruncPositive(double x)
{
    /* The negated test also catches NaN, which then saturates like an oversized value and does not
       reach the cast. */
    if (!(x < VEK_RESIZE_HUGE))
        return (long long)VEK_RESIZE_HUGE;
    return x > 0.0 ? (long long)x : 0;
}

/* floor(x), saturated at both ends. */
static long long Floor(double x)
{
    if (!(x < VEK_RESIZE_HUGE))
        return (long long)VEK_RESIZE_HUGE;
    if (!(x > -VEK_RESIZE_HUGE))
        return -(long long)VEK_RESIZE_HUGE;
    /* The cast truncates toward zero, so negative fractions need a correction: -2.5 gives -2,
       which is above x, and becomes -3. */
    long long t = (long long)x;
    return (double)t > x ? t - 1 : t;
}

/* Checks 1 to 8, shared by both drivers. */
static VekResult CheckCommon(const float* source, VekExtent sourceSize, int sourceStep,
                             VekRegion region, const float* destination, int destinationStep,
                             VekExtent destinationSize, double xFactor, double yFactor)
{
    /* The first failing check decides the result, so the order matters to callers: a null pointer
       is reported even when a step is bad too. */
    if (source == NULL || destination == NULL)
        return vekErrNullPointer;
    if (sourceSize.width < 1 || sourceSize.height < 1)
        return vekErrBadSize;
    if (sourceStep < 1 || destinationStep < 1)
        return vekErrBadStep;
    if (region.x < 0 || region.y < 0)
        return vekErrBadSize;
    if (region.width < 1 || region.height < 1)
        return vekErrBadSize;
    /* A positive warning, yet not vekOk, so the caller returns it without writing a pixel. Past
       this check the origin lies inside the image, which is why ClipRoi leaves at least one pixel. */
    if (region.x >= sourceSize.width || region.y >= sourceSize.height)
        return vekWarnRoiOutside;
    if (destinationSize.width < 1 || destinationSize.height < 1)
        return vekErrBadSize;
    /* Written so that a NaN factor fails too. */
    if (!(xFactor > 0.0) || !(yFactor > 0.0))
        return vekErrBadFactor;
    return vekOk;
}

/* The ROI's extent along one axis, cut at the image's end. */
static int ClipRoi(int origin, int extent, int imageSize)
{
    /* The sum is made in 64 bits so it cannot overflow. Origin 90 with extent 20 in an image of
       100 gives 10. */
    return (long long)origin + extent > imageSize ? imageSize - origin : extent;
}

/* A destination larger than the scaled ROI shrinks to it (at least 1). */
static int ClipDestination(int roi, double factor, int destination)
{
    /* The guard keeps a product that lands just under an integer from losing a pixel. Ten source
       pixels at factor 0.25 scale to 2.5, so a requested 8 is cut to 2, while a requested 2 stays. */
    double scaled = roi * factor + VEK_RESIZE_GUARD;
    if (scaled < destination)
        return scaled < 1.0 ? 1 : (int)scaled;
    return destination;
}

/* ------------------------------------------------------------- tables */

/* The source index (relative to the ROI's start) and fraction of every
 * destination pixel along one axis; positions by repeated addition. */
static void MapAxis(int mode, int count, int roi, double factor, int origin, int imageSize,
                    int* index, float* fraction)
{
    double step, position;
    /* Nearest samples at the centres of destination pixels: factor 2 gives step 0.5 and positions
       0.25, 0.75 and 1.25, hence indices 0, 0 and 1. */
    if (mode == VEK_RESIZE_NEAREST) {
        step = 1.0 / factor;
        position = 0.5 * step;
    } else {
        /* The other modes map end to end: 4 pixels at factor 2 scale to 8, the step is 3/7, and
           destination pixel 7 lands on source pixel 3. A scaled extent of 1 or less takes step 0,
           which avoids a zero or negative divisor. */
        double scaled = roi * factor;
        step = scaled > 1.0 ? (roi - 1.0) / (scaled - 1.0) : 0.0;
        position = 0.0;
    }
    position += 0.0; /* the export's shift */
    const int last = imageSize - 1;
    for (int i = 0; i < count; ++i, position += step) {
        /* Clamped to the ROI's last pixel: a destination clipped up to one
         * pixel can table a position beyond the ROI (and the image). */
        long long guarded = TruncPositive(position + VEK_RESIZE_GUARD);
        int n = guarded > roi - 1 ? roi - 1 : (int)guarded;
        int tabled = n;
        double offset = position - n;
        if (mode == VEK_RESIZE_LINEAR) {
            /* The linear kernel reads p[0] and p[1], so at the image's last pixel the base moves
               back by one and fraction 1 selects p[1]. The test uses the image's end and not the
               ROI's, because neighbours outside the ROI are still read. */
            if (origin + n == last) {
                tabled = n - 1;
                offset = 1.0;
            }
        } else if (mode == VEK_RESIZE_CUBIC) {
            /* Cubic reads p[-1] to p[2], so near a border the base shifts inward and the fraction
               leaves the range 0 to 1. In a 10-pixel image with origin 0, position 0.25 gives base
               1 and fraction -0.75, position 8.5 gives base 7 and 1.5, and the last pixel gives
               base 7 and 2. */
            if (origin + n == last) {
                tabled = n - 2;
                offset = 2.0;
            } else {
                if (origin + n == 0)
                    tabled = n + 1;
                else if (origin + n == last - 1)
                    tabled = n - 1;
                offset = position - tabled;
            }
        }
        index[i] = tabled;
        /* Nearest mode passes NULL, since AllocateTables makes no fraction arrays for it. */
        if (fraction != NULL)
            fraction[i] = (float)offset;
    }
}

/* ------------------------------------------------------------ row cache */

/* Buffers of horizontally interpolated source rows, each computed once and
 * reused while later destination rows still need it. */
typedef struct RowCache {
    /* Buffers in use, which is also the number of rows each fetch asks for: 2 for linear, 4 for
       cubic, 6 for Lanczos. */
    int count;
    /* Borrowed from Tables, which releases them. */
    float* buffers[VEK_LANCZOS_TAPS];
    long long held[VEK_LANCZOS_TAPS]; /* source row in each buffer */
} RowCache;

/* What Horizontal needs to build a source row. It stays unchanged during a resize, so a cached row
   remains valid for later destination rows. The pointers are borrowed. */
typedef struct Pass {
    const VekResizeKernels* kernels;
    int mode;
    const float* origin;
    ptrdiff_t sourceStep; /* pixels */
    const int* columns;
    const float* columnFractions;
    const float* columnWeights;
    int width;
    int lowColumn, highColumn; /* the image's columns relative to the ROI */
} Pass;

/* The row counts from the ROI's top and may be negative or past its end, since neighbours come
   from the whole image. */
static void Horizontal(const Pass* pass, float* out, int row)
{
    const float* source = pass->origin + (ptrdiff_t)row * pass->sourceStep;
    const VekResizeKernels* k = pass->kernels;
    if (pass->mode == VEK_RESIZE_LINEAR)
        k->linearRow(out, source, pass->columns, pass->columnFractions, pass->width);
    else if (pass->mode == VEK_RESIZE_CUBIC)
        k->cubicRow(out, source, pass->columns, pass->columnFractions, pass->width);
    else
        k->lanczosRow(out, source, pass->columns, pass->columnWeights, pass->width,
                      pass->lowColumn, pass->highColumn);
}

/* Points rows[k] at H(wanted[k]), computing only the rows no buffer holds. */
static void FetchRows(RowCache* cache, const Pass* pass, const int* wanted,
                      const float** rows)
{
    int used[VEK_LANCZOS_TAPS] = {0};
    int slot[VEK_LANCZOS_TAPS];
    /* Hits are all marked before anything is computed; otherwise a miss on an early row could
       overwrite a buffer that a later wanted row still needs. In linear mode, going from y = 3 to
       y = 4 keeps row 4 and replaces row 3 with row 5. */
    for (int k = 0; k < cache->count; ++k) {
        slot[k] = -1;
        for (int b = 0; b < cache->count; ++b)
            if (cache->held[b] == wanted[k]) {
                slot[k] = b;
                used[b] = 1;
                break;
            }
    }
    for (int k = 0; k < cache->count; ++k) {
        if (slot[k] >= 0)
            continue;
        /* Clamped Lanczos rows repeat, such as 0, 0, 0, 1, 2, 3 at the top edge, so a row just
           computed for an earlier k is shared. */
        for (int earlier = 0; earlier < k; ++earlier)
            if (wanted[earlier] == wanted[k])
                slot[k] = slot[earlier];
        if (slot[k] >= 0)
            continue;
        /* Each used buffer serves a different wanted row, and this row is not among them, so one
           of the count buffers is still free and the search ends. */
        int b = 0;
        while (used[b])
            ++b;
        used[b] = 1;
        Horizontal(pass, cache->buffers[b], wanted[k]);
        cache->held[b] = wanted[k];
        slot[k] = b;
    }
    for (int k = 0; k < cache->count; ++k)
        rows[k] = cache->buffers[slot[k]];
}

/* ------------------------------------------------------- general driver */

typedef struct Tables {
    /* Source index of each destination row, counted from the ROI's first row; columns does the
       same across. */
    int* rows;
    int* columns;
    float* rowFractions;
    float* columnFractions;
    float* buffers[VEK_LANCZOS_TAPS];
    /* VEK_LANCZOS_TAPS consecutive weights for each destination pixel, allocated for Lanczos
       alone. */
    float* columnWeights;
    float* rowWeights;
} Tables;

/* Serves every mode and a half-finished allocation alike: members that were not allocated are
   still NULL from the memset in AllocateTables. */
static void FreeTables(Tables* t)
{
    vekFreeAligned(t->rows);
    vekFreeAligned(t->columns);
    vekFreeAligned(t->rowFractions);
    vekFreeAligned(t->columnFractions);
    for (int b = 0; b < VEK_LANCZOS_TAPS; ++b)
        vekFreeAligned(t->buffers[b]);
    vekFreeAligned(t->columnWeights);
    vekFreeAligned(t->rowWeights);
}

/* In the documented order; 0 when any allocation fails. */
static int AllocateTables(Tables* t, int mode, int width, int height)
{
    /* Must come first, so that after a failure the caller can hand the partly filled struct to
       FreeTables. */
    memset(t, 0, sizeof *t);
    t->rows = (int*)vekMallocAligned(height, sizeof(int));
    t->columns = (int*)vekMallocAligned(width, sizeof(int));
    if (t->rows == NULL || t->columns == NULL)
        return 0;
    if (mode == VEK_RESIZE_NEAREST)
        return 1;
    t->rowFractions = vekMallocFloat(height);
    t->columnFractions = vekMallocFloat(width);
    if (t->rowFractions == NULL || t->columnFractions == NULL)
        return 0;
    int buffers = mode == VEK_RESIZE_LINEAR ? 2 : mode == VEK_RESIZE_CUBIC ? 4 : 6;
    /* Widening before the addition keeps width + 4 from overflowing an int. */
    for (int b = 0; b < buffers; ++b)
        if ((t->buffers[b] = (float*)vekMallocAligned((long long)width + 4, 4)) == NULL)
            return 0;
    if (mode == VEK_RESIZE_LANCZOS) {
        t->columnWeights = (float*)vekMallocAligned((long long)width * VEK_LANCZOS_TAPS, 4);
        t->rowWeights = (float*)vekMallocAligned((long long)height * VEK_LANCZOS_TAPS, 4);
        if (t->columnWeights == NULL || t->rowWeights == NULL)
            return 0;
    }
    return 1;
}

static long long ClampRow(long long row, long long low, long long high)
{
    return row < low ? low : row > high ? high : row;
}

static VekResult GeneralDriver(const VekResizeKernels* kernels, const float* source,
                               VekExtent sourceSize, int sourceStep, VekRegion region,
                               float* destination, int destinationStep,
                               VekExtent destinationSize, double xFactor, double yFactor,
                               int interpolation)
{
    /* Small images step down to a mode with fewer taps. The tests run in this order so that one
       fall-back can lead to the next: Lanczos on a 3 by 50 image becomes cubic, then linear. The
       image's size counts here, not the ROI's. */
    int mode = interpolation;
    if (sourceSize.width < 2 || sourceSize.height < 2)
        mode = VEK_RESIZE_NEAREST;
    if (mode == VEK_RESIZE_LANCZOS && (sourceSize.width < 6 || sourceSize.height < 6))
        mode = VEK_RESIZE_CUBIC;
    if (mode == VEK_RESIZE_CUBIC && (sourceSize.width < 4 || sourceSize.height < 4))
        mode = VEK_RESIZE_LINEAR;

    const int roiWidth = ClipRoi(region.x, region.width, sourceSize.width);
    const int roiHeight = ClipRoi(region.y, region.height, sourceSize.height);
    const int width = ClipDestination(roiWidth, xFactor, destinationSize.width);
    const int height = ClipDestination(roiHeight, yFactor, destinationSize.height);

    /* The mode must be final by now, because it decides which tables exist. */
    Tables t;
    if (!AllocateTables(&t, mode, width, height)) {
        FreeTables(&t);
        return vekErrNoMemory;
    }
    MapAxis(mode, width, roiWidth, xFactor, region.x, sourceSize.width, t.columns,
            t.columnFractions);
    MapAxis(mode, height, roiHeight, yFactor, region.y, sourceSize.height, t.rows,
            t.rowFractions);
    /* A weight depends on the fraction of its column or row alone, so it is worked out once per
       axis position and not for each pixel. */
    if (mode == VEK_RESIZE_LANCZOS) {
        kernels->lanczosWeights(t.columnWeights, t.columnFractions, width);
        kernels->lanczosWeights(t.rowWeights, t.rowFractions, height);
    }

    const ptrdiff_t sourcePixels = sourceStep >> 2;
    const ptrdiff_t destinationPixels = destinationStep >> 2;
    /* Tabled indices count from this pixel. Index -1 is therefore still an image pixel when the
       ROI starts further in. */
    const float* origin = (const float*)((const Byte*)source + (ptrdiff_t)region.y * sourceStep +
                                         (ptrdiff_t)region.x * 4);

    if (mode == VEK_RESIZE_NEAREST) {
        for (int j = 0; j < height; ++j)
            kernels->nearestRow(destination + j * destinationPixels,
                                origin + t.rows[j] * sourcePixels, t.columns, width);
        FreeTables(&t);
        return vekOk;
    }

    Pass pass = {kernels, mode, origin, sourcePixels, t.columns, t.columnFractions,
                 t.columnWeights, width, -region.x, sourceSize.width - region.x - 1};
    RowCache cache;
    cache.count = mode == VEK_RESIZE_LINEAR ? 2 : mode == VEK_RESIZE_CUBIC ? 4 : 6;
    for (int b = 0; b < cache.count; ++b) {
        cache.buffers[b] = t.buffers[b];
        /* No int row number equals this value, so every buffer starts as a miss. */
        cache.held[b] = INT64_MIN;
    }
    /* Lanczos rows beyond the image repeat its first or last row. */
    const long long lowRow = -(long long)region.y;
    /* With 100 image rows and region.y at 10, the allowed rows run from -10 to 89. */
    const long long highRow = (long long)sourceSize.height - region.y - 1;
    int wanted[VEK_LANCZOS_TAPS];
    const float* rows[VEK_LANCZOS_TAPS];
    for (int j = 0; j < height; ++j) {
        float* out = destination + j * destinationPixels;
        const int y = t.rows[j];
        const double fraction = t.rowFractions[j];
        if (mode == VEK_RESIZE_LINEAR) {
            /* Row y + 1 stays inside the image because MapAxis moved the base back at the last
               row. */
            wanted[0] = y;
            wanted[1] = y + 1;
            FetchRows(&cache, &pass, wanted, rows);
            kernels->linearCombine(out, rows[0], rows[1], fraction, width);
        } else if (mode == VEK_RESIZE_CUBIC) {
            /* MapAxis shifted the base near the borders, so y - 1 to y + 2 need no clamping. */
            for (int k = 0; k < 4; ++k)
                wanted[k] = y - 1 + k;
            FetchRows(&cache, &pass, wanted, rows);
            /* The weight of the third difference, (t - 1) t (t + 1) / 6, is the same across the
               row and so computed once. */
            double cubic = (fraction - 1.0) * fraction * (1.0 + fraction) * 0.5 / 3;
            kernels->cubicCombine(out, rows, fraction, cubic, width);
        } else {
            /* Lanczos indices are not shifted at the borders, so its taps y - 2 to y + 3 are
               clamped here instead. */
            for (int k = 0; k < 6; ++k)
                wanted[k] = (int)ClampRow((long long)y - 2 + k, lowRow, highRow);
            FetchRows(&cache, &pass, wanted, rows);
            kernels->lanczosCombine(out, rows, t.rowWeights + VEK_LANCZOS_TAPS * j, width);
        }
    }
    FreeTables(&t);
    return vekOk;
}

/* ------------------------------------------------- supersampling driver */

/* acc[i] += weight * row[i], at double precision. */
static void AddWeightedRow(float* accumulator, const float* row, double weight, int count)
{
    for (int i = 0; i < count; ++i)
        accumulator[i] = (float)(accumulator[i] + weight * row[i]);
}

/* A downward walk over the ROI's rows. The position in next carries over from one destination row
   to the following one, so destination rows must be produced in order from the top. */
typedef struct SuperRows {
    const Byte* origin;
    ptrdiff_t step; /* bytes */
    long long next; /* first row not yet consumed */
    int height;     /* the clipped ROI's rows: nothing at or past it is read */
    int columns;
    float* accumulator;
    const VekResizeKernels* kernels;
    int wholeSums; /* case code 0: whole rows through the kernel */
} SuperRows;

static const float* SuperRow(const SuperRows* r, long long row)
{
    return (const float*)(r->origin + (ptrdiff_t)row * r->step);
}

static void AddWholeRows(SuperRows* r, long long count)
{
    long long end = r->next + count;
    for (long long row = r->next; row < end && row < r->height; ++row) {
        if (r->wholeSums)
            r->kernels->addRow(r->accumulator, SuperRow(r, row), r->columns);
        else
            AddWeightedRow(r->accumulator, SuperRow(r, row), 1.0, r->columns);
    }
    /* Advances by the full count even when rows past the ROI were skipped. */
    r->next = end;
}

/* weight * the next row; tails of 1e-7 or less, and rows past the ROI, are
 * dropped (the guard of the destination size can reach that far). */
static void AddPartialRow(SuperRows* r, double weight)
{
    /* The position is left alone: the rest of this row belongs to the following destination row,
       and SuperDriver steps past it after adding that share. */
    if (weight > VEK_RESIZE_GUARD && r->next < r->height)
        AddWeightedRow(r->accumulator, SuperRow(r, r->next), weight, r->columns);
}

/* The sum of accumulator columns [first, first + count), those before c. */
static double SumColumns(const float* accumulator, long long first, long long count, int c)
{
    double sum = 0.0;
    long long end = first + count;
    for (long long i = first; i < end && i < c; ++i)
        sum += accumulator[i];
    return sum;
}

static double ColumnAt(const float* accumulator, long long column, int c, double weight)
{
    /* The bound is tested before the read, so a column at or past c adds nothing. */
    return weight > VEK_RESIZE_GUARD && column < c ? weight * accumulator[column] : 0.0;
}

/* Writes exactly `width` destination columns from the accumulated row. */
static void SuperColumns(float* out, const float* accumulator, int c, int width, double rx,
                         int wholeColumns, double product)
{
    const long long n = Floor(rx);
    /* With a whole ratio the pixels are plain blocks: for rx = 3, pixel 2 sums columns 6, 7 and 8. */
    if (wholeColumns) {
        for (int k = 0; k < width; ++k)
            out[k] = (float)(SumColumns(accumulator, k * n, n, c) * product);
        return;
    }
    /* The share of the split column that the current pixel takes; the next pixel gets the
       remaining 1 - g. */
    double g = rx - (double)n;
    out[0] = (float)((SumColumns(accumulator, 0, n, c) + ColumnAt(accumulator, n, c, g)) *
                     product);
    /* The source column where the next pixel begins, which may be partly used already. */
    long long q = n;
    /* With rx = 2.5, pixel 0 took columns 0 and 1 and half of 2. Pixel 1 has z = 0.5 and e = 2, so
       it takes the other half of 2 plus 3 and 4, and q becomes 5. Pixel 2 has z = 1 and e = 1 and
       takes 5, 6 and half of 7. */
    for (int k = 1; k < width; ++k) {
        const double z = 1.0 - g;
        /* Whole columns left after the split one; the guard keeps a remainder just under an
           integer from losing a column. */
        const long long e = Floor(rx - z + VEK_RESIZE_GUARD);
        const double next = (rx - z) - (double)e;
        double sum = z > VEK_RESIZE_GUARD
                         ? ColumnAt(accumulator, q, c, z) + SumColumns(accumulator, q + 1, e, c)
                         : SumColumns(accumulator, q, e + 1, c);
        sum += ColumnAt(accumulator, q + e + 1, c, next);
        out[k] = (float)(sum * product);
        q += e + 1;
        g = next;
    }
}

static VekResult SuperDriver(const VekResizeKernels* kernels, const float* source,
                             VekExtent sourceSize, int sourceStep, VekRegion region,
                             float* destination, int destinationStep, VekExtent destinationSize,
                             double xFactor, double yFactor)
{
    const int roiWidth = ClipRoi(region.x, region.width, sourceSize.width);
    const int roiHeight = ClipRoi(region.y, region.height, sourceSize.height);
    const int width = ClipDestination(roiWidth, xFactor, destinationSize.width);
    const int height = ClipDestination(roiHeight, yFactor, destinationSize.height);
    const double rx = 1.0 / xFactor, ry = 1.0 / yFactor;
    /* Turns a sum over the covered area into a mean: factors of 0.5 cover four pixels and multiply
       their sum by 0.25. */
    const double product = xFactor * yFactor;
    /* Columns that no destination pixel reaches are not accumulated, with one pixel's width to
       spare. A ROI 1000 wide, cut to 10 output columns at factor 0.1, needs c = 111. The
       comparison is made in double before the cast, so a tiny factor cannot overflow the int. */
    const double wideColumns = (width + 1.0) * rx;
    const int c = wideColumns + 1.0 >= roiWidth ? roiWidth : (int)wideColumns + 1;
    /* Factor 0.5 has the whole reciprocal 2 and uses plain block sums; 0.4 gives 2.5 and needs
       split columns. */
    const int wholeColumns = rx - (double)TruncPositive(rx) == 0.0;
    const int wholeRows = ry - (double)TruncPositive(ry) == 0.0;

    float* accumulator = vekMallocFloat(c);
    if (accumulator == NULL)
        return vekErrNoMemory;
    SuperRows rows = {(const Byte*)source + (ptrdiff_t)region.y * sourceStep +
                          (ptrdiff_t)region.x * 4,
                      sourceStep, 0, roiHeight, c, accumulator, kernels,
                      wholeColumns && wholeRows};
    const long long m = Floor(ry);
    /* The share of the split source row that the current destination row takes, playing the part g
       has in SuperColumns. */
    double v = ry - (double)m;
    for (int j = 0; j < height; ++j) {
        /* Each destination row sums afresh; only the position in rows and the share v carry over. */
        memset(accumulator, 0, (size_t)c * sizeof(float));
        if (wholeRows) {
            AddWholeRows(&rows, m);
        } else if (j == 0) {
            AddWholeRows(&rows, m);
            AddPartialRow(&rows, v);
        } else {
            /* For ry = 2.5, row 0 took source rows 0 and 1 and half of 2. Row 1 gets z = 0.5 and
               whole = 2, so it adds the other half of 2, then 3 and 4, and row 2 starts at source
               row 5. */
            const double z = 1.0 - v;
            const long long whole = Floor(ry - z + VEK_RESIZE_GUARD);
            const double next = (ry - z) - (double)whole;
            if (z > VEK_RESIZE_GUARD) {
                AddPartialRow(&rows, z);
                /* The split row is now used up, so the whole rows must start after it. */
                ++rows.next;
            }
            AddWholeRows(&rows, whole);
            AddPartialRow(&rows, next);
            v = next;
        }
        /* Rows are summed before columns, so the column pass runs once per destination row, on a
           single accumulated row. */
        SuperColumns((float*)((Byte*)destination + (ptrdiff_t)j * destinationStep), accumulator,
                     c, width, rx, wholeColumns, product);
    }
    vekFreeAligned(accumulator);
    return vekOk;
}

/* --------------------------------------------------------------- entry */

VekResult vekResizeWithKernels(const VekResizeKernels* kernels, const float* source,
                               VekExtent sourceSize, int sourceStep, VekRegion region,
                               float* destination, int destinationStep,
                               VekExtent destinationSize, double xFactor, double yFactor,
                               int interpolation)
{
    /* Nothing is allocated or written until these pass, and both drivers rely on them for positive
       factors and sizes. */
    VekResult status = CheckCommon(source, sourceSize, sourceStep, region, destination,
                                   destinationStep, destinationSize, xFactor, yFactor);
    if (status != vekOk)
        return status;
    /* Both factors must be at most 1, so rx and ry are at least 1 in SuperDriver and a destination
       pixel spans at least one source pixel. Supersampling with either factor above 1 falls
       through to vekErrBadInterpolation. */
    if (interpolation == VEK_RESIZE_SUPER && !(xFactor > 1.0) && !(yFactor > 1.0))
        return SuperDriver(kernels, source, sourceSize, sourceStep, region, destination,
                           destinationStep, destinationSize, xFactor, yFactor);
    if (interpolation != VEK_RESIZE_NEAREST && interpolation != VEK_RESIZE_LINEAR &&
        interpolation != VEK_RESIZE_CUBIC && interpolation != VEK_RESIZE_LANCZOS)
        return vekErrBadInterpolation;
    return GeneralDriver(kernels, source, sourceSize, sourceStep, region, destination,
                         destinationStep, destinationSize, xFactor, yFactor, interpolation);
}

/* ---------------------------------------------- variant 0: scalar kernels */

void vekResizeNearestRowScalar(float* dst, const float* row, const int* columns, int width)
{
    /* Copying bytes keeps the pixel's bit pattern, with no float arithmetic involved. */
    for (int i = 0; i < width; ++i)
        memcpy(dst + i, row + columns[i], sizeof(float));
}

static void LinearRow(float* out, const float* row, const int* columns, const float* fractions,
                      int width)
{
    /* The difference is taken in double and rounded once on storing. With p[0] = 2, p[1] = 6 and
       fraction 0.25 the result is 3. */
    for (int i = 0; i < width; ++i) {
        const float* p = row + columns[i];
        out[i] = (float)(p[0] + ((double)p[1] - p[0]) * fractions[i]);
    }
}

static void LinearCombine(float* dst, const float* upper, const float* lower, double t,
                          int width)
{
    /* With finite pixels, t = 1 returns the lower row's value, which is how the image's last row
       is reached after MapAxis moves the base back. */
    for (int i = 0; i < width; ++i)
        dst[i] = (float)(upper[i] * (1.0 - t) + lower[i] * t);
}

/* Newton's forward differences through p[-1 .. 2]. */
static double Cubic(double before, double p0, double p1, double p2, double t, double cubic)
{
    /* Samples sit at -1, 0, 1 and 2. For 1, 0, 1, 4 and t = 0.5, d1 is -1, d2 is 2 and d3 is 0,
       giving 1 + 0.75 - 1.5 = 0.25. At t = 2 the formula yields p2, as the shifted border
       positions need. */
    const double s = 1.0 + t;
    const double d1 = p0 - before;
    const double d2 = (p1 - p0) - (p0 - before);
    const double d3 = (p2 - 2.0 * p1 + p0) - d2;
    return ((before + cubic * d3) + s * t * 0.5 * d2) + s * d1;
}

static void CubicRow(float* out, const float* row, const int* columns, const float* fractions,
                     int width)
{
    for (int i = 0; i < width; ++i) {
        const float* p = row + columns[i];
        const double t = fractions[i];
        /* Varies with each column's fraction here, whereas GeneralDriver computes it once for a
           whole row in the vertical pass. */
        const double cubic = (t - 1.0) * t * (1.0 + t) * 0.5 / 3;
        out[i] = (float)Cubic(p[-1], p[0], p[1], p[2], t, cubic);
    }
}

static void CubicCombine(float* dst, const float* const rows[4], double t, double cubic,
                         int width)
{
    for (int i = 0; i < width; ++i)
        dst[i] = (float)Cubic(rows[0][i], rows[1][i], rows[2][i], rows[3][i], t, cubic);
}

/* Repeats the image's edge column for taps beyond it; low and high are relative to the ROI, so low
   is zero or negative. */
static int ClampColumn(int column, int low, int high)
{
    return column < low ? low : column > high ? high : column;
}

static void LanczosRow(float* out, const float* row, const int* columns, const float* weights,
                       int width, int low, int high)
{
    for (int i = 0; i < width; ++i) {
        const float* w = weights + VEK_LANCZOS_TAPS * i;
        double sum = 0.0;
        /* Taps run from two columns before the base to three after it; a base of 0 at the image's
           left edge reads columns 0, 0, 0, 1, 2 and 3. */
        for (int k = 0; k < VEK_LANCZOS_TAPS; ++k)
            sum += (double)w[k] * row[ClampColumn(columns[i] - 2 + k, low, high)];
        out[i] = (float)sum;
    }
}

/* One set of six weights serves the whole row, as all its pixels share the vertical position. */
static void LanczosCombine(float* dst, const float* const rows[6], const float* weights,
                           int width)
{
    for (int i = 0; i < width; ++i) {
        double sum = 0.0;
        for (int k = 0; k < VEK_LANCZOS_TAPS; ++k)
            sum += (double)weights[k] * rows[k][i];
        dst[i] = (float)sum;
    }
}

static void LanczosWeights(float* weights, const float* fractions, int count)
{
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < VEK_LANCZOS_TAPS; ++k) {
            /* Signed distance from the sampling position to tap k, whose pixel lies k - 2 away
               from the base. */
            const double x = (k - 2) - (double)fractions[i];
            double w = 0.0;
            if (x > -3.0 && x < 3.0) {
                const double a = (x < 0.0 ? -x : x) * 100.0;
                /* The table has 100 steps per unit distance, interpolated linearly. Fraction 0.125
                   at k = 2 gives a = 12.5, halfway between entries 12 and 13. Since the distance
                   is below 3, n is at most 299 and entry 300 is the last one read. */
                const int n = (int)a;
                w = vekLanczosTable[n] +
                    ((double)vekLanczosTable[n + 1] - vekLanczosTable[n]) * (a - n);
            }
            weights[VEK_LANCZOS_TAPS * i + k] = (float)w;
        }
}

/* The same table lookup for one distance, but in single precision throughout, so its last bits can
   differ from those of LanczosWeights. */
float vekLanczosWeightScalar(float x)
{
    /* Negated so that NaN returns 0 and does not become a table index. */
    if (!(x > -3.0f && x < 3.0f))
        return 0.0f;
    const float a = (x < 0.0f ? -x : x) * 100.0f;
    const int n = (int)a;
    return vekLanczosTable[n] + (vekLanczosTable[n + 1] - vekLanczosTable[n]) * (a - (float)n);
}

/* Used for whole rows when both reciprocal factors are integers; split rows go through
   AddWeightedRow instead. */
static void AddRow(float* accumulator, const float* row, int count)
{
    for (int i = 0; i < count; ++i)
        accumulator[i] += row[i];
}

/* Initialised by position, so the order here must follow the members of VekResizeKernels. */
static const VekResizeKernels scalarKernels = {
    vekResizeNearestRowScalar, LinearRow, LinearCombine, CubicRow, CubicCombine,
    LanczosRow, LanczosCombine, LanczosWeights, AddRow};

VekResult vekiResize_32f_C1R_v0(const float* source, VekExtent sourceSize, int sourceStep,
                                VekRegion sourceRegion, float* destination, int destinationStep,
                                VekExtent destinationSize, double xFactor, double yFactor,
                                int interpolation)
{
    return vekResizeWithKernels(&scalarKernels, source, sourceSize, sourceStep, sourceRegion,
                                destination, destinationStep, destinationSize, xFactor, yFactor,
                                interpolation);
}
