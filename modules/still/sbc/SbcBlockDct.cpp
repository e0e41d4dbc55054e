/*
 * Splits a picture by transforming its blocks in place and then sorting the coefficients into
 * subbands, and rebuilds it by the opposite steps. Both directions share EachBlockLine, which
 * feeds single lines to the 1-D transforms, and Regroup, which permutes one axis at a time through
 * a line buffer. The split and reconstruction entry points check everything before they take a
 * record, so a refused call leaves the samples alone. The block sides travel in the record's first
 * split entries, from which the reconstruction reads them back.
 */
#include "modules/still/sbc/SbcBlockDct.h"

#include <algorithm>
#include <cmath>

#include "modules/still/sbc/FastDct.h"
#include "modules/still/sbc/SbcPlaneHandover.h"
#include "modules/still/sbc/SbcWorkArray.h"
#include "platform/MessageBox.h"

using ostrel::platform::ShowMessage;

namespace {

bool PowerOfTwoAtLeast2(int n) { return n >= 2 && (n & (n - 1)) == 0; }

// The block transforms take sides up to this; the decomposition up to 16.
constexpr int kLongestBlockLine = 64;

// Runs `transform` (in, out, length) over every row (columns = false) or
// every column segment of every whole block.
template <class Transform>
void EachBlockLine(float* plane, int nrow, int ncol, int blnrow, int blncol, bool columns, Transform transform) {
    const int length = columns ? blnrow : blncol;
    // Fixed buffers, so callers must have limited both sides to kLongestBlockLine. The copy is
    // needed in any case: samples of a column are ncol apart, and the transforms destroy their
    // input.
    float in[kLongestBlockLine], out[kLongestBlockLine];
    const int blockRows = nrow / blnrow, blockCols = ncol / blncol;
    for (int br = 0; br < blockRows; ++br)
        for (int bc = 0; bc < blockCols; ++bc) {
            float* origin = plane + static_cast<size_t>(br) * blnrow * ncol + static_cast<size_t>(bc) * blncol;
            const int lines = columns ? blncol : blnrow;
            // step leads to the next sample of a line, next to the neighbouring line. In a plane
            // 32 wide, columns use step 32 and next 1, rows the reverse.
            const size_t step = columns ? ncol : 1, next = columns ? 1 : ncol;
            for (int line = 0; line < lines; ++line) {
                float* first = origin + line * next;
                for (int i = 0; i < length; ++i) in[i] = first[i * step];
                transform(in, out, length);
                for (int i = 0; i < length; ++i) first[i * step] = out[i];
            }
        }
}

int BlockTransform(float* plane, int nrow, int ncol, int blnrow, int blncol, bool inverse) {
    // This test guards both the line buffers and the tables, and it runs before any sample is
    // touched.
    if (!PowerOfTwoAtLeast2(blnrow) || !PowerOfTwoAtLeast2(blncol) || blnrow > kLongestBlockLine ||
        blncol > kLongestBlockLine)
        return 1;
    // Tables for the longer side also serve the shorter one, so both passes share a single set.
    const DctWork work = DctTables(std::max(blnrow, blncol));
    const auto forward = [&](float* in, float* out, int n) { Dct1d(in, out, n, work); };
    const auto backward = [&](float* in, float* out, int n) { Idct1d(in, out, n, work); };
    if (!inverse) {
        EachBlockLine(plane, nrow, ncol, blnrow, blncol, false, forward);
        EachBlockLine(plane, nrow, ncol, blnrow, blncol, true, forward);
    } else {
        EachBlockLine(plane, nrow, ncol, blnrow, blncol, true, backward);
        EachBlockLine(plane, nrow, ncol, blnrow, blncol, false, backward);
    }
    return 0;
}

// Moves every row's (or column's) samples between block order and subband
// order: toSubbands, the value at block m, position v goes to v * blocks + m
// times factor; otherwise back, times factor.
void Regroup(float* plane, int nrow, int ncol, int side, bool columns, bool toSubbands, float factor, float* line) {
    const int length = columns ? nrow : ncol, lines = columns ? ncol : nrow;
    const size_t step = columns ? ncol : 1, next = columns ? 1 : ncol;
    // length must be a multiple of side, or the samples left over would be overwritten with stale
    // contents of line. The buffer must hold the longer picture side, since it serves rows and
    // columns alike.
    const int blocks = length / side;
    for (int k = 0; k < lines; ++k) {
        float* first = plane + k * next;
        for (int m = 0; m < blocks; ++m)
            for (int v = 0; v < side; ++v) {
                // With side 4 and length 12 there are 3 blocks: sample 5 is position 1 of block 1
                // and moves to 1 * 3 + 1 = 4.
                const int blockPlace = m * side + v, subbandPlace = v * blocks + m;
                if (toSubbands) line[subbandPlace] = first[blockPlace * step] * factor;
                else line[blockPlace] = first[subbandPlace * step] * factor;
            }
        // Written back only when the line is complete, because the permutation would otherwise
        // overwrite samples not yet read.
        for (int i = 0; i < length; ++i) first[i * step] = line[i];
    }
}

}  // namespace

int SbcBlockDct(float* plane, int nrow, int ncol, int blnrow, int blncol) {
    return BlockTransform(plane, nrow, ncol, blnrow, blncol, false);
}

int SbcBlockIdct(float* plane, int nrow, int ncol, int blnrow, int blncol) {
    return BlockTransform(plane, nrow, ncol, blnrow, blncol, true);
}

