/* The wavelet contexts (create, size, validate, release), shared by every
 * variant. A context holds the caller's taps in the layout the creating
 * variant's kernels read (VekWavelet.h: the layout number is the variant
 * number); the numeric fields are the same in every variant. Nothing is
 * derived from or checked against the tap values. */
#include <stddef.h>
#include <string.h>

#include "primitives/VekMemory.h"
#include "primitives/VekWavelet.h"

/* Builds the forward and inverse wavelet contexts, tells how large a work buffer their transforms
   need, validates them and frees them. Creation goes from the argument checks to a context
   builder, which makes the low and the high filter with their own copies of the taps and then
   sizes the work rows from the filters' reach. Records start out zeroed, so the same release
   routines serve a finished context and a half-built one. Size queries and releases go on only
   when the identifier and then the filters validate. */
#define WT_SIMD_LAYOUT(layout) ((layout) != VEK_WT_LAYOUT_SCALAR)
/* SSE and SSE2 keep their vertical taps reversed and repeated; the SSE3
 * kernels broadcast each tap from the plain order. */
#define WT_VERTICAL_REPEATED(layout) \
    ((layout) == VEK_WT_LAYOUT_SSE || (layout) == VEK_WT_LAYOUT_SSE2)

/* Zeroing matters to the error paths: when construction stops halfway, the members not yet set are
   NULL, and the release routines can be run on the record as it stands. */
static void* AllocRecord(size_t bytes)
{
    void* record = vekMallocAligned(1, bytes);
    if (record != NULL)
        memset(record, 0, bytes);
    return record;
}

static int RoundUp32(int bytes)
{
    /* Adding 31 and clearing the low five bits moves up to the next multiple of 32: 2076 becomes
       2080, and 2080 stays as it is. */
    return (bytes + 31) & ~31;
}

/* The vertical form of taps t[0 .. count-1]. */
static int BuildVerticalTaps(VekTapRecord* record, const float* taps, int count, int layout)
{
    float* laid;
    /* For taps t0 t1 t2 the repeated form is t2 four times, then t1 four times, then t0 four
       times, so a kernel loads four equal lanes at 4 * j for row j from the top. The plain form is
       read from its end instead. */
    if (WT_VERTICAL_REPEATED(layout)) {
        laid = vekMallocFloat(4 * count);
        if (laid == NULL)
            return 0;
        for (int j = 0; j < count; ++j)
            for (int lane = 0; lane < 4; ++lane)
                laid[4 * j + lane] = taps[count - 1 - j];
    } else {
        laid = vekMallocFloat(count);
        if (laid == NULL)
            return 0;
        memcpy(laid, taps, (size_t)count * sizeof(float));
    }
    /* The record is filled only once the copy exists, so after a failure its pointer is still the
       NULL of the zeroed owner. The count is in taps, not floats: 3 for the 12 floats of a
       repeated three-tap filter. */
    record->taps = laid;
    record->count = count;
    return 1;
}

/* Reversed taps, each repeated four times in the SIMD layout. */
static float* ReversedTaps(const float* taps, int count, int stride, int layout)
{
    int lanes = WT_SIMD_LAYOUT(layout) ? 4 : 1;
    float* reversed = vekMallocFloat(count * lanes);
    if (reversed == NULL)
        return NULL;
    /* A stride of 1 takes all the taps, 2 takes every second one from where the pointer starts.
       For five taps, count 3 and stride 2 give t4 t2 t0; from taps + 1, count 2 gives t3 t1. */
    for (int j = 0; j < count; ++j)
        for (int lane = 0; lane < lanes; ++lane)
            reversed[lanes * j + lane] = taps[(count - 1 - j) * stride];
    return reversed;
}

/* ------------------------------------------------------------------ forward */

static void FreeFwdFilter(VekWTFwdFilter* filter)
{
    if (filter == NULL)
        return;
    if (filter->prepared != NULL) {
        vekFreeAligned(filter->prepared->inOrder);
        vekFreeAligned(filter->prepared->arranged);
        vekFreeAligned(filter->prepared);
    }
    vekFreeAligned(filter->taps.taps);
    vekFreeAligned(filter);
}

