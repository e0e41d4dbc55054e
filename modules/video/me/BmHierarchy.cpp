/*
 * Runs block matching from a coarse grid to a fine one over two stacks of equally sized images,
 * with the storage, upsampling, smoothing and value table around it. The driver picks one image
 * per level from each pyramid, gives the search a start field taken from the level before, and
 * lets only the last level write the caller's field. AllocBmPyramid merely reserves images, so
 * their content has to be in place before matching.
 */
#include "modules/video/me/BmHierarchy.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "modules/video/me/BmSearch.h"
#include "platform/Memory.h"
#include "platform/MessageBox.h"

using ostrel::platform::ShowMessage;

int AllocBmPyramid(BmPyramid** out, int rows, int cols, int representation, int seqType, int count) {
    *out = nullptr;
    auto* p = new BmPyramid{seqType, representation, rows, cols, std::max(count, 0), nullptr};
    // The trailing () nulls the slots. If image i fails, FreeBmPyramid still walks all count slots
    // and must not meet garbage beyond it.
    p->images = new LumImage*[static_cast<size_t>(p->count) + 1]();
    for (int i = 0; i < p->count; ++i) {
        AllocImg(&p->images[i], rows, cols, representation, seqType);
        if (!p->images[i] || !p->images[i]->plane[0]) {
            FreeBmPyramid(p);
            return 1;
        }
    }
    *out = p;
    return 0;
}

void FreeBmPyramid(BmPyramid* pyramid) {
    if (!pyramid) return;
    for (int i = 0; i < pyramid->count; ++i) FreeImg(pyramid->images[i]);
    delete[] pyramid->images;
    delete pyramid;
}

LumImage** BmPyramidLevels(const BmPyramid* pyramid) { return pyramid ? pyramid->images : nullptr; }

namespace {

int8_t* Plane(VF* f, bool horizontal) { return static_cast<int8_t*>(horizontal ? f->horizontal : f->vertical); }
const int8_t* Plane(const VF* f, bool horizontal) {
    return static_cast<const int8_t*>(horizontal ? f->horizontal : f->vertical);
}

// 100 rows in blocks of 16 give (100 + 15) / 16 = 7 block rows, the last covering 4 rows. A side
// of zero or less yields 0.
int CeilDiv(int a, int b) { return b > 0 ? (a + b - 1) / b : 0; }

// A field record whose planes are owned by a vector pair.
struct WorkField {
    std::vector<int8_t> h, v;
    VF field;
    void Resize(int nrow, int ncol, int block) {
        h.assign(static_cast<size_t>(nrow) * ncol, 0);
        v.assign(h.size(), 0);
        field = VF{0, h.data(), v.data(), nrow, ncol, block, block};
    }
};

}  // namespace

void BmHierBlockMatch(const BmPyramid* current, const BmPyramid* previous, VF* out, int method, int levels,
                      const BmLevelParams& p, int margin) {
    if (!out || out->representation != 0) return;
    const int outCount = out->nrow * out->ncol;
    // Cleared ahead of the checks below. The output is searched into only at the last level, so a
    // later early return, even for a bad image index halfway, leaves zero vectors.
    std::fill_n(Plane(out, true), outCount, 0);
    std::fill_n(Plane(out, false), outCount, 0);
    void (*search)(const BmSearchArgs&, int) = nullptr;
    switch (method) {
        case kBmFullSearch: search = BmBruteForceSearch; break;
        case kBmOneTimeSearch: search = BmOneTimeSearch; break;
        case kBmNStepSearch: search = BmNStepSearch; break;
        default:
            ShowMessage("BmHierBlockMatch - invalid search method");
            return;
    }
    if (!current || !previous || levels < 1) return;
    LumImage** cur = BmPyramidLevels(current);
    LumImage** prev = BmPyramidLevels(previous);
    const int H = current->nrow - 2 * margin, W = current->ncol - 2 * margin;

    // Coarser levels search into a working field of their own grid; the
    // finest writes the output field. Every grid covers the frame, so each
    // block has a coarser parent holding a vector written by the search.
    WorkField parent, level;
    for (int i = 0; i < levels; ++i) {
        const int image = p.image[i];
        if (image < 0 || image >= current->count || image >= previous->count) return;
        const int b = p.block[i];
        const bool last = i == levels - 1;
        VF* field;
        if (last) {
            field = out;
        } else {
            level.Resize(CeilDiv(H, b), CeilDiv(W, b), b);
            field = &level.field;
        }
        // The initial field on this level's grid: each block takes the
        // vector of the coarser block that contains its top-left corner.
        WorkField initial;
        if (i > 0) {
            initial.Resize(field->nrow, field->ncol, b);
            const VF& coarse = parent.field;
            for (int by = 0; by < field->nrow; ++by) {
                // With blocks of 8 under a parent of 16, row 5 starts at sample 40, and 40 / 16
                // selects parent row 2. The min matters for the last level, where the caller's
                // grid may reach further than the parent's.
                const int cy = std::min(by * field->blockHeight / coarse.blockHeight, coarse.nrow - 1);
                for (int bx = 0; bx < field->ncol; ++bx) {
                    const int cx = std::min(bx * field->blockWidth / coarse.blockWidth, coarse.ncol - 1);
                    initial.h[by * field->ncol + bx] = parent.h[cy * coarse.ncol + cx];
                    initial.v[by * field->ncol + bx] = parent.v[cy * coarse.ncol + cx];
                }
            }
        }
        BmSearchArgs args;
        args.current = cur[image];
        args.previous = prev[image];
        args.out = field;
        args.initial = i > 0 ? &initial.field : nullptr;
        args.blockHeight = args.blockWidth = p.window[i];
        args.criterion = kBmCriterionSAD;
        args.margin = margin;
        // Centres the window on the block: a window of 24 on a block of 16 gives 4, so matching
        // starts 4 samples before the block's corner.
        args.offsetX = (p.window[i] - field->blockWidth) / 2;
        args.offsetY = (p.window[i] - field->blockHeight) / 2;
        args.subsample = p.subsample[i];
        search(args, p.range[i]);
        if (!last) {
            // The copied field still points into level's vectors, which the next Resize clears or
            // moves, so the pointers are set to the parent's own storage.
            parent = level;
            parent.field.horizontal = parent.h.data();
            parent.field.vertical = parent.v.data();
        }
    }
    // Vectors past the margin would point outside the frame arrays.
    int8_t* h = Plane(out, true);
    int8_t* v = Plane(out, false);
    // Only the final field is limited; coarser levels may hand down longer vectors. With margin
    // 16, (-20, 5) becomes (-16, 5); margin 0 zeroes the whole field.
    const int limit = std::clamp(margin, 0, 127);
    for (int k = 0; k < outCount; ++k) {
        h[k] = static_cast<int8_t>(std::clamp<int>(h[k], -limit, limit));
        v[k] = static_cast<int8_t>(std::clamp<int>(v[k], -limit, limit));
    }
}

