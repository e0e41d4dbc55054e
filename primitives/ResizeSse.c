/* The SSE variant's resize row kernels (SSE intrinsics only): single
 * precision, four destination columns at a time, the remaining columns one
 * at a time in the same single-precision formulas. Source pixels are
 * gathered column by column (the tables may repeat or skip columns); row
 * buffers are 32-byte aligned, destination rows need not be. The SSE2 and
 * SSE3 variants reuse these kernels. */
#include <xmmintrin.h>

#include "primitives/VekResize.h"

/* Interpolates images in two directions: the row kernels blend neighbouring pixels of one source
   row into a buffer, and the combine kernels blend several such buffers into a destination row.
   The row kernels store with aligned instructions and the combine kernels load the same way, so
   the buffers passed between them must be aligned. The sseKernels table hands these functions to
   vekResizeWithKernels, which the exported entry calls. GATHER supplies the horizontal pass with
   four pixels, the first column in the lowest lane, and evaluates its arguments repeatedly, so
   they must have no side effects. */
#define GATHER(row, c, offset) \
    _mm_setr_ps((row)[(c)[0] + (offset)], (row)[(c)[1] + (offset)], (row)[(c)[2] + (offset)], \
                (row)[(c)[3] + (offset)])

/* Each output is p0 + (p1 - p0) * fraction: pixels 10 and 20 with fraction 0.25 give 12.5. The
   pixel at columns[i] + 1 is read even when the fraction is 0, so it must be readable; nothing is
   clamped here. */
void vekResizeLinearRowSse(float* out, const float* row, const int* columns,
                           const float* fractions, int width)
{
    int i = 0;
    for (; i + 4 <= width; i += 4) {
        const int* c = columns + i;
        __m128 p0 = GATHER(row, c, 0), p1 = GATHER(row, c, 1);
        __m128 u = _mm_loadu_ps(fractions + i);
        _mm_store_ps(out + i, _mm_add_ps(p0, _mm_mul_ps(_mm_sub_ps(p1, p0), u)));
    }
    for (; i < width; ++i) {
        const float* p = row + columns[i];
        out[i] = p[0] + (p[1] - p[0]) * fractions[i];
    }
}

void vekResizeLinearCombineSse(float* dst, const float* upper, const float* lower, double t,
                               int width)
{
    /* t is the weight of the lower row: 0.25 takes three quarters of upper and one quarter of
       lower. The upper weight comes from the already rounded t, and both loops share the two
       values. */
    const float low = (float)t, high = 1.0f - (float)t;
    const __m128 tLower = _mm_set1_ps(low), tUpper = _mm_set1_ps(high);
    int i = 0;
    for (; i + 4 <= width; i += 4)
        _mm_storeu_ps(dst + i, _mm_add_ps(_mm_mul_ps(_mm_load_ps(upper + i), tUpper),
                                          _mm_mul_ps(_mm_load_ps(lower + i), tLower)));
    for (; i < width; ++i)
        dst[i] = upper[i] * high + lower[i] * low;
}

/* Newton's forward differences through p[-1 .. 2], four columns. */
static __m128 Cubic4(__m128 before, __m128 p0, __m128 p1, __m128 p2, __m128 t, __m128 cubic)
{
    /* s is the distance from the pixel before p0, and d1, d2 and d3 are the first, second and
       third differences starting there. For pixels 0, 1, 4, 9 and t = 0.5, s is 1.5, d1 is 1, d2
       is 2 and d3 is 0, giving 0 + 0.75 + 1.5 = 2.25, which is 1.5 squared. */
    const __m128 one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f);
    const __m128 s = _mm_add_ps(one, t);
    const __m128 d1 = _mm_sub_ps(p0, before);
    const __m128 d2 = _mm_sub_ps(_mm_sub_ps(p1, p0), d1);
    const __m128 d3 = _mm_sub_ps(_mm_add_ps(_mm_sub_ps(p2, _mm_add_ps(p1, p1)), p0), d2);
    __m128 h = _mm_add_ps(before, _mm_mul_ps(cubic, d3));
    h = _mm_add_ps(h, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(s, t), half), d2));
    return _mm_add_ps(h, _mm_mul_ps(s, d1));
}

