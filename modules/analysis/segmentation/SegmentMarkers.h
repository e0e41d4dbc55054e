#pragma once
// The grey picture and the marker map the segmentation keeps between runs:
// both W x H, taken from the start picture; the map holds 0 on markers
// placed by hand and 255 elsewhere.
#include <cstddef>
#include <vector>

class CDib;

class SegmentMarkers {
public:
    // Takes the start picture's grey values and clears every marker.
    void Take(const CDib& start);
    // Takes the start picture again when its size is no longer the one the
    // maps were made for (a new start image), clearing the markers. True
    // when it did.
    bool FitTo(const CDib& start);
    void ClearMarkers();

    // A click at (x, y) in a view that shows result picture 2 at
    // viewWidth x viewHeight toggles the kMarkerGridSize block it falls in
    // (cut at the picture's edge): when the block's top-left pixel holds no
    // marker the block becomes markers painted white in `result2`, else
    // it loses its markers and gets its grey back. Clicks outside the
    // view, or with a view size of 0, change nothing. True when a block
    // toggled. `result2` is made a grey copy of the start picture first
    // when it does not hold one of the maps' size.
    bool ToggleMarker(int x, int y, int viewWidth, int viewHeight, const CDib& start, CDib& result2);

    // The grey picture with the marker pixels white, as result window 2
    // shows the markers.
    std::vector<int> MarkedPicture() const;

    int Width() const { return width_; }
    int Height() const { return height_; }
    const std::vector<int>& GreyImage() const { return greyImage_; }
    const std::vector<int>& MarkerMap() const { return markerMap_; }
    int Marker(int row, int column) const { return markerMap_[static_cast<size_t>(row) * width_ + column]; }

private:
    int width_ = 0, height_ = 0;
    std::vector<int> greyImage_;
    std::vector<int> markerMap_;
};
