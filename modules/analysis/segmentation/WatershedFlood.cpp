#include "modules/analysis/segmentation/WatershedFlood.h"

#include <algorithm>
#include <array>
#include <climits>
#include <vector>

namespace {

constexpr int kUnprocessed = -1;
constexpr int kQueuedAtLevel = -2;
constexpr int kOutside = -3;  // the frame of sentinels around the picture
constexpr int kFictitious = -1;

// First-in first-out queue of pixel indices that reuses its storage once it
// runs empty (it does at the end of every grey level).
class PixelQueue {
public:
    void Push(int p) { items_.push_back(p); }
    int Pop() {
        const int p = items_[head_++];
        if (head_ == items_.size()) {
            items_.clear();
            head_ = 0;
        }
        return p;
    }
    bool Empty() const { return head_ == items_.size(); }

private:
    std::vector<int> items_;
    size_t head_ = 0;
};

// The flooding arrays carry a one-pixel frame of sentinels, so that the
// neighbour loops need no bounds checks: a sentinel's label matches no
// test, and its distance is never below the current one.
struct Framed {
    Framed(int height, int width) : width(width + 2), height(height + 2) {
        const size_t n = static_cast<size_t>(this->width) * static_cast<size_t>(this->height);
        label.assign(n, kOutside);
        dist.assign(n, INT_MAX);
        for (int y = 1; y <= height; ++y)
            for (int x = 1; x <= width; ++x) {
                label[Index(y, x)] = kUnprocessed;
                dist[Index(y, x)] = 0;
            }
        // Rows outer from the row above, columns inner from the left.
        neighbours = {-this->width - 1, -this->width, -this->width + 1, -1, 1,
                      this->width - 1,  this->width,  this->width + 1};
    }
    size_t Index(int y, int x) const { return static_cast<size_t>(y) * width + x; }

    int width, height;
    std::vector<int> label, dist;
    std::array<int, 8> neighbours;
};

}  // namespace

void SortByGreyLevel(const int* values, int* sorted, int* histogram, int n) {
    const auto level = [](int v) { return std::clamp(v, 0, 255); };
    for (int i = 0; i < n; ++i) ++histogram[level(values[i])];
    std::array<int, 256> next{};
    for (int k = 1; k < 256; ++k) next[k] = next[k - 1] + histogram[k - 1];
    for (int i = 0; i < n; ++i) sorted[next[level(values[i])]++] = i;
}

int FloodLabels(const int* relief, int* labels, int height, int width) {
    if (height <= 0 || width <= 0) return 0;
    const int n = height * width;
    std::vector<int> sorted(static_cast<size_t>(n));
    std::array<int, 256> histogram{};
    SortByGreyLevel(relief, sorted.data(), histogram.data(), n);

    Framed f(height, width);
    for (int& p : sorted) p = static_cast<int>(f.Index(p / width + 1, p % width + 1));
    int* label = f.label.data();
    int* dist = f.dist.data();
    const auto& nb = f.neighbours;
    PixelQueue queue;
    int basins = 0;

    size_t start = 0;
    for (int k = 0; k < 256; ++k) {
        const size_t end = start + static_cast<size_t>(histogram[k]);
        // Pixels of this level next to a basin or a line start the fronts.
        for (size_t i = start; i < end; ++i) {
            const int p = sorted[i];
            label[p] = kQueuedAtLevel;
            for (int d : nb)
                if (label[p + d] >= 0) {
                    dist[p] = 1;
                    queue.Push(p);
                    break;
                }
        }
        int curdist = 1;
        queue.Push(kFictitious);
        for (;;) {
            int p = queue.Pop();
            if (p == kFictitious) {
                if (queue.Empty()) break;
                queue.Push(kFictitious);
                ++curdist;
                p = queue.Pop();
            }
            for (int d : nb) {
                const int q = p + d;
                if (dist[q] < curdist && label[q] == kWatershedLine) {
                    if (label[p] == kQueuedAtLevel) label[p] = kWatershedLine;
                } else if (dist[q] < curdist && label[q] > 0) {
                    if (label[p] == kQueuedAtLevel || label[p] == kWatershedLine)
                        label[p] = label[q];
                    else if (label[p] != label[q])
                        label[p] = kWatershedLine;
                } else if (label[q] == kQueuedAtLevel && dist[q] == 0) {
                    dist[q] = curdist + 1;
                    queue.Push(q);
                }
            }
        }
        // What the fronts did not reach are new minima: one basin each.
        for (size_t i = start; i < end; ++i) {
            const int p = sorted[i];
            dist[p] = 0;
            if (label[p] != kQueuedAtLevel) continue;
            label[p] = ++basins;
            queue.Push(p);
            while (!queue.Empty()) {
                const int r = queue.Pop();
                for (int d : nb)
                    if (label[r + d] == kQueuedAtLevel) {
                        label[r + d] = basins;
                        queue.Push(r + d);
                    }
            }
        }
        start = end;
    }

    // Thinning, in raster order and in place: a basin pixel that touches a
    // lower-numbered basin becomes a line pixel.
    for (int y = 1; y <= height; ++y)
        for (int x = 1; x <= width; ++x) {
            const size_t p = f.Index(y, x);
            if (label[p] <= 0) continue;
            for (int d : nb) {
                const int lq = label[p + d];
                if (lq > 0 && lq < label[p]) {
                    label[p] = kWatershedLine;
                    break;
                }
            }
        }

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) labels[y * width + x] = label[f.Index(y + 1, x + 1)];
    return basins;
}

int MosaicLevel(int label, int basinCount) {
    if (label <= 0 || basinCount <= 0) return 0;
    if (basinCount <= 255) return static_cast<int>(static_cast<long long>(label) * 255 / basinCount);
    return 1 + (label - 1) % 255;
}

int WatershedFlood(const int* relief, int* segmented, int* lines, int* mosaic, int height, int width) {
    if (height <= 0 || width <= 0) return 0;
    const size_t n = static_cast<size_t>(height) * static_cast<size_t>(width);
    std::vector<int> labels(n);
    const int basins = FloodLabels(relief, labels.data(), height, width);
    for (size_t i = 0; i < n; ++i) {
        const bool line = labels[i] == kWatershedLine;
        if (line) segmented[i] = kLineGrey;
        lines[i] = line ? kLineGrey : 0;
        mosaic[i] = MosaicLevel(labels[i], basins);
    }
    return basins;
}
