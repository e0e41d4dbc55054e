#include "modules/still/sbc/SbcQmfTree.h"

#include <algorithm>
#include <cstring>

#include "modules/still/sbc/SbcPlaneHandover.h"
#include "modules/still/sbc/SbcWorkArray.h"
#include "platform/MessageBox.h"

using ostrel::platform::ShowMessage;

namespace {

bool UsableFilter(const Filt* filt) {
    return filt && filt->type == FIRQMF && filt->nDim == 1 && filt->numSize && filt->numCoef &&
           filt->numSize[0] >= 2 && filt->numSize[0] % 2 == 0;
}

// Half-sample symmetric extension of a sequence of n samples, repeated as
// often as needed: the extended sequence has period 2n, so filters longer
// than the segment still read inside it.
inline int Reflect(int i, int n) {
    const int period = 2 * n;
    int r = i % period;
    if (r < 0) r += period;
    return r < n ? r : period - 1 - r;
}

// The polyphase taps of a filter of even length L and the delays of the
// even and odd branches.
struct QmfTaps {
    int half = 0;  // L / 2
    int q = 0;     // L / 4
    int e = 0;     // L / 2 - q - 1
    const float* h = nullptr;
};

QmfTaps TapsOf(const Filt* filt) {
    QmfTaps t;
    const int length = filt->numSize[0];
    t.half = length / 2;
    t.q = length / 4;
    t.e = length / 2 - t.q - 1;
    t.h = filt->numCoef;
    return t;
}

// One segment x[0..2w) becomes low[0..w) followed by high[0..w).
void Analyse(const QmfTaps& taps, const float* x, float* y, int w) {
    const int n2 = 2 * w;
    for (int n = 0; n < w; ++n) {
        float even = 0, odd = 0;
        for (int t = 0; t < taps.half; ++t) {
            even += taps.h[2 * t] * x[Reflect(2 * (n + taps.q - t), n2)];
            odd += taps.h[2 * t + 1] * x[Reflect(2 * (n + taps.e - t) + 1, n2)];
        }
        y[n] = even + odd;
        y[w + n] = (n % 2 == 0) ? even - odd : odd - even;
    }
}

// The inverse of Analyse: y = low followed by high, x receives 2w samples.
// a and b are work vectors of w samples.
void Synthesise(const QmfTaps& taps, const float* y, float* x, int w, float* a, float* b) {
    for (int n = 0; n < w; ++n) {
        const float high = (n % 2 == 0) ? y[w + n] : -y[w + n];
        a[n] = y[n] + high;
        b[n] = y[n] - high;
    }
    // A and B extend into each other: past either end of A lies B mirrored.
    const int period = 2 * w;
    const auto fromA = [&](int i) {
        int r = i % period;
        if (r < 0) r += period;
        return r < w ? a[r] : b[period - 1 - r];
    };
    const auto fromB = [&](int i) {
        int r = i % period;
        if (r < 0) r += period;
        return r < w ? b[r] : a[period - 1 - r];
    };
    for (int n = 0; n < w; ++n) {
        float even = 0, odd = 0;
        for (int t = 0; t < taps.half; ++t) {
            even += 2 * taps.h[2 * t + 1] * fromA(n + taps.e - t);
            odd += 2 * taps.h[2 * t] * fromB(n + taps.q - t);
        }
        x[2 * n] = even;
        x[2 * n + 1] = odd;
    }
}

// Work vectors for one segment of up to `longest` samples.
struct SegmentWork {
    explicit SegmentWork(int longest) : in(longest), out(longest), a(longest), b(longest) {}
    bool Ok() const { return in && out && a && b; }
    SbcWorkArray<float> in, out, a, b;
};

// Applies `transform` (in, out, half length) to every row or every column
// of a rows x cols area of the plane at offset.
template <class Transform>
void EachSegment(float* plane, int ncol, int offset, int rows, int cols, bool columns, SegmentWork& work,
                 Transform transform) {
    const int segments = columns ? cols : rows, length = columns ? rows : cols;
    const int step = columns ? ncol : 1, next = columns ? 1 : ncol;
    for (int k = 0; k < segments; ++k) {
        float* first = plane + offset + static_cast<size_t>(k) * next;
        for (int i = 0; i < length; ++i) work.in[i] = first[static_cast<size_t>(i) * step];
        transform(work.in.get(), work.out.get(), length / 2);
        for (int i = 0; i < length; ++i) first[static_cast<size_t>(i) * step] = work.out[i];
    }
}

// Clamps the caller's split counts so every split index names a subband of
// the stage's size and the subband tables never overflow.
void ClampSplits(int nStages, int* splits) {
    int count = 1;
    for (int s = 0; s < nStages; ++s) {
        const int limit = s == 0 ? 1 : 4 * splits[s - 1];
        splits[s] = std::clamp(splits[s], 0, std::min(limit, (kSubbBandCapacity - count) / 3));
        count += 3 * splits[s];
    }
}

// Subband b becomes four children of rows x cols at its place; later entries
// move up by three.
void RecordSplit(Subb* s, int b, int rows, int cols) {
    int32_t* r = s->subbRows[0];
    int32_t* c = s->subbCols[0];
    int32_t* o = s->subbOffsets[0];
    for (int k = s->nSubb[0] - 1; k > b; --k) {
        r[k + 3] = r[k];
        c[k + 3] = c[k];
        o[k + 3] = o[k];
    }
    s->nSubb[0] += 3;
    const int origin = o[b];
    const int place[4] = {origin, origin + cols, origin + rows * s->ncol, origin + rows * s->ncol + cols};
    for (int k = 0; k < 4; ++k) {
        r[b + k] = rows;
        c[b + k] = cols;
        o[b + k] = place[k];
    }
}

// The area lies inside the plane.
bool AreaFits(int nrow, int ncol, int offset, int rows, int cols) {
    if (rows < 2 || cols < 2 || rows % 2 || cols % 2 || offset < 0) return false;
    if (offset % ncol + cols > ncol) return false;
    return static_cast<int64_t>(offset) + static_cast<int64_t>(rows - 1) * ncol + cols <=
           static_cast<int64_t>(nrow) * ncol;
}

}  // namespace

