#pragma once
// The colour masks of 32-bit BMP pixels: where red, green and blue lie in
// each little-endian 32-bit word (BI_BITFIELDS, or the fixed layout of
// uncompressed files), and each channel scaled to 8 bits.
#include <cstdint>

namespace ostrel::imaging {

struct BmpChannel {
    uint32_t mask = 0;
    int shift = 0;  // the mask's lowest bit
    int width = 0;  // bits in the mask
    // The channel of `pixel` as 0..255 (a wider channel keeps its high
    // bits, a narrower one is stretched so that its largest value is 255).
    uint8_t Of(uint32_t pixel) const;
};

struct BmpMasks {
    BmpChannel red, green, blue;
};

// The masks of an uncompressed 32-bit file: blue, green, red, unused byte.
BmpMasks DefaultBmpMasks();

// Masks as a file gives them: false unless red, green and blue are each one
// unbroken run of bits and no two of them, nor the alpha mask (0 when there
// is none), share a bit.
bool MakeBmpMasks(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha, BmpMasks* out);

}  // namespace ostrel::imaging