static VekWTFwdPrepared* BuildFwdPrepared(const float* taps, int length, int layout)
{
    VekWTFwdPrepared* prepared = AllocRecord(sizeof *prepared);
    if (prepared == NULL)
        return NULL;
    prepared->length = length;
    prepared->inOrder = vekMallocFloat(length);
    if (WT_SIMD_LAYOUT(layout)) {
        /* Rounding up gives an odd filter a last pair that is completed with a zero. Five taps
           make t4 t3 t4 t3, then t2 t1 t2 t1, then t0 0 t0 0. */
        int pairs = (length + 1) / 2;
        prepared->arranged = vekMallocFloat(4 * pairs);
        if (prepared->arranged != NULL)
            for (int pair = 0; pair < pairs; ++pair) {
                int j = 2 * pair;
                float first = taps[length - 1 - j];
                float second = j + 1 < length ? taps[length - 2 - j] : 0.0f;
                float* at = prepared->arranged + 4 * pair;
                at[0] = first, at[1] = second, at[2] = first, at[3] = second;
            }
    } else {
        prepared->arranged = ReversedTaps(taps, length, 1, layout);
    }
    if (prepared->inOrder == NULL || prepared->arranged == NULL) {
        vekFreeAligned(prepared->inOrder);
        vekFreeAligned(prepared->arranged);
        vekFreeAligned(prepared);
        return NULL;
    }
    memcpy(prepared->inOrder, taps, (size_t)length * sizeof(float));
    return prepared;
}

static VekWTFwdFilter* BuildFwdFilter(const float* taps, int length, int anchor, int layout)
{
    VekWTFwdFilter* filter = AllocRecord(sizeof *filter);
    if (filter == NULL)
        return NULL;
    filter->prepared = BuildFwdPrepared(taps, length, layout);
    /* The vertical taps are not attempted once the prepared form has failed. FreeFwdFilter copes
       with either one missing. */
    if (filter->prepared == NULL || !BuildVerticalTaps(&filter->taps, taps, length, layout)) {
        FreeFwdFilter(filter);
        return NULL;
    }
    /* The argument check keeps the anchor within 0 .. length - 1, so before cannot be negative.
       Length 9 with anchor 4 gives before 4 and anchorMinusOne 3; anchor 0 gives anchorMinusOne
       -1. */
    filter->anchor = anchor;
    filter->before = length - anchor - 1;
    filter->anchorMinusOne = anchor - 1;
    return filter;
}

static void FreeFwdContext(VekWTFwdContext* context)
{
    FreeFwdFilter(context->high);
    FreeFwdFilter(context->low);
    vekFreeAligned(context);
}

/* The tests run left to right, so each pointer is found non-NULL before it is followed. The tap
   values are not looked at. */
static int FwdFilterValid(const VekWTFwdFilter* filter)
{
    return filter != NULL && filter->prepared != NULL && filter->prepared->length > 0 &&
           filter->prepared->inOrder != NULL && filter->prepared->arranged != NULL &&
           filter->taps.taps != NULL && filter->taps.count > 0 && filter->anchor >= 0 &&
           filter->before >= 0;
}

/* Both kinds begin with their identifier; it is read first and on its own,
 * so a context of the other kind is told apart before any other field. */
static int32_t Identifier(const void* context)
{
    int32_t identifier;
    /* Copying the bytes reads the number without treating the record as either struct, which works
       because identifier is the first member of both. */
    memcpy(&identifier, context, sizeof identifier);
    return identifier;
}

/* The context must not be NULL, as its identifier is read at once. A rightMinusOne of -1 is
   legitimate: it results when both anchors are 0. */
int vekWTFwdContextValid(const VekWTFwdContext* context)
{
    return Identifier(context) == VEK_WT_FWD_ID && FwdFilterValid(context->low) &&
           FwdFilterValid(context->high) && context->left >= 0 &&
           context->rightMinusOne >= -1;
}

/* ------------------------------------------------------------------ inverse */

