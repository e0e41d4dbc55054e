#pragma once
// One 4:2:0 picture as three byte planes, rows top-down, each plane's row
// length equal to its width; U and V have half the width and half the
// height of Y. Decoders hand these to displays and writers.
#include <algorithm>
#include <cstdint>

struct YuvPlanes {
    uint8_t* Y = nullptr;
    uint8_t* U = nullptr;
    uint8_t* V = nullptr;
};

// The one YUV-to-RGB rule of the program (integer BT.601 gains):
// blue = Y + (443 Cb' >> 8), green = Y - ((86 Cb' + 178 Cr') >> 8),
// red = Y + (351 Cr' >> 8), Cb' = U - 128, Cr' = V - 128, each clamped to
// 0..255. ">>" is an arithmetic shift.
struct BgrPixel {
    uint8_t blue, green, red;
};

inline BgrPixel YuvToBgr(int y, int u, int v) {
    const int cb = u - 128;
    const int cr = v - 128;
    auto clamp = [](int x) { return static_cast<uint8_t>(std::clamp(x, 0, 255)); };
    return {clamp(y + ((443 * cb) >> 8)), clamp(y - ((86 * cb + 178 * cr) >> 8)), clamp(y + ((351 * cr) >> 8))};
}
