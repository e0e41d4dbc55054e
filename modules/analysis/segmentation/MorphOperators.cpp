/*
 * Computes window minima, window maxima and their difference on int pictures. One scan serves both
 * erosion and dilation, which differ only in start value and pick function; the gradient runs both
 * and subtracts.
 */
#include "modules/analysis/segmentation/MorphOperators.h"

#include <algorithm>
#include <vector>

namespace {

// A direct window scan: (2r + 1)^2 reads per pixel is cheap for r <= 3.
template <class Pick>
void WindowScan(const int* in, int* out, int height, int width, int radius, int start, Pick pick) {
    for (int y = 0; y < height; ++y) {
        // Clipping example: with radius 1 and height 5, row 0 scans rows 0 to 1 and row 4 scans
        // rows 3 to 4.
        const int top = std::max(0, y - radius), bottom = std::min(height - 1, y + radius);
        for (int x = 0; x < width; ++x) {
            const int left = std::max(0, x - radius), right = std::min(width - 1, x + radius);
            // The start value takes part in the pick, so it is neutral only for values in 0..255.
            int value = start;
            for (int wy = top; wy <= bottom; ++wy) {
                const int* row = in + static_cast<long long>(wy) * width;
                for (int wx = left; wx <= right; ++wx) value = pick(value, row[wx]);
            }
            out[static_cast<long long>(y) * width + x] = value;
        }
    }
}

}  // namespace

void Erode(const int* in, int* out, int height, int width, int radius) {
    WindowScan(in, out, height, width, radius, 255, [](int a, int b) { return std::min(a, b); });
}

void Dilate(const int* in, int* out, int height, int width, int radius) {
    WindowScan(in, out, height, width, radius, 0, [](int a, int b) { return std::max(a, b); });
}

void MorphGradient(const int* in, int* out, int height, int width, int radius) {
    if (height <= 0 || width <= 0) return;
    std::vector<int> eroded(static_cast<size_t>(height) * static_cast<size_t>(width));
    Erode(in, eroded.data(), height, width, radius);
    // The erosion has its own buffer because `in` is needed again here; `out` must not overlap
    // `in`, which is read throughout the scan.
    Dilate(in, out, height, width, radius);
    for (size_t i = 0; i < eroded.size(); ++i) out[i] -= eroded[i];
}