static void FreePhase(VekWTPhase* phase)
{
    if (phase == NULL)
        return;
    vekFreeAligned(phase->taps.taps);
    vekFreeAligned(phase);
}

static void FreeInvFilter(VekWTInvFilter* filter)
{
    if (filter == NULL)
        return;
    FreePhase(filter->first);
    FreePhase(filter->second);
    if (filter->full != NULL) {
        vekFreeAligned(filter->full->inOrder);
        vekFreeAligned(filter->full->evenReversed);
        vekFreeAligned(filter->full->oddReversed);
        vekFreeAligned(filter->full);
    }
    vekFreeAligned(filter);
}

static VekWTInvFull* BuildInvFull(const float* taps, int length, int layout)
{
    VekWTInvFull* full = AllocRecord(sizeof *full);
    if (full == NULL)
        return NULL;
    full->length = length;
    /* The even-numbered taps outnumber the odd ones by one when the length is odd: 7 splits into 4
       and 3. A length of at least 2 keeps both counts above zero, as InvFilterValid requires. */
    full->evenCount = (length + 1) / 2;
    full->oddCount = length / 2;
    full->inOrder = vekMallocFloat(length);
    full->evenReversed = ReversedTaps(taps, full->evenCount, 2, layout);
    full->oddReversed = ReversedTaps(taps + 1, full->oddCount, 2, layout);
    if (full->inOrder == NULL || full->evenReversed == NULL || full->oddReversed == NULL) {
        vekFreeAligned(full->inOrder);
        vekFreeAligned(full->evenReversed);
        vekFreeAligned(full->oddReversed);
        vekFreeAligned(full);
        return NULL;
    }
    memcpy(full->inOrder, taps, (size_t)length * sizeof(float));
    return full;
}

/* Taps t[parity], t[parity + 2], ... gathered into a temporary array. */
static VekWTPhase* BuildPhase(const float* taps, int length, int parity, int anchor,
                              int layout)
{
    int count = (length + 1 - parity) / 2;
    VekWTPhase* phase = AllocRecord(sizeof *phase);
    float* gathered = vekMallocFloat(count);
    if (phase == NULL || gathered == NULL) {
        vekFreeAligned(phase);
        vekFreeAligned(gathered);
        return NULL;
    }
    for (int j = 0; j < count; ++j)
        gathered[j] = taps[parity + 2 * j];
    /* The vertical form is a separate copy, so the gathered array can go whether or not this
       succeeded. */
    int built = BuildVerticalTaps(&phase->taps, gathered, count, layout);
    vekFreeAligned(gathered);
    if (!built) {
        vekFreeAligned(phase);
        return NULL;
    }
    /* The extension is how many samples the phase reaches before its position. It drops to -1 when
       the anchor equals the count: length 4 with anchor 3 has an even phase of 2 taps and anchor
       2. */
    phase->anchor = anchor;
    phase->extension = count - anchor - 1;
    return phase;
}

static VekWTInvFilter* BuildInvFilter(const float* taps, int length, int anchor, int layout)
{
    VekWTInvFilter* filter = AllocRecord(sizeof *filter);
    if (filter == NULL)
        return NULL;
    filter->full = BuildInvFull(taps, length, layout);
    /* Each phase is built only if the step before it succeeded, so a failure leaves the later
       pointers NULL. The phase anchors halve the whole anchor, rounded up for the even taps and
       down for the odd: anchor 3 gives 2 and 1. */
    VekWTPhase* even =
        filter->full ? BuildPhase(taps, length, 0, (anchor + 1) / 2, layout) : NULL;
    VekWTPhase* odd = even ? BuildPhase(taps, length, 1, anchor / 2, layout) : NULL;
    /* With zeros between the input samples, an even output row meets real samples only at taps
       whose index has the anchor's parity. For length 7 and anchor 3, first is therefore the odd
       phase t1 t3 t5, and second is t0 t2 t4 t6. */
    int oddAnchor = anchor % 2 == 1;
    filter->first = oddAnchor ? odd : even;
    filter->second = oddAnchor ? even : odd;
    /* The phases are attached to the filter before this test so that FreeInvFilter also releases
       one that was built before the failure. */
    if (filter->full == NULL || even == NULL || odd == NULL) {
        FreeInvFilter(filter);
        return NULL;
    }
    filter->anchor = anchor;
    /* These bound the reach of both phases before and after a position: length 7 with anchor 3
       gives left 1 and right 2. */
    filter->left = (length - anchor - 1) / 2;
    filter->right = (anchor + 1) / 2;
    filter->firstLastIndex = filter->first->taps.count - 1;
    return filter;
}