int SbcSplitModHigh(Subb** out, LumImage* img, const Filt* filt, int nStages, int* splits, int inPlace) {
    *out = nullptr;
    if (!img || img->seqType != SEQ_LUM || img->representation != FLOAT || !img->plane[0] || img->nrow <= 0 ||
        img->ncol <= 0 || !UsableFilter(filt) || nStages < 0 || (nStages > 0 && !splits)) {
        ShowMessage("SbcSplitModHigh: Implementation problem. Check source code");
        return 1;
    }
    nStages = std::min(nStages, kSubbSplitCapacity);
    ClampSplits(nStages, splits);
    const int rows = img->nrow, cols = img->ncol;

    SegmentWork work(std::max(rows, cols));
    if (!work.Ok()) {
        ShowMessage("SbcSplitModHigh: Allocation problem");
        return 1;
    }
    Subb* s = SbcSplitRecord(img, inPlace);
    if (!s) return 1;
    s->kind = SUBB_QMF;
    for (int k = 0; k < nStages; ++k) s->splits[0][k] = 0;

    float* plane = s->FloatPlane();
    const QmfTaps taps = TapsOf(filt);
    const auto analyse = [&](const float* x, float* y, int w) { Analyse(taps, x, y, w); };
    for (int stage = 0; stage < nStages; ++stage) {
        const int f = 1 << (stage + 1);
        if (rows % f != 0 || cols % f != 0) break;
        for (int k = 0; k < splits[stage]; ++k) {
            const int b = 4 * k;
            const int offset = s->subbOffsets[0][b];
            const int bandRows = s->subbRows[0][b], bandCols = s->subbCols[0][b];
            EachSegment(plane, cols, offset, bandRows, bandCols, false, work, analyse);
            EachSegment(plane, cols, offset, bandRows, bandCols, true, work, analyse);
            RecordSplit(s, b, rows / f, cols / f);
            s->splits[0][s->levels[0]] += 1;
        }
        s->levels[0] += 1;
    }

    SbcFinishSplit(img, inPlace);
    *out = s;
    return 0;
}