void SbcDctLayout(Subb* s) {
    // Odd entries drop to the even number below, so 9 becomes 8, while 0 becomes 2 and 40 becomes
    // 16. The result need not be a power of two: 6 stays 6, which SbcReconDct refuses.
    const int a = std::clamp(s->splits[0][0] & ~1, 2, kDctLargestBlock);
    const int b = std::clamp(s->splits[0][1] & ~1, 2, kDctLargestBlock);
    s->splits[0][0] = a;
    s->splits[0][1] = b;
    s->levels[0] = 1;
    s->nSubb[0] = a * b;
    const int rows = s->nrow / a, cols = s->ncol / b;
    for (int u = 0; u < a; ++u)
        for (int v = 0; v < b; ++v) {
            const int k = u * b + v;
            s->subbRows[0][k] = rows;
            s->subbCols[0][k] = cols;
            // The offset is that of the subband's first sample, and its rows stay a full picture
            // width apart. For 64 rows of 48 samples in 8 x 8 blocks, subband (1, 2) is number 10
            // and starts at 1 * 8 * 48 + 2 * 6 = 396.
            s->subbOffsets[0][k] = u * rows * s->ncol + v * cols;
        }
}

int SbcSplitDct(Subb** out, LumImage* img, int blnrow, int blncol, int inPlace) {
    *out = nullptr;
    if (!img || img->seqType != SEQ_LUM || img->representation != FLOAT || !img->plane[0] || img->nrow <= 0 ||
        img->ncol <= 0) {
        ShowMessage("SbcSplitDct - Sorry the DCT based subband decomposition is \nonly supported for floating Y images");
        return 1;
    }
    if (!PowerOfTwoAtLeast2(blnrow)) {
        ShowMessage("SbcSplitDct - Sorry blnrow must be a power of 2 and greater then 1");
        return 1;
    }
    if (!PowerOfTwoAtLeast2(blncol)) {
        ShowMessage("SbcSplitDct - Sorry blncol must be a power of 2 and greater then 1");
        return 1;
    }
    if (blnrow > kDctLargestBlock || blncol > kDctLargestBlock) {
        ShowMessage("SbcSplitDct - Sorry blocks larger than 16 x 16 are not supported");
        return 1;
    }
    const int rows = img->nrow, cols = img->ncol;
    if (rows % blnrow != 0 || cols % blncol != 0) {
        ShowMessage("SbcSplitDct - Sorry the picture sides must be multiples of the block sides");
        return 1;
    }
    // The line buffer comes first, so running out of memory here ends the call before
    // SbcSplitRecord is reached.
    SbcWorkArray<float> line(std::max(rows, cols));
    Subb* s = line ? SbcSplitRecord(img, inPlace) : nullptr;
    if (!s) {
        ShowMessage("SbcSplitDct - Sorry allocation failure");
        return 1;
    }
    s->kind = SUBB_DCT;
    s->splits[0][0] = blnrow;
    s->splits[0][1] = blncol;

    float* plane = s->FloatPlane();
    // The return value needs no test, since sides up to 16 have already passed stricter checks.
    // The transform must precede Regroup, which breaks up the blocks.
    SbcBlockDct(plane, rows, cols, blnrow, blncol);
    SbcDctLayout(s);
    // The two factors multiply to 1 / sqrt(blnrow * blncol), which turns coefficient (0, 0) into
    // the block mean: an 8 x 8 block of constant 10 has 80 there, and 80 / 8 = 10.
    Regroup(plane, rows, cols, blncol, false, true, 1.0f / std::sqrt(static_cast<float>(blnrow)), line.get());
    Regroup(plane, rows, cols, blnrow, true, true, 1.0f / std::sqrt(static_cast<float>(blncol)), line.get());
    SbcFinishSplit(img, inPlace);
    *out = s;
    return 0;
}

int SbcReconDct(LumImage** out, Subb* s, int inPlace) {
    *out = nullptr;
    // Without a usable record both sides become 0, so the test below fails without reading s.
    const bool recordOk = s && s->seqType == SEQ_LUM && s->representation == FLOAT && s->kind == SUBB_DCT &&
                          s->plane[0] && s->nrow > 0 && s->ncol > 0;
    const int blnrow = recordOk ? s->splits[0][0] : 0, blncol = recordOk ? s->splits[0][1] : 0;
    // The order matters: the remainders are taken only after both sides are known to be at least
    // 2, so there is no division by zero.
    if (!recordOk || !PowerOfTwoAtLeast2(blnrow) || !PowerOfTwoAtLeast2(blncol) || blnrow > kDctLargestBlock ||
        blncol > kDctLargestBlock || s->nrow % blnrow != 0 || s->ncol % blncol != 0) {
        ShowMessage("SbcReconDct - Sorry the DCT-based subband reconstruction is\nonly supported for floating Y subbands.");
        return 1;
    }
    const int rows = s->nrow, cols = s->ncol;
    SbcWorkArray<float> line(std::max(rows, cols));
    LumImage* img = line ? SbcReconPicture(s, inPlace) : nullptr;
    if (!img) {
        ShowMessage("SbcReconDct - Sorry allocation failure");
        return 1;
    }
    float* plane = img->FloatPlane();
    // The factors multiply to sqrt(blnrow * blncol) and cancel the split's scaling. Rows and
    // columns can be regrouped in either order, but both must be done before the inverse transform
    // finds its blocks.
    Regroup(plane, rows, cols, blncol, false, false, std::sqrt(static_cast<float>(blncol)), line.get());
    Regroup(plane, rows, cols, blnrow, true, false, std::sqrt(static_cast<float>(blnrow)), line.get());
    SbcBlockIdct(plane, rows, cols, blnrow, blncol);
    SbcFinishRecon(s, img, inPlace);
    *out = img;
    return 0;
}