static void FreeInvContext(VekWTInvContext* context)
{
    FreeInvFilter(context->high);
    FreeInvFilter(context->low);
    vekFreeAligned(context);
}

static int PhaseValid(const VekWTPhase* phase)
{
    return phase != NULL && phase->taps.taps != NULL && phase->taps.count > 0 &&
           phase->anchor >= 0 && phase->extension >= -1;
}

static int InvFilterValid(const VekWTInvFilter* filter)
{
    if (filter == NULL || !PhaseValid(filter->first) || !PhaseValid(filter->second))
        return 0;
    const VekWTInvFull* full = filter->full;
    if (full == NULL || full->length <= 0 || full->inOrder == NULL ||
        full->evenReversed == NULL || full->oddReversed == NULL)
        return 0;
    /* Every layout needs its counts: the kernels loop over them. */
    if (full->evenCount <= 0 || full->oddCount <= 0)
        return 0;
    return filter->anchor >= 0 && filter->left >= 0 && filter->firstLastIndex >= 0;
}

/* The context must not be NULL. A wrong identifier ends the chain before the members of a forward
   context could be read as inverse filters. */
int vekWTInvContextValid(const VekWTInvContext* context)
{
    return Identifier(context) == VEK_WT_INV_ID && InvFilterValid(context->low) &&
           InvFilterValid(context->high);
}

/* ------------------------------------------------------------------ exports */

static VekResult CheckInitAlloc(const void* context, const float* lowTaps, int lowLength,
                                int lowAnchor, const float* highTaps, int highLength,
                                int highAnchor)
{
    if (context == NULL || lowTaps == NULL || highTaps == NULL)
        return vekErrNullPointer;
    /* A single tap would leave the odd half of a synthesis filter empty. */
    if (lowLength < 2 || highLength < 2)
        return vekErrBadSize;
    if (lowAnchor < 0 || highAnchor < 0 || lowAnchor >= lowLength || highAnchor >= highLength)
        return vekErrBadAnchor;
    return vekOk;
}

static int Larger(int a, int b)
{
    return a > b ? a : b;
}

/* Very long filters would overflow the row sizes; no allocation can hold
 * them anyway. */
static int LengthsFit(int lowLength, int highLength)
{
    /* With at most 2^24 taps per filter a row stays near 2^25 floats, or 2^27 bytes, which fits an
       int. A longer filter makes the builder return NULL, which the caller reports as
       vekErrNoMemory. */
    return lowLength <= (1 << 24) && highLength <= (1 << 24);
}

/* NULL on a length too long or when memory runs short. */
static VekWTFwdContext* BuildFwdContext(const float* lowTaps, int lowLength, int lowAnchor,
                                        const float* highTaps, int highLength, int highAnchor,
                                        int layout)
{
    VekWTFwdContext* built = LengthsFit(lowLength, highLength) ? AllocRecord(sizeof *built) : NULL;
    if (built == NULL)
        return NULL;
    built->identifier = VEK_WT_FWD_ID;
    built->variant = layout;
    built->low = BuildFwdFilter(lowTaps, lowLength, lowAnchor, layout);
    /* A failed low filter leaves high NULL as well, so testing high covers both. */
    built->high = built->low ? BuildFwdFilter(highTaps, highLength, highAnchor, layout) : NULL;
    if (built->high == NULL) {
        FreeFwdContext(built);
        return NULL;
    }
    /* Both filters read the same rows, so each side takes the longer reach. Low 9 taps with anchor
       4 and high 7 taps with anchor 3 give left 4, rightMinusOne 3, rowLength 4 + 3 + 512 = 519
       and rowBytes 2080. */
    built->left = Larger(built->low->before, built->high->before);
    built->rightMinusOne = Larger(lowAnchor - 1, highAnchor - 1);
    /* Each band column advances two samples, hence twice the strip. Column 255 reads up to sample
       510 + anchor, which counted from -left makes left + (anchor - 1) + 512 samples. */
    built->rowLength = built->left + built->rightMinusOne + 2 * VEK_WT_STRIP;
    built->rowBytes = RoundUp32(4 * built->rowLength);
    return built;
}

