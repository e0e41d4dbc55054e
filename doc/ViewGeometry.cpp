/*
 * Computes window sizes, window positions and reduced pixel buffers from plain numbers and a
 * picture, keeping no state between calls. The still and video sizes both subtract the frame from
 * the space they may use and pass the rest to FitInside, which leaves the ratio to FitToAspect.
 * The two display functions take the wanted size by reference, correct it if it is not positive,
 * and return a tightly packed buffer for it.
 */
#include "doc/ViewGeometry.h"

#include <algorithm>

#include "imaging/Dib.h"

// w and h are both input and result. An 800 x 600 picture limited to 200 x 200 starts at 200 x
// 200; 201 * 0.75 = 150.75 is below 200, so h becomes 150.
void FitToAspect(int& w, int& h, int pictureWidth, int pictureHeight, int maxWidth, int maxHeight) {
    w = std::max(w, std::min(pictureWidth, maxWidth));
    h = std::max(h, std::min(pictureHeight, maxHeight));
    // Without a real picture size there is no ratio; returning here also avoids a division by
    // zero.
    if (pictureWidth <= 0 || pictureHeight <= 0) return;
    const double r = static_cast<double>(pictureHeight) / pictureWidth;
    // The one pixel added to w, or to h below, leaves a size alone whose ratio is off only by
    // rounding.
    if ((w + 1) * r < h) h = static_cast<int>(w * r);
    else if ((h + 1) / r < w) w = static_cast<int>(h / r);
}

ViewSize FitInside(int W, int H, int maxWidth, int maxHeight) {
    if (W <= maxWidth && H <= maxHeight) return {W, H};
    // The maxima can be zero or negative when the frames take more than the space there is.
    maxWidth = std::max(maxWidth, 1);
    maxHeight = std::max(maxHeight, 1);
    int w = std::min(W, maxWidth), h = std::min(H, maxHeight);
    FitToAspect(w, h, W, H, maxWidth, maxHeight);
    // Very flat or narrow pictures can round to zero: 1000 x 2 in 100 x 100 gives h = 100 * 0.002,
    // cut to 0 and raised to 1 here.
    return {std::max(w, 1), std::max(h, 1)};
}

ViewSize InitialStillDisplay(int W, int H, int areaWidth, int areaHeight, int column, ViewSize extra, int& maxWidth,
                             int& maxHeight) {
    // The caller receives the maxima as computed, possibly below 1; FitInside raises only its own
    // copies.
    maxHeight = areaHeight / 2 - extra.height;
    maxWidth = (areaWidth - column) / 2 - extra.width;
    return FitInside(W, H, maxWidth, maxHeight);
}

ViewSize FittedVideoDisplay(int W, int H, int freeWidth, int freeHeight, int columns, int rows, ViewSize extra) {
    columns = std::max(columns, 1);
    rows = std::max(rows, 1);
    // A pixel between neighbouring windows.
    const int cellWidth = (freeWidth - (columns - 1)) / columns;
    // The gaps between windows are taken off before dividing: 800 high with 3 rows leaves (800 -
    // 2) / 3 = 266 for each window, frame included.
    const int cellHeight = (freeHeight - (rows - 1)) / rows;
    return FitInside(W, H, cellWidth - extra.width, cellHeight - extra.height);
}

ViewSize ExtraFrameGrid(int id) {
    // Cell (column, row) of ExtraFrames 1 to 8.
    static constexpr int kCells[8][2] = {{1, 0}, {0, 1}, {1, 1}, {2, 0}, {2, 1}, {0, 2}, {1, 2}, {2, 2}};
    if (id < 1) return {1, 1};
    const int k = std::min(id, 8) - 1;
    // Cells count from 0, so adding 1 gives the grid size that just includes the cell: id 4 lies
    // in cell (2, 0) and needs 3 columns and 1 row.
    return {kCells[k][0] + 1, kCells[k][1] + 1};
}

ViewRect CascadeAfter(const ViewRect& last, const ViewRect& start, int areaWidth, int areaHeight, int column,
                      int step) {
    // Judged by the last window's top-left corner.
    const bool vertical = last.top + step > areaHeight - step;
    // With an area 1000 wide, a column of 200 and a step of 20, a last window at left 770 gives
    // 790 > 780, so the next one starts at left 40 below the start window.
    const bool horizontal = last.left + step > areaWidth - column - step;
    ViewRect next = last;
    next.left = horizontal ? 2 * step : last.left + step;
    // Either overflow moves the window under the start window, but running out of height alone
    // still lets left advance by a step.
    next.top = vertical || horizontal ? start.Bottom() + step : last.top + step;
    return next;
}

ViewRect NextDocumentPlace(const ViewRect* last, ViewSize size, int areaWidth, int areaHeight, int column, int step) {
    ViewRect next{0, 0, size.width, size.height};
    if (!last) return next;
    next.left = last->left + step;
    next.top = last->top + step;
    // Right() and Bottom() lie one past the window's last pixel, so a window that exactly touches
    // the limit still fits. Passing one edge resets both coordinates.
    if (next.Right() > areaWidth - column || next.Bottom() > areaHeight) next.left = next.top = 0;
    return next;
}