/* One-column form of Cubic4. It keeps the same order of operations, because regrouping the terms
   could round the leftover columns differently from their neighbours. */
static float Cubic1(float before, float p0, float p1, float p2, float t, float cubic)
{
    const float s = 1.0f + t;
    const float d1 = p0 - before;
    const float d2 = (p1 - p0) - d1;
    const float d3 = (p2 - 2.0f * p1 + p0) - d2;
    return ((before + cubic * d3) + s * t * 0.5f * d2) + s * d1;
}

/* Weight of the third difference, (t - 1) * t * (t + 1) / 6. It is 0 at t = 0 and -0.0625 at t =
   0.5. */
static float CubicCoefficient(float t)
{
    return (t - 1.0f) * t * (1.0f + t) * 0.5f / 3.0f;
}

/* Reads from one pixel before to two pixels after each column without clamping, so the row must be
   readable over that whole span. */
void vekResizeCubicRowSse(float* out, const float* row, const int* columns,
                          const float* fractions, int width)
{
    const __m128 one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f), three = _mm_set1_ps(3.0f);
    int i = 0;
    for (; i + 4 <= width; i += 4) {
        const int* c = columns + i;
        const __m128 t = _mm_loadu_ps(fractions + i);
        /* The vector form of CubicCoefficient, with the factors multiplied in the same order. */
        const __m128 cubic = _mm_div_ps(
            _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_sub_ps(t, one), t), _mm_add_ps(one, t)), half),
            three);
        _mm_store_ps(out + i, Cubic4(GATHER(row, c, -1), GATHER(row, c, 0), GATHER(row, c, 1),
                                     GATHER(row, c, 2), t, cubic));
    }
    for (; i < width; ++i) {
        const float* p = row + columns[i];
        const float t = fractions[i];
        out[i] = Cubic1(p[-1], p[0], p[1], p[2], t, CubicCoefficient(t));
    }
}

void vekResizeCubicCombineSse(float* dst, const float* const rows[4], double t, double cubic,
                              int width)
{
    /* The coefficient must come from the rounded t1 so that it matches the t used for the other
       terms. rows[0] to rows[3] play the parts of before, p0, p1 and p2. */
    const float t1 = (float)t, c1 = CubicCoefficient(t1);
    (void)cubic; /* recomputed in single precision */
    const __m128 t4 = _mm_set1_ps(t1), c4 = _mm_set1_ps(c1);
    int i = 0;
    for (; i + 4 <= width; i += 4)
        _mm_storeu_ps(dst + i, Cubic4(_mm_load_ps(rows[0] + i), _mm_load_ps(rows[1] + i),
                                      _mm_load_ps(rows[2] + i), _mm_load_ps(rows[3] + i), t4,
                                      c4));
    for (; i < width; ++i)
        dst[i] = Cubic1(rows[0][i], rows[1][i], rows[2][i], rows[3][i], t1, c1);
}

/* Both bounds are inclusive, so a tap beyond an edge repeats the edge pixel. */
static int ClampColumn(int column, int low, int high)
{
    return column < low ? low : column > high ? high : column;
}

/* Each output is a weighted sum over the columns from columns[i] - 2 to columns[i] + 3. The
   weights lie in consecutive groups, one group per output column, as LanczosWeightsScalar writes
   them. */
