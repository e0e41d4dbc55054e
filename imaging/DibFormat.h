#pragma once
// The in-memory layout of a device-independent bitmap: the 40-byte info
// header, the colour table and the pixel rows, little-endian as on disk.
#include <cstdint>

#pragma pack(push, 1)
struct BitmapFileHeader {  // the 14 bytes that open a BMP file
    uint16_t bfType;       // "BM"
    uint32_t bfSize;
    uint16_t bfReserved1;
    uint16_t bfReserved2;
    uint32_t bfOffBits;    // where the pixel rows start in the file
};

struct BitmapInfoHeader {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;      // positive: rows stored bottom-up
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};

struct RgbQuad {  // one colour-table entry
    uint8_t rgbBlue;
    uint8_t rgbGreen;
    uint8_t rgbRed;
    uint8_t rgbReserved;
};
#pragma pack(pop)

static_assert(sizeof(BitmapFileHeader) == 14);
static_assert(sizeof(BitmapInfoHeader) == 40);
static_assert(sizeof(RgbQuad) == 4);

inline constexpr uint32_t kBitmapInfoHeaderSize = 40;
inline constexpr uint32_t kBitmapRgb = 0;  // biCompression: uncompressed

// Bytes of one stored row: bits per pixel times width, padded to 4 bytes.
inline constexpr uint64_t DibRowStride(int64_t width, int bitCount) {
    return ((static_cast<uint64_t>(width) * static_cast<uint64_t>(bitCount) + 31) / 32) * 4;
}

// Grey value of a colour as the bitmap loader computes it.
inline constexpr uint8_t DibGrey(uint8_t red, uint8_t green, uint8_t blue) {
    return static_cast<uint8_t>((77 * red + 150 * green + 29 * blue) >> 8);
}