std::vector<uint8_t> BilinearDisplay(const CDib& picture, int& cw, int& ch) {
    if (cw <= 0 || ch <= 0) cw = ch = 1;
    const int W = picture.GetWidth(), H = picture.GetHeight();
    std::vector<uint8_t> out(static_cast<size_t>(cw) * ch * 3);
    // An empty picture gives a buffer of the full size filled with zeros, so the caller can still
    // draw it.
    if (!picture.GetStorage() || W <= 0 || H <= 0) return out;
    // Steps are in 1/256 of a picture pixel. For W = 5 and cw = 4 the step is 320; display column
    // 3 falls at 960, which is picture column 3 with wx = 192, so column 4 gets three quarters of
    // the weight.
    const int64_t xstep = (static_cast<int64_t>(W) * 256) / cw;
    const int64_t ystep = (static_cast<int64_t>(H) * 256) / ch;
    const bool direct = picture.GetBitCount() == 24;
    const uint32_t stride = picture.GetRowStride();
    // s(y, x): first byte of the pixel at storage row y (bottom-up), column x.
    auto s = [&](int y, int x) -> int {
        if (direct) return picture.GetBits()[static_cast<size_t>(y) * stride + 3 * static_cast<size_t>(x)];
        // GetPixelColor counts rows from the top, so the storage row is turned round. For palette
        // pictures this is the blue of the palette entry, not the index.
        return picture.GetPixelColor(H - 1 - y, x).blue;
    };
    for (int j = 0; j < ch; ++j) {  // display row j counted bottom-up, like the picture
        const int64_t fy = j * ystep;
        const int y0 = static_cast<int>(std::min<int64_t>(fy >> 8, H - 1));
        const int wy = static_cast<int>(fy & 255);
        // In the last row the neighbour is the row itself, which keeps the read inside the
        // picture; x1 does the same for columns.
        const int y1 = std::min(y0 + 1, H - 1);
        uint8_t* row = out.data() + static_cast<size_t>(ch - 1 - j) * cw * 3;
        for (int i = 0; i < cw; ++i) {
            const int64_t fx = i * xstep;
            const int x0 = static_cast<int>(std::min<int64_t>(fx >> 8, W - 1));
            const int wx = static_cast<int>(fx & 255);
            const int x1 = std::min(x0 + 1, W - 1);
            // The four weights add up to 256 * 256, so the shift by 16 brings the sum back to
            // 0..255.
            const int64_t v = (static_cast<int64_t>(s(y0, x0)) * (256 - wx) * (256 - wy) +
                               static_cast<int64_t>(s(y1, x0)) * (256 - wx) * wy +
                               static_cast<int64_t>(s(y0, x1)) * wx * (256 - wy) +
                               static_cast<int64_t>(s(y1, x1)) * wx * wy) >> 16;
            row[3 * i] = row[3 * i + 1] = row[3 * i + 2] = static_cast<uint8_t>(v);
        }
    }
    return out;
}


std::vector<uint8_t> ReducedColourDisplay(const CDib& picture, int& cw, int& ch) {
    if (cw <= 0 || ch <= 0) cw = ch = 1;
    const int W = picture.GetWidth(), H = picture.GetHeight();
    std::vector<uint8_t> out(static_cast<size_t>(cw) * ch * 3);
    if (!picture.GetStorage() || W <= 0 || H <= 0) return out;
    // The picture columns [left[i], left[i + 1]) make display column i, at
    // least one each.
    std::vector<int> left(cw + 1);
    // For W = 10 and cw = 4 the borders are 0, 2, 5, 7, 10: blocks of 2, 3, 2 and 3 columns with
    // no gap or overlap. The product is taken in 64 bits before it is divided.
    for (int i = 0; i <= cw; ++i) left[i] = static_cast<int>(static_cast<int64_t>(i) * W / cw);
    const bool direct = picture.GetBitCount() == 24;
    const uint32_t stride = picture.GetRowStride();
    std::vector<uint32_t> sums(static_cast<size_t>(cw) * 3);
    for (int j = 0; j < ch; ++j) {
        const int top = static_cast<int>(static_cast<int64_t>(j) * H / ch);
        // When ch exceeds H, top and the next border can coincide; the block then still takes one
        // row.
        const int bottom = std::max(top + 1, static_cast<int>(static_cast<int64_t>(j + 1) * H / ch));
        std::fill(sums.begin(), sums.end(), 0u);
        for (int r = top; r < std::min(bottom, H); ++r) {
            // 24-bit rows are read straight from storage, which is bottom-up, while r counts from
            // the top.
            const uint8_t* row = direct ? picture.GetBits() + static_cast<size_t>(H - 1 - r) * stride : nullptr;
            for (int i = 0; i < cw; ++i) {
                const int x0 = std::min(left[i], W - 1), x1 = std::max(x0 + 1, std::min(left[i + 1], W));
                uint32_t* sum = &sums[3 * static_cast<size_t>(i)];
                for (int x = x0; x < x1; ++x) {
                    const BgrPixel p = direct ? BgrPixel{row[3 * x], row[3 * x + 1], row[3 * x + 2]}
                                              : picture.GetPixelColor(r, x);
                    // Storage order is blue, green, red; the sums, and so the output, are red
                    // first.
                    sum[0] += p.red;
                    sum[1] += p.green;
                    sum[2] += p.blue;
                }
            }
        }
        uint8_t* line = out.data() + static_cast<size_t>(j) * cw * 3;
        for (int i = 0; i < cw; ++i) {
            // This must be the same column span as in the summing loop, or n would not match the
            // pixels added.
            const int x0 = std::min(left[i], W - 1), x1 = std::max(x0 + 1, std::min(left[i + 1], W));
            const uint32_t n = static_cast<uint32_t>((x1 - x0) * (std::min(bottom, H) - top));
            // Adding n / 2 rounds to nearest: a sum of 11 over 4 pixels gives (11 + 2) / 4 = 3.
            for (int k = 0; k < 3; ++k) line[3 * i + k] = static_cast<uint8_t>((sums[3 * i + k] + n / 2) / n);
        }
    }
    return out;
}
