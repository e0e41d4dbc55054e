/*
 * Computes figures and pictures for a frame pair and the motion field between them; the functions
 * share no state. Frames are read through At, whose coordinates start at the first active sample,
 * while output images are indexed without a margin. Difference images hold the signed error plus
 * 127, but the returned mean squares use the unshifted error. Unusable input yields 0.0 or an
 * untouched image, so 0.0 can also mean that nothing was measured.
 */
#include "modules/video/me/BmMeasures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

bool IsFloatPlane(const LumImage* img) { return img && img->plane[0] && img->representation == FLOAT; }

// Sample (y, x) of a frame with margin w, in active coordinates.
inline float At(const LumImage* f, int margin, int y, int x) {
    // With margin 16, active (0, 0) is array element (16, 16), and coordinates down to -16 are
    // valid. Nothing is checked here; callers must keep within the array.
    return f->FloatPlane()[static_cast<size_t>(y + margin) * f->ncol + (x + margin)];
}

int8_t Component(const VF* f, bool horizontal, int k) {
    return static_cast<const int8_t*>(horizontal ? f->horizontal : f->vertical)[k];
}

}  // namespace

double BmFrameDiff(const LumImage* current, const LumImage* previous, LumImage* out, int margin) {
    if (!IsFloatPlane(current) || !IsFloatPlane(previous) || !IsFloatPlane(out)) return 0.0;
    const int H = std::min({current->nrow - 2 * margin, previous->nrow - 2 * margin, out->nrow});
    const int W = std::min({current->ncol - 2 * margin, previous->ncol - 2 * margin, out->ncol});
    if (H <= 0 || W <= 0) return 0.0;
    double sum = 0.0;
    for (int y = 0; y < H; ++y) {
        float* o = out->FloatPlane() + static_cast<size_t>(y) * out->ncol;
        for (int x = 0; x < W; ++x) {
            const double d = static_cast<double>(At(current, margin, y, x)) - At(previous, margin, y, x);
            // Equal samples show as 127 and a difference of -127 as 0. The float is not clipped,
            // so 200 is stored as 327.
            o[x] = static_cast<float>(d + 127.0);
            sum += d * d;
        }
    }
    return sum / (static_cast<double>(H) * W);
}

double BmVariance(const LumImage* frame, int margin) {
    if (!IsFloatPlane(frame)) return 0.0;
    const int H = frame->nrow - 2 * margin, W = frame->ncol - 2 * margin;
    if (H <= 0 || W <= 0) return 0.0;
    double sum = 0.0, squares = 0.0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const double v = At(frame, margin, y, x);
            sum += v;
            squares += v * v;
        }
    const double n = static_cast<double>(H) * W;
    const double mean = sum / n;
    // Mean of squares less the squared mean, which needs one pass: samples 1 and 3 give 10 / 2 - 2
    // * 2 = 1.
    return squares / n - mean * mean;
}