int SbcReconModHigh(LumImage** out, Subb* s, const Filt* filt, int inPlace) {
    *out = nullptr;
    const auto refuse = [] {
        ShowMessage("SbcReconModHigh: Implementation problem. Check source code");
        return 1;
    };
    if (!s || s->kind != SUBB_QMF || s->seqType != SEQ_LUM || s->representation != FLOAT || !s->plane[0] ||
        s->nrow <= 0 || s->ncol <= 0 || !UsableFilter(filt) || s->levels[0] < 0 ||
        s->levels[0] > kSubbSplitCapacity || s->nSubb[0] < 1 || s->nSubb[0] > kSubbBandCapacity)
        return refuse();
    const int rows = s->nrow, cols = s->ncol;

    SegmentWork work(std::max(rows, cols));
    SbcWorkArray<int32_t> bandRows(kSubbBandCapacity), bandCols(kSubbBandCapacity), bandOffsets(kSubbBandCapacity);
    if (!work.Ok() || !bandRows || !bandCols || !bandOffsets) {
        ShowMessage("SbcReconModHigh: Memory allocation problem");
        return 1;
    }
    int count = s->nSubb[0];
    std::copy(s->subbRows[0], s->subbRows[0] + count, bandRows.get());
    std::copy(s->subbCols[0], s->subbCols[0] + count, bandCols.get());
    std::copy(s->subbOffsets[0], s->subbOffsets[0] + count, bandOffsets.get());

    // Undo the table changes first, so an inconsistent record is refused
    // before any sample changes.
    struct Merge {
        int offset, rows, cols;
    };
    SbcWorkArray<Merge> merges(kSubbBandCapacity);
    if (!merges) {
        ShowMessage("SbcReconModHigh: Memory allocation problem");
        return 1;
    }
    int nMerges = 0;
    for (int stage = s->levels[0] - 1; stage >= 0; --stage) {
        for (int k = s->splits[0][stage] - 1; k >= 0; --k) {
            const int b = 4 * k;
            if (b + 3 >= count || nMerges >= kSubbBandCapacity) return refuse();
            count -= 3;
            bandRows[b] *= 2;
            bandCols[b] *= 2;
            for (int j = b + 1; j < count; ++j) {
                bandRows[j] = bandRows[j + 3];
                bandCols[j] = bandCols[j + 3];
                bandOffsets[j] = bandOffsets[j + 3];
            }
            if (!AreaFits(rows, cols, bandOffsets[b], bandRows[b], bandCols[b])) return refuse();
            merges[nMerges++] = {bandOffsets[b], bandRows[b], bandCols[b]};
        }
    }

    LumImage* img = SbcReconPicture(s, inPlace);
    if (!img) {
        ShowMessage("SbcReconModHigh: Memory allocation problem");
        return 1;
    }
    float* plane = img->FloatPlane();
    const QmfTaps taps = TapsOf(filt);
    const auto synthesise = [&](const float* y, float* x, int w) {
        Synthesise(taps, y, x, w, work.a.get(), work.b.get());
    };
    for (int m = 0; m < nMerges; ++m) {
        EachSegment(plane, cols, merges[m].offset, merges[m].rows, merges[m].cols, true, work, synthesise);
        EachSegment(plane, cols, merges[m].offset, merges[m].rows, merges[m].cols, false, work, synthesise);
    }
    SbcFinishRecon(s, img, inPlace);
    *out = img;
    return 0;
}
