/*
 * Finds, for each output block inside the frame, the displacement into the previous frame with the
 * lowest error. The three public searches differ in how they generate candidate offsets; RunSearch
 * clears the output, builds the row tables, walks the blocks and stores the vectors, while
 * Evaluate chooses between BmMinSAD and BmMinSSD. Offsets are subtracted both from the predicted
 * position and from the initial vector, and these two signs must stay in step. Comparison windows
 * may overhang the arrays, because InsideSpan clips them to the samples present in both frames.
 */
#include "modules/video/me/BmSearch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/MessageBox.h"
#include "toolkit/NumericArrays.h"

using ostrel::platform::ShowMessage;

namespace {

// Row tables over a frame with margin w, released with the object.
class FrameRows {
public:
    FrameRows(const LumImage* image, int margin) {
        if (!image || !image->plane[0]) return;
        // Kept for the destructor, which has to pass FreeIndexArray the lower bound the table was
        // built with.
        rlo_ = -margin;
        void* rows = IndexArray(image->plane[0], image->representation, -margin, image->nrow - margin - 1, -margin,
                                image->ncol - margin - 1);
        table_ = rows;
        view_.rows = static_cast<const void* const*>(rows);
        view_.representation = image->representation;
        view_.margin = margin;
        // The view's size leaves out the margin: 320 array rows with margin 16 are indexed -16 to
        // 303, and height is 288.
        view_.height = image->nrow - 2 * margin;
        view_.width = image->ncol - 2 * margin;
    }
    ~FrameRows() { FreeIndexArray(table_, rlo_); }
    // A copy would release the same table a second time.
    FrameRows(const FrameRows&) = delete;
    FrameRows& operator=(const FrameRows&) = delete;

    bool Valid() const { return view_.rows != nullptr; }
    const BmFrameView& View() const { return view_; }

private:
    void* table_ = nullptr;
    int rlo_ = 0;
    BmFrameView view_;
};

// The range of block rows (or columns) c = 0, s, 2s, ... < length for
// which both start + c and other + c lie inside lo..hi: [first, last] as
// multiples of s, empty when first > last.
struct Span {
    int first;
    int last;
};
Span InsideSpan(int start, int other, int length, int step, int lo, int hi) {
    // c >= lo - start, c >= lo - other, c <= hi - start, c <= hi - other, 0 <= c < length
    int64_t cmin = std::max<int64_t>({0, static_cast<int64_t>(lo) - start, static_cast<int64_t>(lo) - other});
    int64_t cmax = std::min<int64_t>({static_cast<int64_t>(length) - 1, static_cast<int64_t>(hi) - start,
                                      static_cast<int64_t>(hi) - other});
    if (cmin > cmax) return {1, 0};
    // Rounds up to the next multiple of the step. With start -4, other -19, length 16, step 2 and
    // lo -16, cmin is 3, so first is 2 (offset 4), and cmax 15 gives last 7 (offset 14). Rounding
    // can also leave first above last, so callers must test for that.
    const int64_t first = (cmin + step - 1) / step;  // in units of the step
    const int64_t last = cmax / step;
    return {static_cast<int>(first), static_cast<int>(last)};
}

template <typename T>
inline T Sample(const BmFrameView& f, int y, int x) {
    return static_cast<const T* const*>(static_cast<const void*>(f.rows))[y][x];
}

// Compares plain sums of squares, not means. Such a sum can only grow, so a candidate is dropped
// once it reaches the best so far. The start value acts as a ceiling: a candidate has to stay
// below it to be chosen at all.
template <typename T>
int MinSsdTyped(const BmFrameView& cur, int xm, int ym, const BmFrameView& prev, int xp, int yp, int bh, int bw,
                const BmCandidates& list, double start) {
    double best = start;
    int index = kBmNoCandidate;
    const int lo = -cur.margin;
    for (int i = 0; i < list.count; ++i) {
        const int px = xp - list.dx[i], py = yp - list.dy[i];
        const Span rows = InsideSpan(ym, py, bh, 1, lo, std::min(cur.height, prev.height) + cur.margin - 1);
        const Span cols = InsideSpan(xm, px, bw, 1, lo, std::min(cur.width, prev.width) + cur.margin - 1);
        if (rows.first > rows.last || cols.first > cols.last) continue;
        double sum = 0.0;
        bool abandoned = false;
        for (int r = rows.first; r <= rows.last && !abandoned; ++r) {
            // After an exact match best is 0, and later candidates are dropped here before a
            // sample is read.
            if (sum >= best) {
                abandoned = true;
                break;
            }
            for (int c = cols.first; c <= cols.last; ++c) {
                if (sum >= best) {
                    abandoned = true;
                    break;
                }
                const double d = static_cast<double>(Sample<T>(cur, ym + r, xm + c)) -
                                 static_cast<double>(Sample<T>(prev, py + r, px + c));
                sum += d * d;
            }
        }
        if (!abandoned && best > sum) {
            best = sum;
            index = i;
        }
    }
    // No candidate had a pair inside both frames: the centre of the list
    // keeps the predicted position.
    if (index == kBmNoCandidate && list.count > 0) index = list.count / 2;
    return index;
}

}  // namespace

