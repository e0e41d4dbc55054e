#include "imaging/BmpMasks.h"

#include <bit>

namespace ostrel::imaging {

namespace {

// False for an empty mask or one whose bits are not one run.
bool MakeChannel(uint32_t mask, BmpChannel* out) {
    if (mask == 0) return false;
    const int shift = std::countr_zero(mask);
    const uint32_t run = mask >> shift;
    if ((run & (run + 1)) != 0) return false;  // a run of ones plus one is a power of two
    *out = {mask, shift, std::popcount(mask)};
    return true;
}

}  // namespace

uint8_t BmpChannel::Of(uint32_t pixel) const {
    const uint64_t value = (pixel & mask) >> shift;
    if (width >= 8) return static_cast<uint8_t>(value >> (width - 8));
    const uint64_t largest = (uint64_t{1} << width) - 1;
    return static_cast<uint8_t>((value * 255 + largest / 2) / largest);
}

BmpMasks DefaultBmpMasks() {
    BmpMasks masks;
    MakeBmpMasks(0x00FF0000, 0x0000FF00, 0x000000FF, 0, &masks);
    return masks;
}

bool MakeBmpMasks(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha, BmpMasks* out) {
    BmpMasks masks;
    if (!MakeChannel(red, &masks.red) || !MakeChannel(green, &masks.green) || !MakeChannel(blue, &masks.blue))
        return false;
    if ((red & green) || (red & blue) || (green & blue) || ((red | green | blue) & alpha)) return false;
    *out = masks;
    return true;
}

}  // namespace ostrel::imaging
