/* Internal: the resize family. The drivers (checks, fall-backs, clipping,
 * tables, row caches, the supersampling body) are shared by every variant in
 * Resize.c; each instruction set supplies only its row kernels, gathered in
 * one VekResizeKernels record (Resize.c: variant 0, ResizeSse.c: variant 1,
 * ResizeSse2.c: variants 2 and 3). */
#ifndef OSTREL_PRIMITIVES_VEKRESIZE_H
#define OSTREL_PRIMITIVES_VEKRESIZE_H

#include <stddef.h>

#include "primitives/VekVariants.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    VEK_RESIZE_NEAREST = 1,
    VEK_RESIZE_LINEAR = 2,
    VEK_RESIZE_CUBIC = 4,
    VEK_RESIZE_SUPER = 8,
    VEK_RESIZE_LANCZOS = 16
};

/* The guard added before every truncation of a coordinate or size. */
#define VEK_RESIZE_GUARD 1e-7
#define VEK_LANCZOS_TAPS 6

/* Row kernels: `columns` are source columns relative to the row pointer,
 * `fractions` single floats, all per destination column; widths count
 * destination columns. */
typedef struct VekResizeKernels {
    /* dst[i] = row[columns[i]], the 32-bit pattern copied unchanged. */
    void (*nearestRow)(float* dst, const float* row, const int* columns, int width);
    /* out[i] = row[X] + (row[X + 1] - row[X]) * u. */
    void (*linearRow)(float* out, const float* row, const int* columns, const float* fractions,
                      int width);
    /* dst[i] = upper[i] * (1 - t) + lower[i] * t. */
    void (*linearCombine)(float* dst, const float* upper, const float* lower, double t, int width);
    /* Newton's form through row[X - 1 ... X + 2]. */
    void (*cubicRow)(float* out, const float* row, const int* columns, const float* fractions,
                     int width);
    /* The same through four buffers; cubic = (t - 1) t (1 + t) 0.5 / 3. */
    void (*cubicCombine)(float* dst, const float* const rows[4], double t, double cubic,
                         int width);
    /* Six taps row[X - 2 ... X + 3], each column index clamped into
     * [low, high] (the image's columns relative to the ROI). */
    void (*lanczosRow)(float* out, const float* row, const int* columns, const float* weights,
                       int width, int low, int high);
    void (*lanczosCombine)(float* dst, const float* const rows[6], const float* weights,
                           int width);
    /* Six weights per fraction into weights[6 * n ...]. */
    void (*lanczosWeights)(float* weights, const float* fractions, int count);
    /* accumulator[i] += row[i]: the whole-row sums of supersampling. */
    void (*addRow)(float* accumulator, const float* row, int count);
} VekResizeKernels;

/* The export's work with one variant's kernels. */
VekResult vekResizeWithKernels(const VekResizeKernels* kernels, const float* source,
                               VekExtent sourceSize, int sourceStep, VekRegion region,
                               float* destination, int destinationStep,
                               VekExtent destinationSize, double xFactor, double yFactor,
                               int interpolation);

/* The one Lanczos weight formula, for the scalar weight routines. */
float vekLanczosWeightScalar(float x);

/* The SSE row kernels, shared by the SSE2 and SSE3 variants. */
void vekResizeLinearRowSse(float*, const float*, const int*, const float*, int);
void vekResizeLinearCombineSse(float*, const float*, const float*, double, int);
void vekResizeCubicRowSse(float*, const float*, const int*, const float*, int);
void vekResizeCubicCombineSse(float*, const float* const[4], double, double, int);
void vekResizeLanczosRowSse(float*, const float*, const int*, const float*, int, int, int);
void vekResizeLanczosCombineSse(float*, const float* const[6], const float*, int);
void vekResizeAddRowSse(float*, const float*, int);
void vekResizeNearestRowScalar(float*, const float*, const int*, int);

#ifdef __cplusplus
}
#endif

#endif