// Compares mean absolute differences, so a candidate clipped at the array edge competes on equal
// terms with one that has its full window. T is fixed to float here, hence the representation
// check before the rows are cast.
int BmMinSAD(const BmFrameView& cur, int xm, int ym, const BmFrameView& prev, int xp, int yp, int bh, int bw,
             const BmCandidates& list, int subsample) {
    if (cur.representation != FLOAT || prev.representation != FLOAT) {
        ShowMessage("BmMinSAD - Invalid representation in ths implementation");
        return kBmNoCandidate;
    }
    const int s = subsample > 0 ? subsample : 1;
    const int lo = -cur.margin;
    // Last array row of the smaller frame, for example 288 + 16 - 1 = 303. The current frame's
    // margin is applied to both, so both views need the same one.
    const int hiRow = std::min(cur.height, prev.height) + cur.margin - 1;
    const int hiCol = std::min(cur.width, prev.width) + cur.margin - 1;
    float best = 3.4028235e38f;
    int index = kBmNoCandidate;
    const auto* const* c = static_cast<const float* const*>(static_cast<const void*>(cur.rows));
    const auto* const* p = static_cast<const float* const*>(static_cast<const void*>(prev.rows));
    for (int i = 0; i < list.count; ++i) {
        // Offsets point backwards: dx = 3 tests the position 3 samples left of the predicted one.
        const int px = xp - list.dx[i], py = yp - list.dy[i];
        const Span rows = InsideSpan(ym, py, bh, s, lo, hiRow);
        const Span cols = InsideSpan(xm, px, bw, s, lo, hiCol);
        if (rows.first > rows.last || cols.first > cols.last) continue;
        double sum = 0.0;
        for (int r = rows.first * s; r <= rows.last * s; r += s) {
            const float* cr = c[ym + r] + xm;
            const float* pr = p[py + r] + px;
            for (int k = cols.first * s; k <= cols.last * s; k += s) sum += std::fabs(cr[k] - pr[k]);
        }
        // Only visited pairs count: a 16 x 16 window with subsample 2 has 8 * 8 = 64, or 40 when
        // clipping leaves 5 of the 8 rows.
        const int64_t count = static_cast<int64_t>(rows.last - rows.first + 1) * (cols.last - cols.first + 1);
        const float mean = static_cast<float>(sum / static_cast<double>(count));
        // Strictly smaller wins, so between equal means the earlier candidate stays and list order
        // matters.
        if (best > mean) {
            best = mean;
            index = i;
        }
    }
    if (index == kBmNoCandidate && list.count > 0) {
        ShowMessage("BmMinSAD - Software Error: Not enough points in window for calculation SAD");
        ShowMessage("Report this error to the authors, plus conditions under which it happened");
        ShowMessage("Optimal motion vector is reset to zero ...");
        // The searches build symmetric lists of odd length, so the middle entry is their centre:
        // index 4 of 9, or 24 of the 49 offsets for range 3.
        index = list.count / 2;
    }
    return index;
}

