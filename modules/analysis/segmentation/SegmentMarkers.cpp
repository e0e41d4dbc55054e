/*
 * Holds the start picture's grey values and a marker map of equal length, and edits the map in
 * blocks as clicks arrive. Take fills both and records the size FitTo compares against later, so a
 * new picture of the same size is not taken again by FitTo. ToggleMarker changes the map and the
 * shown picture together, while MarkedPicture rebuilds that view from the two arrays.
 */
#include "modules/analysis/segmentation/SegmentMarkers.h"

#include <algorithm>
#include <cstdint>

#include "imaging/Dib.h"
#include "modules/analysis/segmentation/SegmentPictures.h"
#include "modules/analysis/segmentation/SegmentSettings.h"

namespace {

constexpr int kNoMarker = 255;
constexpr int kMarker = 0;

// Checks what PaintPixel's offsets depend on: storage, three bytes per pixel and the map's size.
// Pixel values are not compared.
bool HoldsGreyCopy(const CDib& picture, int width, int height) {
    return picture.GetStorage() && picture.GetBitCount() == 24 && picture.GetWidth() == width &&
           picture.GetHeight() == height;
}

void PaintPixel(CDib& picture, int row, int column, int value) {
    const size_t stride = picture.GetRowStride();
    // Bitmap rows are stored bottom-up: in a picture 100 high, row 0 starts 99 strides into the
    // bits.
    uint8_t* p = picture.GetBits() + static_cast<size_t>(picture.GetHeight() - 1 - row) * stride +
                 3 * static_cast<size_t>(column);
    p[0] = p[1] = p[2] = static_cast<uint8_t>(value & 0xFF);
}

}  // namespace

void SegmentMarkers::Take(const CDib& start) {
    greyImage_ = DibToIntImage(start);
    if (greyImage_.empty()) {
        width_ = height_ = 0;
    } else {
        width_ = start.GetWidth();
        height_ = start.GetHeight();
    }
    ClearMarkers();
}

bool SegmentMarkers::FitTo(const CDib& start) {
    const bool hasPicture = start.GetStorage() && start.GetWidth() > 0 && start.GetHeight() > 0;
    if (hasPicture && start.GetWidth() == width_ && start.GetHeight() == height_) return false;
    // With no picture and already empty maps there is nothing to drop, so repeated calls report no
    // change.
    if (!hasPicture && width_ == 0) return false;
    Take(start);
    return true;
}

void SegmentMarkers::ClearMarkers() { markerMap_.assign(greyImage_.size(), kNoMarker); }

std::vector<int> SegmentMarkers::MarkedPicture() const {
    std::vector<int> picture(greyImage_);
    for (size_t i = 0; i < picture.size(); ++i)
        if (markerMap_[i] == kMarker) picture[i] = 255;
    return picture;
}

bool SegmentMarkers::ToggleMarker(int x, int y, int viewWidth, int viewHeight, const CDib& start, CDib& result2) {
    if (width_ <= 0 || height_ <= 0) return false;
    if (viewWidth <= 0 || viewHeight <= 0 || x < 0 || y < 0 || x >= viewWidth || y >= viewHeight) return false;
    const float fx = static_cast<float>(x) / static_cast<float>(viewWidth);
    const float fy = static_cast<float>(y) / static_cast<float>(viewHeight);
    // Single precision may round x / viewWidth up to 1 for very wide views.
    int px = std::min(static_cast<int>(static_cast<float>(width_) * fx), width_ - 1);
    int py = std::min(static_cast<int>(static_cast<float>(height_) * fy), height_ - 1);
    // Rounds down to the block's corner. Click x = 47 in a view 200 wide over a picture 100 wide
    // gives column 23, so the block covers columns 20 to 24.
    px -= px % kMarkerGridSize;
    py -= py % kMarkerGridSize;

    if (!HoldsGreyCopy(result2, width_, height_)) {
        result2.Copy(start);
        // The depth and size are tested again before painting; on failure the map is still
        // untouched.
        if (!IntImageToDib(result2, greyImage_) || !HoldsGreyCopy(result2, width_, height_)) return false;
    }
    const bool place = Marker(py, px) == kNoMarker;
    for (int row = py; row < std::min(py + kMarkerGridSize, height_); ++row)
        for (int column = px; column < std::min(px + kMarkerGridSize, width_); ++column) {
            const size_t i = static_cast<size_t>(row) * width_ + column;
            markerMap_[i] = place ? kMarker : kNoMarker;
            PaintPixel(result2, row, column, place ? 255 : greyImage_[i]);
        }
    return true;
}
