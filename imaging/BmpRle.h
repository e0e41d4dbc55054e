#pragma once
// Run-length coded BMP pixels (RLE8 for 8-bit, RLE4 for 4-bit pictures):
// runs of one value, absolute runs, end of line, end of bitmap and delta
// codes, decoded into plain bottom-up rows.
#include <cstddef>
#include <cstdint>

namespace ostrel::imaging {

// Decodes `size` bytes of RLE8 (bitsPerPixel 8) or RLE4 (4) data of a
// width x height picture into `rows` (height rows of `stride` bytes, the
// bottom row first), which the caller has filled with index 0: pixels that
// a delta, an end of line or an early end of bitmap skips keep it. With
// `rows` null the data is only checked. False when the data is damaged: a
// run or a delta that leaves the row (with its padding to 32 bits, which
// some writers fill with the row's last run) or the picture, or data that
// ends before the end-of-bitmap code while rows are still to come. Nothing
// is written outside the picture's pixels, the padding included.
bool DecodeBmpRle(const uint8_t* data, size_t size, int bitsPerPixel, uint32_t width, uint32_t height, uint8_t* rows,
                  size_t stride);

}  // namespace ostrel::imaging