/* NULL on a length too long or when memory runs short. */
static VekWTInvContext* BuildInvContext(const float* lowTaps, int lowLength, int lowAnchor,
                                        const float* highTaps, int highLength, int highAnchor,
                                        int layout)
{
    VekWTInvContext* built = LengthsFit(lowLength, highLength) ? AllocRecord(sizeof *built) : NULL;
    if (built == NULL)
        return NULL;
    built->identifier = VEK_WT_INV_ID;
    built->variant = layout;
    built->low = BuildInvFilter(lowTaps, lowLength, lowAnchor, layout);
    built->high = built->low ? BuildInvFilter(highTaps, highLength, highAnchor, layout) : NULL;
    if (built->high == NULL) {
        FreeInvContext(built);
        return NULL;
    }
    /* Low 7 taps with anchor 3 need 1 + 2 + 256 = 259 floats, or 1036 bytes rounded up to 1056.
       High 9 taps with anchor 4 need 2 + 2 + 256 = 260. Only the low row's bytes are kept, as they
       place the high row. */
    built->lowRowLength = built->low->left + built->low->right + VEK_WT_STRIP;
    built->highRowLength = built->high->left + built->high->right + VEK_WT_STRIP;
    built->lowRowBytes = RoundUp32(4 * built->lowRowLength);
    return built;
}

/* The context functions check a context first, in this order: NULL, then
 * the validation of the kind they expect (which refuses the other kind). */
static VekResult ContextStatus(const void* context, int32_t kind)
{
    /* The validators read the identifier straight away, so NULL has to be caught here. A kind
       other than the forward identifier is taken as inverse. */
    if (context == NULL)
        return vekErrNullPointer;
    int valid = kind == VEK_WT_FWD_ID ? vekWTFwdContextValid(context)
                                      : vekWTInvContextValid(context);
    return valid ? vekOk : vekErrBadContext;
}

/* A size query checks its context before the place for the answer. */
static VekResult SizeQueryStatus(const void* context, int32_t kind, const int* bufferSize)
{
    VekResult status = ContextStatus(context, kind);
    if (status == vekOk && bufferSize == NULL)
        return vekErrNullPointer;
    return status;
}

/* Once the arguments pass, the output is written even on failure (NULL). */
static VekResult FwdInitAlloc(int layout, VekWTFwdContext** context, const float* lowTaps,
                              int lowLength, int lowAnchor, const float* highTaps,
                              int highLength, int highAnchor)
{
    VekResult status = CheckInitAlloc(context, lowTaps, lowLength, lowAnchor, highTaps,
                                      highLength, highAnchor);
    /* Rejected arguments leave *context untouched; context itself may be the NULL one. */
    if (status != vekOk)
        return status;
    *context = BuildFwdContext(lowTaps, lowLength, lowAnchor, highTaps, highLength, highAnchor,
                               layout);
    /* The context owns copies of the taps, so the caller's arrays are not needed after this call. */
    return *context != NULL ? vekOk : vekErrNoMemory;
}

static VekResult InvInitAlloc(int layout, VekWTInvContext** context, const float* lowTaps,
                              int lowLength, int lowAnchor, const float* highTaps,
                              int highLength, int highAnchor)
{
    VekResult status = CheckInitAlloc(context, lowTaps, lowLength, lowAnchor, highTaps,
                                      highLength, highAnchor);
    if (status != vekOk)
        return status;
    *context = BuildInvContext(lowTaps, lowLength, lowAnchor, highTaps, highLength, highAnchor,
                               layout);
    return *context != NULL ? vekOk : vekErrNoMemory;
}