// The pass order matters: source values land on even rows and columns, odd columns are averaged
// along those rows, then odd rows from the completed rows around them. Vector values are not
// scaled, and a destination that is too small stays untouched.
void UpsampleVF(const VF* source, VF* destination) {
    if (!source || !destination || source->representation != 0 || destination->representation != 0) return;
    const int R = source->nrow, C = source->ncol;
    const int DC = destination->ncol;
    if (destination->nrow < 2 * R || DC < 2 * C || R < 1 || C < 1) return;
    for (int plane = 0; plane < 2; ++plane) {
        const bool horizontal = plane == 0;
        const int8_t* s = Plane(source, horizontal);
        int8_t* d = Plane(destination, horizontal);
        std::fill_n(d, static_cast<size_t>(destination->nrow) * DC, 0);
        for (int r = 0; r < R; ++r)
            for (int c = 0; c < C; ++c) d[2 * r * DC + 2 * c] = s[r * C + c];
        for (int r = 0; r < 2 * R; r += 2) {
            int8_t* row = d + static_cast<size_t>(r) * DC;
            // The source row 4, 7 becomes 4, 5, 7, 7: the mean 5.5 drops to 5, and the last
            // column, lacking a right neighbour, repeats the left one.
            for (int c = 1; c <= 2 * C - 3; c += 2) row[c] = static_cast<int8_t>((row[c - 1] + row[c + 1]) / 2);
            row[2 * C - 1] = row[2 * C - 2];
        }
        for (int r = 1; r <= 2 * R - 3; r += 2)
            for (int c = 0; c < 2 * C; ++c)
                d[r * DC + c] = static_cast<int8_t>((d[(r - 1) * DC + c] + d[(r + 1) * DC + c]) / 2);
        for (int c = 0; c < 2 * C; ++c) d[(2 * R - 1) * DC + c] = d[(2 * R - 2) * DC + c];
    }
}

void BoxSmoothImg(const LumImage* source, LumImage* destination, int radius) {
    if (!source || !destination || !source->plane[0] || !destination->plane[0]) return;
    if (source->representation != FLOAT || destination->representation != FLOAT) return;
    const int rows = std::min(source->nrow, destination->nrow), cols = std::min(source->ncol, destination->ncol);
    const float* s = source->FloatPlane();
    float* d = destination->FloatPlane();
    const int sc = source->ncol, dc = destination->ncol;
    const int r = std::max(radius, 0), n = 2 * r + 1;
    // Copying first fills the border, and is the whole result when the radius is 0 or the window
    // does not fit. The source is still read while output rows are written, so the images need
    // separate storage.
    for (int y = 0; y < rows; ++y) std::copy_n(s + static_cast<size_t>(y) * sc, cols, d + static_cast<size_t>(y) * dc);
    if (rows < n || cols < n || r == 0) return;
    // Column sums over the n rows of the window slide down; along each row
    // the window sum slides over them.
    std::vector<double> columnSum(cols, 0.0);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < cols; ++x) columnSum[x] += s[static_cast<size_t>(y) * sc + x];
    const double area = static_cast<double>(n) * n;
    for (int y = r; y < rows - r; ++y) {
        // The first output row uses the initial sums as they are. With radius 1, moving to y = 2
        // drops row 0 and adds row 3.
        if (y > r) {
            const float* leaving = s + static_cast<size_t>(y - r - 1) * sc;
            const float* entering = s + static_cast<size_t>(y + r) * sc;
            for (int x = 0; x < cols; ++x) columnSum[x] += static_cast<double>(entering[x]) - leaving[x];
        }
        double sum = 0.0;
        for (int x = 0; x < n; ++x) sum += columnSum[x];
        float* out = d + static_cast<size_t>(y) * dc;
        out[r] = static_cast<float>(sum / area);
        for (int x = r + 1; x < cols - r; ++x) {
            sum += columnSum[x + r] - columnSum[x - r - 1];
            out[x] = static_cast<float>(sum / area);
        }
    }
}

// Values 8, 4, 8, 2 give table 8, 4, 2, codes 0, 1, 0, 2 and a count of 3.
void BuildValueTable(int n, const int* values, int* codes, int* distinct, int* table) {
    int count = 0;
    for (int i = 0; i < n; ++i) {
        int j = 0;
        while (j < count && table[j] != values[i]) ++j;
        if (j == count) table[count++] = values[i];
        codes[i] = j;
    }
    *distinct = count;
}