int BmMinSSD(const BmFrameView& cur, int xm, int ym, const BmFrameView& prev, int xp, int yp, int bh, int bw,
             const BmCandidates& list) {
    if (cur.representation != prev.representation) {
        ShowMessage("BmMinSSD - Invalid Image representation");
        return kBmNoCandidate;
    }
    switch (cur.representation) {
        // One sample type reads both frames, which is why differing representations were turned
        // away above.
        case PACKED: return MinSsdTyped<uint8_t>(cur, xm, ym, prev, xp, yp, bh, bw, list, 536870911.0);
        case INTEGER: return MinSsdTyped<int32_t>(cur, xm, ym, prev, xp, yp, bh, bw, list, 536870911.0);
        case FLOAT: return MinSsdTyped<float>(cur, xm, ym, prev, xp, yp, bh, bw, list, 2.1267647e37);
        default:
            ShowMessage("BmMinSSD - Invalid Image representation");
            return kBmNoCandidate;
    }
}

namespace {

// The criterion's choice, or kBmNoCandidate after the caller's message.
int Evaluate(const BmSearchArgs& a, const BmFrameView& cur, const BmFrameView& prev, int xm, int ym, int xp, int yp,
             const BmCandidates& list, const char* invalidCriterion) {
    switch (a.criterion) {
        case kBmCriterionSAD: return BmMinSAD(cur, xm, ym, prev, xp, yp, a.blockHeight, a.blockWidth, list, a.subsample);
        case kBmCriterionSSD: return BmMinSSD(cur, xm, ym, prev, xp, yp, a.blockHeight, a.blockWidth, list);
        default:
            ShowMessage(invalidCriterion);
            return kBmNoCandidate;
    }
}

// A missing initial field, or one with fewer blocks than k, reads as zero. k counts in the output
// grid, so the initial field needs the same number of columns to supply the matching block.
int8_t Component(const VF* field, bool horizontal, int k) {
    if (!field) return 0;
    const auto* plane = static_cast<const int8_t*>(horizontal ? field->horizontal : field->vertical);
    return k < field->nrow * field->ncol ? plane[k] : 0;
}

// Saturates instead of wrapping: 160 becomes 127, where a bare cast would give -96.
int8_t ToByte(int v) { return static_cast<int8_t>(std::clamp(v, -128, 127)); }

// Visits the output field's blocks inside the active frame in raster order:
// fn(k, x, y).
template <typename Fn>
void ForEachBlock(const BmSearchArgs& a, const BmFrameView& cur, Fn fn) {
    const VF* out = a.out;
    const int gw = out->blockWidth, gh = out->blockHeight;
    if (gw <= 0 || gh <= 0) return;
    // Loops stop at the frame edge, but k still uses the full ncol, so indices stay right in a
    // grid wider than the frame.
    for (int by = 0; by < out->nrow && by * gh < cur.height; ++by)
        for (int bx = 0; bx < out->ncol && bx * gw < cur.width; ++bx) fn(by * out->ncol + bx, bx * gw, by * gh);
}

// Shared frame of the three searches: row tables, the block loop, the
// predicted position and the store.
template <typename Fn>
void RunSearch(const BmSearchArgs& a, Fn chooseOffset) {
    if (!a.out || a.out->representation != 0) return;
    // Blocks the search does not reach (outside the frame, or no frames)
    // keep the zero vector.
    auto* hx = static_cast<int8_t*>(a.out->horizontal);
    auto* hy = static_cast<int8_t*>(a.out->vertical);
    // The clearing precedes any read of a.initial, so the initial field must not share its planes
    // with the output.
    std::fill_n(hx, a.out->nrow * a.out->ncol, 0);
    std::fill_n(hy, a.out->nrow * a.out->ncol, 0);
    if (!a.current || !a.previous) return;
    FrameRows cur(a.current, a.margin), prev(a.previous, a.margin);
    if (!cur.Valid() || !prev.Valid()) return;
    ForEachBlock(a, cur.View(), [&](int k, int x, int y) {
        const int ix = Component(a.initial, true, k), iy = Component(a.initial, false, k);
        const int xm = x - a.offsetX, ym = y - a.offsetY;
        int dx = 0, dy = 0;
        chooseOffset(cur.View(), prev.View(), xm, ym, xm + ix, ym + iy, &dx, &dy);
        // Candidates sit at the predicted position minus the offset, so the vector is formed the
        // same way: initial 5 and chosen offset 3 give 2. If no offset is chosen, dx and dy stay 0
        // and the initial vector is kept.
        hx[k] = ToByte(ix - dx);
        hy[k] = ToByte(iy - dy);
    });
}

struct OffsetList {
    std::vector<signed char> dx, dy;
    void Add(int x, int y) {
        dx.push_back(static_cast<signed char>(x));
        dy.push_back(static_cast<signed char>(y));
    }
    // Borrows the vectors' storage, so the result is valid only until the next Add or the list's
    // end.
    BmCandidates Candidates() const { return {dx.data(), dy.data(), static_cast<int>(dx.size())}; }
};

}  // namespace