double BmMcFrameDiff(const LumImage* current, const LumImage* previous, const VF* field, LumImage* prediction,
                     LumImage* difference, int margin) {
    if (!IsFloatPlane(current) || !IsFloatPlane(previous) || !IsFloatPlane(prediction) || !IsFloatPlane(difference))
        return 0.0;
    if (!field || field->representation != 0) return 0.0;
    const int H = std::min({current->nrow - 2 * margin, difference->nrow, prediction->nrow});
    const int W = std::min({current->ncol - 2 * margin, difference->ncol, prediction->ncol});
    // Previous-frame positions stay inside its array, margin included.
    const int rowLo = -margin, rowHi = previous->nrow - margin - 1;
    // With 384 columns and margin 16, colHi is 367, and At adds the 16 back to reach the last
    // array column, 383.
    const int colLo = -margin, colHi = previous->ncol - margin - 1;
    double sum = 0.0;
    const int bw = field->blockWidth, bh = field->blockHeight;
    for (int by = 0; by < field->nrow; ++by)
        for (int bx = 0; bx < field->ncol; ++bx) {
            const int k = by * field->ncol + bx;
            const int vx = Component(field, true, k), vy = Component(field, false, k);
            for (int y = by * bh; y < std::min((by + 1) * bh, H); ++y)
                for (int x = bx * bw; x < std::min((bx + 1) * bw, W); ++x) {
                    // Clamped per sample, not per block, so a block reaching past the array
                    // repeats the edge samples.
                    const int py = std::clamp(y + vy, rowLo, rowHi), px = std::clamp(x + vx, colLo, colHi);
                    const float predicted = At(previous, margin, py, px);
                    const double d = static_cast<double>(At(current, margin, y, x)) - predicted;
                    prediction->FloatPlane()[static_cast<size_t>(y) * prediction->ncol + x] = predicted;
                    difference->FloatPlane()[static_cast<size_t>(y) * difference->ncol + x] = static_cast<float>(d + 127.0);
                    sum += d * d;
                }
        }
    // Divides by the whole difference image. Samples that no block covers add nothing to the sum
    // and keep their earlier content in both outputs.
    return sum / (static_cast<double>(difference->nrow) * difference->ncol);
}

void BmDrawVectors(LumImage* image, const VF* field) {
    if (!IsFloatPlane(image) || !field || field->representation != 0) return;
    const int rows = image->nrow, cols = image->ncol;
    auto inside = [&](int x, int y) { return x >= 0 && x < cols && y >= 0 && y < rows; };
    for (int by = 0; by < field->nrow; ++by)
        for (int bx = 0; bx < field->ncol; ++bx) {
            const int k = by * field->ncol + bx;
            const int cx = bx * field->blockWidth + field->blockWidth / 2;
            const int cy = by * field->blockHeight + field->blockHeight / 2;
            if (!inside(cx, cy)) continue;
            const int vx = Component(field, true, k), vy = Component(field, false, k);
            if (inside(cx + vx, cy + vy)) {
                DrawLineFloat(cx, cy, cx + vx, cy + vy, 255.0f, image->FloatPlane(), cols, rows);
            } else {
                // Shortens both components by tenths, which keeps the direction. From cx = 8 with
                // vx = -10 the end lies at -2; nine tenths gives -1, and eight tenths reaches
                // column 0 and is drawn if the row fits too.
                for (int t = 9; t >= 1; --t) {
                    const int sx = static_cast<int>(vx * t * 0.1), sy = static_cast<int>(vy * t * 0.1);
                    if (inside(cx + sx, cy + sy)) {
                        DrawLineFloat(cx, cy, cx + sx, cy + sy, 255.0f, image->FloatPlane(), cols, rows);
                        break;
                    }
                }
            }
            // Set after the line, which starts at this very sample and would otherwise cover the
            // dot.
            image->FloatPlane()[static_cast<size_t>(cy) * cols + cx] = 0.0f;
        }
}

double BmVectorEntropy(const VF* field) {
    if (!field || field->representation != 0) return 0.0;
    const int n = field->nrow * field->ncol;
    if (n < 2) return 0.0;
    int histogram[255] = {};
    for (int i = 1; i < n; ++i) {
        for (int plane = 0; plane < 2; ++plane) {
            const bool horizontal = plane == 1;
            const int d = Component(field, horizontal, i) - Component(field, horizontal, i - 1);
            // Differences -127 to 127 map to bins 0 to 254; larger ones fall into the end bins.
            ++histogram[std::clamp(d + 127, 0, 254)];  // vectors within +-63 never clamp
        }
    }
    // Both components share one histogram, so each of the n - 1 neighbouring pairs adds two
    // counts. For n = 3 and differences 0, 0, 0, 1, the probabilities 0.75 and 0.25 give about
    // 0.81 bits.
    const double total = 2.0 * (n - 1);
    double entropy = 0.0;
    for (int count : histogram)
        if (count > 0) {
            const double p = count / total;
            entropy -= p * std::log2(p);
        }
    return entropy;
}
