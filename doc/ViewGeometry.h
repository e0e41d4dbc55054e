#pragma once
// The arithmetic of picture windows, without windows: fitting a display
// size to a picture's aspect ratio, the bilinear display reduction, and
// (The palette-to-grey conversion a still view makes before drawing is
// imaging/DibConversions.h.)
#include <cstdint>
#include <vector>

class CDib;

struct ViewSize {
    int width = 0, height = 0;
};
struct ViewRect {
    int left = 0, top = 0, width = 0, height = 0;
    int Right() const { return left + width; }
    int Bottom() const { return top + height; }
};

// The largest size within maxWidth x maxHeight (at least 1 x 1) that keeps
// the picture's ratio within one pixel; the picture's own size when it fits.
ViewSize FitInside(int W, int H, int maxWidth, int maxHeight);

// The size a still picture of W x H is first shown at, in an area of
// areaWidth x areaHeight whose right-hand `column` pixels belong to the
// module dialogs, with frames adding `extra`: at most half the area (the
// maxima are returned too), aspect kept.
ViewSize InitialStillDisplay(int W, int H, int areaWidth, int areaHeight, int column, ViewSize extra, int& maxWidth,
                             int& maxHeight);

// The size a sequence or stream picture of W x H is shown at when the
// windows of its document lie in a grid of `columns` x `rows` windows over
// the free workspace (freeWidth x freeHeight), frames adding `extra`: pixel
// for pixel when its window fits one cell of the grid, else scaled down to
// fit one, ratio kept.
ViewSize FittedVideoDisplay(int W, int H, int freeWidth, int freeHeight, int columns, int rows, ViewSize extra);

// The columns and rows of the grid that ExtraFrame `id` lies in (a 3 x 3
// grid of start-window sizes, the start window in its top-left cell; ids
// from 8 on share the last cell). {1, 1} for ids below 1.
ViewSize ExtraFrameGrid(int id);

// Where a new result window goes after the last one, `last`: one step
// down and right; back to the left edge (2 steps in) when its corner would
// reach the module-dialog column, and to just under the start window when
// its corner would leave the area at the bottom or the right.
ViewRect CascadeAfter(const ViewRect& last, const ViewRect& start, int areaWidth, int areaHeight, int column,
                      int step);

// Where a new document's window of `size` opens: one step down and right
// of the window of the document opened before it (`last`, null when none is
// open), or at the workspace's top-left corner when there is none or the
// window would pass the right or bottom edge of the part left of the
// module-dialog column.
ViewRect NextDocumentPlace(const ViewRect* last, ViewSize size, int areaWidth, int areaHeight, int column, int step);

// Grows (w, h) to at least min(picture, maximum) and then shrinks one side
// so that h / w keeps the picture's ratio within one pixel.
void FitToAspect(int& w, int& h, int pictureWidth, int pictureHeight, int maxWidth, int maxHeight);

// A sequence or stream picture reduced to cw x ch (at most its own size) in
// colour: each display pixel the mean of the block of picture pixels it
// covers, so that thin lines stay visible. Rows top row first, red, green,
// blue, no padding. A zero size counts as 1.
std::vector<uint8_t> ReducedColourDisplay(const CDib& picture, int& cw, int& ch);

// The picture drawn at cw x ch: for each display pixel the first byte of
// the four neighbouring picture pixels, weighted in 8.8 fixed point.
// Rows are returned top row first, 3 bytes (grey) per pixel, no padding.
// A zero size counts as 1.
std::vector<uint8_t> BilinearDisplay(const CDib& picture, int& cw, int& ch);