void BmBruteForceSearch(const BmSearchArgs& a, int range) {
    // Keeps offsets within a signed byte. The list holds (2r + 1)^2 entries, 225 for range 7, and
    // is built once for all blocks.
    const int r = std::clamp(range, 0, 127);
    OffsetList list;
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) list.Add(dx, dy);
    const BmCandidates candidates = list.Candidates();
    RunSearch(a, [&](const BmFrameView& cur, const BmFrameView& prev, int xm, int ym, int xp, int yp, int* dx, int* dy) {
        const int i = Evaluate(a, cur, prev, xm, ym, xp, yp, candidates, "BmBruteForceSearch - Invalid evaluation criterium");
        if (i == kBmNoCandidate) return;
        *dx = list.dx[i];
        *dy = list.dy[i];
    });
}

// Searches along the row first, then along the column found there: 2 * (2r + 1) candidates, 30 for
// range 7 against 225 in the full search. A minimum off that path can be missed.
void BmOneTimeSearch(const BmSearchArgs& a, int range) {
    const int r = std::clamp(range, 0, 127);
    static const char* kInvalid = "BmOneTimeSearch - Invalid evaluation criterium";
    OffsetList horizontal, vertical;
    for (int d = -r; d <= r; ++d) {
        horizontal.Add(d, 0);
        vertical.Add(0, d);
    }
    RunSearch(a, [&](const BmFrameView& cur, const BmFrameView& prev, int xm, int ym, int xp, int yp, int* dx, int* dy) {
        const int i = Evaluate(a, cur, prev, xm, ym, xp, yp, horizontal.Candidates(), kInvalid);
        if (i != kBmNoCandidate) *dx = horizontal.dx[i];
        // The vertical pass runs in the column of the horizontal result.
        std::fill(vertical.dx.begin(), vertical.dx.end(), static_cast<signed char>(*dx));
        // The list is shared by all blocks, so its dx column has to be refilled before this call.
        const int j = Evaluate(a, cur, prev, xm, ym, xp, yp, vertical.Candidates(), kInvalid);
        if (j != kBmNoCandidate) *dy = vertical.dy[j];
    });
}

void BmNStepSearch(const BmSearchArgs& a, int steps) {
    const int n = std::clamp(steps, 0, 6);  // 2^6 - 1 = 63 stays a byte
    RunSearch(a, [&](const BmFrameView& cur, const BmFrameView& prev, int xm, int ym, int xp, int yp, int* dx, int* dy) {
        int cx = 0, cy = 0;
        for (int j = 0; j < n; ++j) {
            // Steps halve down to 1: for n = 3 they are 4, 2, 1, which reach at most 7 from the
            // start. With n = 0 the loop is skipped and the initial vector stands.
            const int step = 1 << (n - 1 - j);
            // Rebuilt around the best offset so far, which is itself the middle entry, so a step
            // may stay where it is.
            OffsetList nine;
            for (int v = -1; v <= 1; ++v)
                for (int u = -1; u <= 1; ++u) nine.Add(cx + u * step, cy + v * step);
            const int i = Evaluate(a, cur, prev, xm, ym, xp, yp, nine.Candidates(), "BmNStepSearch - Criterium not yet implemented");
            if (i == kBmNoCandidate) {
                cx = cy = 0;  // the initial vector stands
                break;
            }
            cx = nine.dx[i];
            cy = nine.dy[i];
        }
        *dx = cx;
        *dy = cy;
    });
}
