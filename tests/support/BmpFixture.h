#pragma once
// Builds BMP files byte by byte, including broken ones, for the loader tests.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrel::test {

struct BmpSpec {
    int width = 4;
    int height = 2;  // negative: top-down
    int bitCount = 24;
    uint32_t headerSize = 40;
    uint32_t compression = 0;
    int64_t clrUsed = -1;          // -1: the full table for palette pictures, 0 for 24 bits
    std::vector<uint32_t> palette;  // 0x00RRGGBB entries; padded with grey ramps when short
    // Pixel values row by row from the top: colour-table indices,
    // 0x00RRGGBB for 24 bits, the whole little-endian word for 32 bits
    // (0x00RRGGBB in the default layout). Missing values are 0.
    std::vector<uint32_t> pixels;
    // Colour masks (red, green, blue[, alpha]): inside a header of 52 bytes
    // or more, right after a 40-byte one.
    std::vector<uint32_t> masks;
    // Run-length coded pixel data, written in place of the rows.
    std::vector<uint8_t> coded;
};

inline void PutU16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = v & 0xFF;
    b[at + 1] = (v >> 8) & 0xFF;
}
inline void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}

inline std::vector<uint8_t> MakeBmp(const BmpSpec& s) {
    const int rows = s.height < 0 ? -s.height : s.height;
    const uint32_t entries =
        s.clrUsed >= 0 ? static_cast<uint32_t>(s.clrUsed) : (s.bitCount <= 8 ? 1u << s.bitCount : 0u);
    const uint32_t stride = ((s.width * s.bitCount + 31) / 32) * 4;
    const uint32_t masksAfter = s.headerSize == 40 ? 4 * static_cast<uint32_t>(s.masks.size()) : 0;
    const uint32_t offBits = 14 + s.headerSize + masksAfter + 4 * entries;
    const uint32_t dataSize = s.coded.empty() ? stride * rows : static_cast<uint32_t>(s.coded.size());
    std::vector<uint8_t> b(offBits + dataSize, 0);
    b[0] = 'B';
    b[1] = 'M';
    PutU32(b, 2, static_cast<uint32_t>(b.size()));
    PutU32(b, 10, offBits);
    PutU32(b, 14, s.headerSize);
    PutU32(b, 18, static_cast<uint32_t>(s.width));
    PutU32(b, 22, static_cast<uint32_t>(s.height));
    PutU16(b, 26, 1);
    PutU16(b, 28, static_cast<uint32_t>(s.bitCount));
    PutU32(b, 30, s.compression);
    PutU32(b, 34, dataSize);
    PutU32(b, 46, s.clrUsed >= 0 ? static_cast<uint32_t>(s.clrUsed) : 0);
    for (size_t i = 0; i < s.masks.size(); ++i) PutU32(b, 54 + 4 * i, s.masks[i]);
    for (uint32_t i = 0; i < entries; ++i) {
        const uint32_t c = i < s.palette.size() ? s.palette[i] : (i * 255 / (entries > 1 ? entries - 1 : 1)) * 0x010101u;
        PutU32(b, 14 + s.headerSize + masksAfter + 4 * i, c);
    }
    std::copy(s.coded.begin(), s.coded.end(), b.begin() + offBits);
    for (int r = 0; r < rows && s.coded.empty(); ++r) {
        // Bottom-up unless the height is negative.
        const int stored = s.height < 0 ? r : rows - 1 - r;
        uint8_t* line = &b[offBits + stride * stored];
        for (int x = 0; x < s.width; ++x) {
            const size_t i = static_cast<size_t>(r) * s.width + x;
            const uint32_t v = i < s.pixels.size() ? s.pixels[i] : 0;
            switch (s.bitCount) {
                case 1: line[x / 8] |= (v & 1) << (7 - x % 8); break;
                case 4: line[x / 2] |= (v & 0xF) << (x % 2 ? 0 : 4); break;
                case 8: line[x] = v & 0xFF; break;
                case 16: PutU16(b, offBits + stride * stored + 2 * x, v); break;
                case 24:
                    line[3 * x] = v & 0xFF;
                    line[3 * x + 1] = (v >> 8) & 0xFF;
                    line[3 * x + 2] = (v >> 16) & 0xFF;
                    break;
                case 32: PutU32(b, offBits + stride * stored + 4 * x, v); break;
            }
        }
    }
    return b;
}

// A 24-bit picture of one colour (0x00RRGGBB).
inline std::vector<uint8_t> MakeFlatBmp(int width, int height, uint32_t colour) {
    BmpSpec spec;
    spec.width = width;
    spec.height = height;
    spec.pixels.assign(static_cast<size_t>(width) * height, colour);
    return MakeBmp(spec);
}

}  // namespace ostrel::test
