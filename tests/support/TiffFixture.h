#pragma once
// Builds small TIFF files byte by byte, damaged ones included, for the
// loader tests.
#include <cstdint>
#include <iterator>
#include <vector>

#include "tests/support/BmpFixture.h"

namespace ostrel::test {

// A classic little-endian TIFF of one 8-bit grey picture whose strips are
// given by the caller: the header, the strip data, the two strip tables, and
// the directory last.
struct GreyTiff {
    uint32_t width = 1;
    uint32_t length = 1;
    uint32_t rowsPerStrip = 1;
    uint16_t compression = 1;  // 1 none, 5 LZW
    std::vector<uint8_t> data;        // strip bytes, placed right after the header
    std::vector<uint32_t> offsets;    // absolute; empty: one strip over `data`
    std::vector<uint32_t> byteCounts;
};

inline void Append32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
}
inline void Append16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(v & 0xFF);
    b.push_back(v >> 8);
}

inline std::vector<uint8_t> MakeTiff(const GreyTiff& t) {
    std::vector<uint8_t> b;
    Append16(b, 0x4949);  // "II": little-endian
    Append16(b, 42);
    Append32(b, 0);       // the directory's place, set below
    b.insert(b.end(), t.data.begin(), t.data.end());
    std::vector<uint32_t> offsets = t.offsets, counts = t.byteCounts;
    if (offsets.empty()) {
        offsets = {8};
        counts = {static_cast<uint32_t>(t.data.size())};
    }
    auto table = [&b](const std::vector<uint32_t>& values) {
        const uint32_t at = static_cast<uint32_t>(b.size());
        for (uint32_t v : values) Append32(b, v);
        return at;
    };
    const uint32_t offsetsAt = table(offsets);
    const uint32_t countsAt = table(counts);
    const uint32_t ifd = static_cast<uint32_t>(b.size());
    PutU32(b, 4, ifd);
    struct Entry { uint16_t tag, type; uint32_t count, value; };
    const uint32_t n = static_cast<uint32_t>(offsets.size());
    const Entry entries[] = {
        {256, 4, 1, t.width}, {257, 4, 1, t.length}, {258, 3, 1, 8}, {259, 3, 1, t.compression},
        {262, 3, 1, 1}, {273, 4, n, n == 1 ? offsets[0] : offsetsAt}, {277, 3, 1, 1},
        {278, 4, 1, t.rowsPerStrip}, {279, 4, n, n == 1 ? counts[0] : countsAt},
    };
    Append16(b, static_cast<uint16_t>(std::size(entries)));
    for (const Entry& e : entries) {
        Append16(b, e.tag);
        Append16(b, e.type);
        Append32(b, e.count);
        Append32(b, e.value);  // a SHORT value sits in the low half, little-endian
    }
    Append32(b, 0);
    return b;
}

}  // namespace ostrel::test