void vekResizeLanczosRowSse(float* out, const float* row, const int* columns,
                            const float* weights, int width, int low, int high)
{
    int i = 0;
    for (; i + 4 <= width; i += 4) {
        const int* c = columns + i;
        const float* w = weights + VEK_LANCZOS_TAPS * i;
        __m128 sum = _mm_setzero_ps();
        /* Columns never decrease, so the group's first and last column
         * decide whether any tap needs clamping. */
        if (c[0] - 2 >= low && c[3] + 3 <= high) {
            for (int k = 0; k < VEK_LANCZOS_TAPS; ++k) {
                /* Collects tap k of four neighbouring columns. The steps 6, 12 and 18 are
                   multiples of the tap count written out, so they hold only while VEK_LANCZOS_TAPS
                   is 6. */
                __m128 wk = _mm_setr_ps(w[k], w[6 + k], w[12 + k], w[18 + k]);
                sum = _mm_add_ps(sum, _mm_mul_ps(wk, GATHER(row, c, k - 2)));
            }
        } else {
            /* Near an edge each tap is clamped on its own. With low 0 and high 9, column 8 reads
               6, 7, 8, 9, 9, 9. */
            for (int k = 0; k < VEK_LANCZOS_TAPS; ++k) {
                __m128 wk = _mm_setr_ps(w[k], w[6 + k], w[12 + k], w[18 + k]);
                __m128 p = _mm_setr_ps(row[ClampColumn(c[0] - 2 + k, low, high)],
                                       row[ClampColumn(c[1] - 2 + k, low, high)],
                                       row[ClampColumn(c[2] - 2 + k, low, high)],
                                       row[ClampColumn(c[3] - 2 + k, low, high)]);
                sum = _mm_add_ps(sum, _mm_mul_ps(wk, p));
            }
        }
        _mm_store_ps(out + i, sum);
    }
    /* The leftover columns always clamp, which leaves taps already inside the bounds unchanged. */
    for (; i < width; ++i) {
        const float* w = weights + VEK_LANCZOS_TAPS * i;
        float sum = 0.0f;
        for (int k = 0; k < VEK_LANCZOS_TAPS; ++k)
            sum += w[k] * row[ClampColumn(columns[i] - 2 + k, low, high)];
        out[i] = sum;
    }
}

/* Vertical counterpart of the row kernel: a single set of weights serves the whole row, weights[k]
   scaling rows[k]. Edge handling is left to the choice of row pointers, since nothing is clamped
   here. */
void vekResizeLanczosCombineSse(float* dst, const float* const rows[6], const float* weights,
                                int width)
{
    int i = 0;
    for (; i + 4 <= width; i += 4) {
        __m128 sum = _mm_setzero_ps();
        for (int k = 0; k < VEK_LANCZOS_TAPS; ++k)
            sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(weights[k]), _mm_load_ps(rows[k] + i)));
        _mm_storeu_ps(dst + i, sum);
    }
    for (; i < width; ++i) {
        float sum = 0.0f;
        for (int k = 0; k < VEK_LANCZOS_TAPS; ++k)
            sum += weights[k] * rows[k][i];
        dst[i] = sum;
    }
}

/* Single precision, one weight at a time. */
static void LanczosWeightsScalar(float* weights, const float* fractions, int count)
{
    /* The weight argument is the signed distance from the sampling point to the tap. A fraction of
       0.25 gives -2.25, -1.25, -0.25, 0.75, 1.75 and 2.75. */
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < VEK_LANCZOS_TAPS; ++k)
            weights[VEK_LANCZOS_TAPS * i + k] =
                vekLanczosWeightScalar((float)(k - 2) - fractions[i]);
}

/* Adds to what the accumulator already holds, so it must be initialised before the first row. The
   accumulator must be aligned, but row need not be. */
void vekResizeAddRowSse(float* accumulator, const float* row, int count)
{
    int i = 0;
    for (; i + 4 <= count; i += 4)
        _mm_store_ps(accumulator + i,
                     _mm_add_ps(_mm_load_ps(accumulator + i), _mm_loadu_ps(row + i)));
    for (; i < count; ++i)
        accumulator[i] += row[i];
}

/* The initialisers are positional, so their order must follow the fields of VekResizeKernels. The
   nearest-row and Lanczos-weight entries are scalar functions. */
static const VekResizeKernels sseKernels = {
    vekResizeNearestRowScalar,  vekResizeLinearRowSse,     vekResizeLinearCombineSse,
    vekResizeCubicRowSse,       vekResizeCubicCombineSse,  vekResizeLanczosRowSse,
    vekResizeLanczosCombineSse, LanczosWeightsScalar,      vekResizeAddRowSse};

/* Does no checking of its own; every argument goes on unchanged and the driver's status is
   returned as it is. */
VekResult vekiResize_32f_C1R_v1(const float* source, VekExtent sourceSize, int sourceStep,
                                VekRegion sourceRegion, float* destination, int destinationStep,
                                VekExtent destinationSize, double xFactor, double yFactor,
                                int interpolation)
{
    return vekResizeWithKernels(&sseKernels, source, sourceSize, sourceStep, sourceRegion,
                                destination, destinationStep, destinationSize, xFactor, yFactor,
                                interpolation);
}
