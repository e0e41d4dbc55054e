/*
 * Grows marker values outward under a mask until nothing changes, and builds marker detection and
 * marker imposition on that. The erosion form inverts its inputs and reuses the dilation form.
 * AutomaticMarkers chains an erosion and three reconstructions, and its 0/255 map has the form
 * that ImposeMarkers takes. An empty picture leaves the outputs untouched.
 */
#include "modules/analysis/segmentation/Reconstruction.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "modules/analysis/segmentation/MorphOperators.h"

namespace {

// A zero or negative side gives 0, so a negative int is never converted to a huge size_t.
size_t PixelCount(int height, int width) {
    return height > 0 && width > 0 ? static_cast<size_t>(height) * static_cast<size_t>(width) : 0;
}

// A wave holds each pixel at most once, so W x H entries always suffice.
class Wave {
public:
    explicit Wave(size_t capacity) : pixels_(capacity) {}
    // There is no bounds check: the caller's queued flags keep a pixel from being added twice and
    // so keep size_ within the capacity.
    void Add(int p) { pixels_[size_++] = p; }
    size_t Size() const { return size_; }
    int operator[](size_t i) const { return pixels_[i]; }
    void Clear() { size_ = 0; }
    void Swap(Wave& other) {
        pixels_.swap(other.pixels_);
        std::swap(size_, other.size_);
    }

private:
    std::vector<int> pixels_;
    size_t size_ = 0;
};

}  // namespace

void ReconstructByDilation(const int* marker, const int* mask, int* out, int height, int width) {
    const size_t n = PixelCount(height, width);
    if (n == 0) return;
    std::copy(marker, marker + n, out);
    std::vector<uint8_t> queued(n, 0);
    Wave wave(n), next(n);

    // First wave: each marker value reaches its 3 x 3 square (rows outer).
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int value = marker[static_cast<size_t>(y) * width + x];
            for (int qy = std::max(0, y - 1); qy <= std::min(height - 1, y + 1); ++qy)
                for (int qx = std::max(0, x - 1); qx <= std::min(width - 1, x + 1); ++qx) {
                    const size_t q = static_cast<size_t>(qy) * width + qx;
                    // Pixels already at this value or higher gain nothing. Otherwise the mask caps
                    // the rise: value 9 over a pixel at 3 with mask 7 gives 7.
                    if (out[q] >= value) continue;
                    out[q] = std::min(value, mask[q]);
                    if (!queued[q]) {
                        queued[q] = 1;
                        wave.Add(static_cast<int>(q));
                    }
                }
        }

    // Later waves spread only from the pixels that changed (columns outer).
    std::vector<int> temp(out, out + n);
    // The flags now serve the `next` wave, so those left by the first wave must be cleared.
    std::fill(queued.begin(), queued.end(), 0);
    while (wave.Size() > 0) {
        next.Clear();
        for (size_t i = 0; i < wave.Size(); ++i) {
            const int p = wave[i];
            const int y = p / width, x = p % width;
            // Values are read from out and written to temp, so a rise moves one pixel per wave and
            // the order within the wave does not matter.
            const int value = out[p];
            for (int qx = std::max(0, x - 1); qx <= std::min(width - 1, x + 1); ++qx)
                for (int qy = std::max(0, y - 1); qy <= std::min(height - 1, y + 1); ++qy) {
                    const size_t q = static_cast<size_t>(qy) * width + qx;
                    if (temp[q] >= value) continue;
                    temp[q] = std::min(value, mask[q]);
                    // A pixel held at its old value by the mask is not queued. Values only rise
                    // and the mask bounds them, so the waves run out.
                    if (temp[q] != out[q] && !queued[q]) {
                        queued[q] = 1;
                        next.Add(static_cast<int>(q));
                    }
                }
        }
        // Only the queued pixels differ between temp and out; copying these makes the two equal
        // again without a pass over the whole picture.
        for (size_t i = 0; i < next.Size(); ++i) {
            const int q = next[i];
            out[q] = temp[q];
            queued[q] = 0;
        }
        wave.Swap(next);
    }
}

void ReconstructByErosion(const int* marker, const int* mask, int* out, int height, int width) {
    const size_t n = PixelCount(height, width);
    if (n == 0) return;
    std::vector<int> invertedMarker(n), invertedMask(n);
    for (size_t i = 0; i < n; ++i) {
        // Inversion turns marker >= mask into the marker <= mask that the dilation needs: marker
        // 255 over mask 10 becomes 0 under 245.
        invertedMarker[i] = 255 - marker[i];
        invertedMask[i] = 255 - mask[i];
    }
    ReconstructByDilation(invertedMarker.data(), invertedMask.data(), out, height, width);
    for (size_t i = 0; i < n; ++i) out[i] = 255 - out[i];
}

void AutomaticMarkers(const int* in, int* markerMap, int height, int width, int radius, int hParameter) {
    const size_t n = PixelCount(height, width);
    if (n == 0) return;
    std::vector<int> a(n), b(n), c(n);
    Erode(in, a.data(), height, width, radius);
    ReconstructByDilation(a.data(), in, b.data(), height, width);  // opening by reconstruction
    // hParameter must not be negative, or this marker would exceed its mask b. A lone peak of 120
    // on a ground of 50 with hParameter 20 comes out as 100.
    for (size_t i = 0; i < n; ++i) a[i] = b[i] - hParameter;
    ReconstructByDilation(a.data(), b.data(), c.data(), height, width);  // h-maxima transform
    for (size_t i = 0; i < n; ++i) a[i] = c[i] + 1;
    // b equals c on the regional maxima of c and c + 1 elsewhere.
    ReconstructByDilation(c.data(), a.data(), b.data(), height, width);
    // On a maximum with c = 50 the mask is 51 but b stays 50, giving 0. A pixel of 40 beside it
    // rises to its mask 41, giving 1.
    for (size_t i = 0; i < n; ++i) a[i] = a[i] == b[i] ? 1 : 0;  // 0 on a regional maximum
    // Dilating the ones eats into the zeros, which is what shrinks the markers.
    Dilate(a.data(), b.data(), height, width, radius);
    for (size_t i = 0; i < n; ++i) markerMap[i] = b[i] != 0 ? 255 : 0;
}

void ImposeMarkers(const int* gradient, const int* markerMap, int* relief, int height, int width) {
    const size_t n = PixelCount(height, width);
    if (n == 0) return;
    std::vector<int> mask(n);
    // The + 1 keeps non-marker pixels above the markers' 0 even where the gradient is 0. Gradient
    // 30 gives 31 off a marker and 0 on one. The minimum also keeps the mask at or below
    // markerMap, as ReconstructByErosion requires.
    for (size_t i = 0; i < n; ++i) mask[i] = std::min(gradient[i] + 1, markerMap[i]);
    ReconstructByErosion(markerMap, mask.data(), relief, height, width);
}
