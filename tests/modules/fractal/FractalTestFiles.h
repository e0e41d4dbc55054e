#pragma once
// Hand-made fractal bitstreams for the suites and the fuzz seeds: a header
// and leaves written field by field with the module's own bit packer.
#include <cstdint>
#include <vector>

#include "modules/still/fractal/FractalBits.h"
#include "modules/still/fractal/FractalLayout.h"

namespace ostrel::test::fractal {

// The header the encoder writes for a W x H picture.
inline FractalHeader Header(int width, int height, int minDepth, int maxDepth, int scaleBits = 4, int offsetBits = 6) {
    FractalHeader h;
    h.scaleBits = scaleBits;
    h.offsetBits = offsetBits;
    h.minDepth = minDepth;
    h.maxDepth = maxDepth;
    h.width = width;
    h.height = height;
    return h;
}

// A file of the header and then `leaves` flat leaves (scale index z) with
// the given offset indices; no split bits, so Dmin must equal Dmax.
inline std::vector<uint8_t> FlatLeaves(const FractalHeader& h, const std::vector<int>& offsets) {
    FractalBitWriter out;
    WriteFractalHeader(h, &out);
    for (int k : offsets) {
        write_code_bits(h.scaleBits, FractalZeroScaleIndex(h.scaleBits), &out);
        write_code_bits(h.offsetBits, k, &out);
    }
    write_code_bits(-1, 0, &out);
    return out.bytes;
}

}  // namespace ostrel::test::fractal