static VekResult FwdFree(VekWTFwdContext* context)
{
    VekResult status = ContextStatus(context, VEK_WT_FWD_ID);
    /* An inverse context gets vekErrBadContext and is left alone. The layout plays no part in the
       release, so one variant can free what another created. */
    if (status == vekOk)
        FreeFwdContext(context);
    return status;
}

static VekResult InvFree(VekWTInvContext* context)
{
    VekResult status = ContextStatus(context, VEK_WT_INV_ID);
    if (status == vekOk)
        FreeInvContext(context);
    return status;
}

/* The second row ends the buffer and needs no rounding: rows of 519 floats take 2080 + 2076 = 4156
   bytes. On failure *bufferSize is not written. */
static VekResult FwdGetBufSize(const VekWTFwdContext* context, int* bufferSize)
{
    VekResult status = SizeQueryStatus(context, VEK_WT_FWD_ID, bufferSize);
    if (status == vekOk) /* Row V0 at 0, row V1 at rowBytes. */
        *bufferSize = 4 * context->rowLength + context->rowBytes;
    return status;
}

/* The rows may differ in length: a low row of 259 floats and a high row of 260 take 1056 + 1040 =
   2096 bytes. */
static VekResult InvGetBufSize(const VekWTInvContext* context, int* bufferSize)
{
    VekResult status = SizeQueryStatus(context, VEK_WT_INV_ID, bufferSize);
    if (status == vekOk) /* The low row at 0, the high row at lowRowBytes. */
        *bufferSize = 4 * context->highRowLength + context->lowRowBytes;
    return status;
}

/* Each variant's entries: the creators lay the taps out for its kernels;
 * release and size queries are the same for all. */
#define VEK_WT_CONTEXT_ENTRIES(v)                                                              \
    VekResult vekiWTFwdInitAlloc_32f_C1R_v##v(VekWTFwdContext** context, const float* lowTaps, \
                                              int lowLength, int lowAnchor,                     \
                                              const float* highTaps, int highLength,            \
                                              int highAnchor)                                   \
    {                                                                                          \
        return FwdInitAlloc(v, context, lowTaps, lowLength, lowAnchor, highTaps, highLength,   \
                            highAnchor);                                                       \
    }                                                                                          \
    VekResult vekiWTInvInitAlloc_32f_C1R_v##v(VekWTInvContext** context, const float* lowTaps, \
                                              int lowLength, int lowAnchor,                     \
                                              const float* highTaps, int highLength,            \
                                              int highAnchor)                                   \
    {                                                                                          \
        return InvInitAlloc(v, context, lowTaps, lowLength, lowAnchor, highTaps, highLength,   \
                            highAnchor);                                                       \
    }                                                                                          \
    VekResult vekiWTFwdFree_32f_C1R_v##v(VekWTFwdContext* context)                             \
    {                                                                                          \
        return FwdFree(context);                                                               \
    }                                                                                          \
    VekResult vekiWTInvFree_32f_C1R_v##v(VekWTInvContext* context)                             \
    {                                                                                          \
        return InvFree(context);                                                               \
    }                                                                                          \
    VekResult vekiWTFwdGetBufSize_C1R_v##v(const VekWTFwdContext* context, int* bufferSize)    \
    {                                                                                          \
        return FwdGetBufSize(context, bufferSize);                                             \
    }                                                                                          \
    VekResult vekiWTInvGetBufSize_C1R_v##v(const VekWTInvContext* context, int* bufferSize)    \
    {                                                                                          \
        return InvGetBufSize(context, bufferSize);                                             \
    }

/* The number serves both as the name suffix and as the layout handed to the creators, so it has to
   match the VEK_WT_LAYOUT_ values. Expansion 3 defines the _v3 functions, whose contexts keep
   plain vertical taps and paired horizontal ones for analysis. */
VEK_WT_CONTEXT_ENTRIES(0)
VEK_WT_CONTEXT_ENTRIES(1)
VEK_WT_CONTEXT_ENTRIES(2)
VEK_WT_CONTEXT_ENTRIES(3)
