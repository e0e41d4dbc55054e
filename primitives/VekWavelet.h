/* Internal: the wavelet contexts behind the opaque VekWTFwdContext and
 * VekWTInvContext, and the per-variant routines the transforms share with
 * the context code. Every record and array is a library aligned block and
 * belongs to the context that points to it.
 *
 * Filter convention: y[n] = sum over k of t[k] * x[n + a - k], so a filter
 * of length L and anchor a reaches L - a - 1 samples before n and a after. */
#ifndef OSTREL_PRIMITIVES_VEKWAVELET_H
#define OSTREL_PRIMITIVES_VEKWAVELET_H

#include "primitives/VekVariants.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEK_WT_FWD_ID 46
#define VEK_WT_INV_ID 47
/* Band columns per strip; the work rows hold one strip plus the filters' reach. */
#define VEK_WT_STRIP 256

/* How a context lays out its taps for its variant's kernels; the layout
 * number is the variant number. */
enum {
    VEK_WT_LAYOUT_SCALAR = 0,
    VEK_WT_LAYOUT_SSE = 1,
    VEK_WT_LAYOUT_SSE2 = 2,
    VEK_WT_LAYOUT_SSE3 = 3
};

typedef struct VekTapRecord {
    float* taps;
    int count;  /* the tap count, whatever the layout's float count */
} VekTapRecord;

/* The horizontal form of an analysis filter. Scalar: the taps reversed.
 * SIMD: the reversed taps in pairs, each pair repeated for two outputs
 * (r0 r1 r0 r1, r2 r3 r2 r3, ...; a zero completes an odd count). */
typedef struct VekWTFwdPrepared {
    int length;
    float* inOrder;
    float* arranged;
} VekWTFwdPrepared;

typedef struct VekWTFwdFilter {
    VekTapRecord taps;           /* vertical form: in order (scalar, SSE3) or
                                    reversed with each tap repeated four times */
    VekWTFwdPrepared* prepared;
    int anchor;
    int before;                  /* L - a - 1 */
    int anchorMinusOne;          /* a - 1 */
} VekWTFwdFilter;

struct VekWTFwdContext {
    int32_t identifier;          /* VEK_WT_FWD_ID */
    VekWTFwdFilter* low;
    VekWTFwdFilter* high;
    int rowLength;               /* floats: left + rightMinusOne + 512 */
    int rowBytes;                /* 4 * rowLength rounded up to 32 */
    int left;
    int rightMinusOne;
    int variant;                 /* the layout of the prepared taps (VEK_WT_LAYOUT_...) */
};

/* One polyphase part of a synthesis filter. */
typedef struct VekWTPhase {
    VekTapRecord taps;           /* vertical form, as for the analysis filters */
    int anchor;
    int extension;               /* count - anchor - 1; may be -1 */
} VekWTPhase;

/* The whole synthesis filter for the horizontal pass. Scalar: the even and
 * odd taps reversed; SIMD: the same, each tap repeated four times. */
typedef struct VekWTInvFull {
    int length;
    float* inOrder;
    float* evenReversed;
    int evenCount;
    float* oddReversed;
    int oddCount;
} VekWTInvFull;

typedef struct VekWTInvFilter {
    VekWTPhase* first;           /* the phase of the anchor's parity: even output rows */
    VekWTPhase* second;
    VekWTInvFull* full;
    int anchor;
    int left;                    /* (L - a - 1) / 2 */
    int right;                   /* (a + 1) / 2 */
    int firstLastIndex;          /* first phase's count - 1 */
} VekWTInvFilter;

struct VekWTInvContext {
    int32_t identifier;          /* VEK_WT_INV_ID */
    VekWTInvFilter* low;
    VekWTInvFilter* high;
    int lowRowLength;            /* floats: low.left + low.right + 256 */
    int highRowLength;
    int lowRowBytes;             /* 4 * lowRowLength rounded up to 32 */
    int variant;
};

/* Whether a context of the kind is well formed (any layout). */
int vekWTFwdContextValid(const VekWTFwdContext* context);
int vekWTInvContextValid(const VekWTInvContext* context);

#ifdef __cplusplus
}
#endif

#endif
