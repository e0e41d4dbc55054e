/*
 * Writes decoded planes, lines, rectangles and single pixels into a 24-bit CDib, whose header
 * compression field says whether its bytes mean Y, U, V or blue, green, red. StoreH264Frame fills
 * the picture and sets that field, ConvertDibYuvToRgb and CopyDibBits change it together with the
 * bytes, and PaintFor reads it to choose what a line writes. The field must therefore match the
 * bytes before a line is drawn. Painting goes through PixelAt, which also clips, so line ends and
 * heads may fall outside the picture.
 */
#include "imaging/DibYuvDrawing.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "imaging/Dib.h"
#include "imaging/YuvPlanes.h"

namespace {

// The helpers below use the header and the pixel bytes unchecked, so each public function passes
// this test first.
bool Drawable(const CDib* image) {
    return image && image->GetInfoHeader() && image->GetBitCount() == 24 && image->GetBits();
}

bool HoldsYuv(const CDib* image) { return image->GetInfoHeader()->biCompression == kDibCompressionYuv; }

// The three bytes of pixel (x, y), or null outside the picture.
uint8_t* PixelAt(CDib* image, int x, int y) {
    const int w = image->GetWidth();
    const int h = image->GetHeight();
    if (x < 0 || y < 0 || x >= w || y >= h) return nullptr;
    // Rows are stored bottom-up: in a picture 4 rows high, y = 0 is stored row 3.
    return image->GetBits() + size_t(h - 1 - y) * image->GetRowStride() + size_t(x) * 3;
}

// What a line or rectangle writes into one pixel: U and V on a YUV picture
// (brightness kept), blue, green, red on an RGB one.
struct Paint {
    bool yuv;
    uint8_t b0, b1, b2;  // the bytes written (index 0 untouched on YUV)
};

Paint PaintFor(const CDib* image, int colour) {
    const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    if (!HoldsYuv(image)) return {false, uint8_t(b), uint8_t(g), uint8_t(r)};
    // 0x01406000, for example, is written as U = 0x60 and V = 0x40.
    if ((uint32_t(colour) >> 24) != 0) return {true, 0, uint8_t(g), uint8_t(b)};
    // Each set of weights sums to zero, so a grey colour gives the neutral U = V = 128. Pure red
    // gives U = (-10965 >> 8) + 128 = 85 and V = (32640 >> 8) + 128 = 255.
    const int u = std::clamp(((128 * b - 43 * r - 85 * g) >> 8) + 128, 0, 255);
    const int v = std::clamp(((128 * r - 21 * b - 107 * g) >> 8) + 128, 0, 255);
    return {true, 0, uint8_t(u), uint8_t(v)};
}

void Put(uint8_t* p, const Paint& paint) {
    if (!paint.yuv) p[0] = paint.b0;
    p[1] = paint.b1;
    p[2] = paint.b2;
}

int PaintPixel(CDib* image, int x, int y, const Paint& paint) {
    uint8_t* p = PixelAt(image, x, y);
    if (!p) return 0;
    Put(p, paint);
    return 1;
}

}  // namespace

void StoreH264Frame(CDib* image, const uint8_t* Y, const uint8_t* U, const uint8_t* V, bool toRgb) {
    if (!Drawable(image)) return;
    StoreH264Frame(image, Y, U, V, image->GetWidth(), image->GetHeight(), toRgb);
}

bool StoreH264Frame(CDib* image, const uint8_t* Y, const uint8_t* U, const uint8_t* V, int planeWidth,
                    int planeHeight, bool toRgb) {
    if (!Drawable(image) || !Y || !U || !V) return false;
    const int w = image->GetWidth();
    const int h = image->GetHeight();
    if (planeWidth < w || planeHeight < h) return false;
    // Odd plane sizes round down: planeWidth 5 gives cw = 2, so column 4 would ask for sample 2
    // and is held at 1.
    const int cw = planeWidth / 2, ch = planeHeight / 2;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = PixelAt(image, 0, y);
        const uint8_t* yRow = Y + size_t(y) * planeWidth;
        // Odd sizes: the last row or column reuses the last chroma sample.
        const size_t chroma = size_t(std::min(y / 2, ch - 1)) * cw;
        for (int x = 0; x < w; ++x) {
            // Planes one pixel wide or high have no chroma sample; the neutral 128 is used and U
            // and V are not read.
            const bool none = cw == 0 || ch == 0;
            const size_t at = chroma + std::min(x / 2, cw - 1);
            const int u = none ? 128 : U[at], v = none ? 128 : V[at];
            uint8_t* p = row + size_t(x) * 3;
            if (toRgb) {
                const BgrPixel c = YuvToBgr(yRow[x], u, v);
                p[0] = c.blue, p[1] = c.green, p[2] = c.red;
            } else {
                p[0] = yRow[x], p[1] = uint8_t(u), p[2] = uint8_t(v);
            }
        }
    }
    // Set together with the new bytes, because later drawing and conversion trust this field
    // alone.
    image->GetInfoHeader()->biCompression = toRgb ? kDibCompressionRgb : kDibCompressionYuv;
    return true;
}

void ConvertDibYuvToRgb(CDib* image) {
    // The field is reset at the end, so a second call stops here instead of converting RGB bytes
    // again.
    if (!Drawable(image) || !HoldsYuv(image)) return;
    const int w = image->GetWidth();
    const int h = image->GetHeight();
    for (int y = 0; y < h; ++y) {
        uint8_t* p = PixelAt(image, 0, y);
        for (int x = 0; x < w; ++x, p += 3) {
            const BgrPixel c = YuvToBgr(p[0], p[1], p[2]);
            p[0] = c.blue, p[1] = c.green, p[2] = c.red;
        }
    }
    image->GetInfoHeader()->biCompression = kDibCompressionRgb;
}

void CopyDibBits(CDib* destination, const CDib* source) {
    // Only the byte counts are compared; the rows line up only if both pictures also have the same
    // width and height.
    if (!Drawable(destination) || !Drawable(source) || destination->GetBitsSize() != source->GetBitsSize()) return;
    std::memcpy(destination->GetBits(), source->GetBits(), source->GetBitsSize());
    destination->GetInfoHeader()->biCompression = source->GetInfoHeader()->biCompression;
}

int DrawDibHLine(CDib* image, int y, int x, int length, int colour) {
    if (!Drawable(image)) return 0;
    const int w = image->GetWidth();
    if (y < 0 || y >= image->GetHeight() || x >= w) return 0;
    // The part left of the picture is cut off: x = -3 with length 5 becomes x = 0 with length 2.
    if (x < 0) {
        length += x;
        x = 0;
    }
    if (length < 0) return 0;
    // In a picture 10 wide, x = 7 with length 3 is cut to 2, so columns 7 and 8 are painted and 9
    // is not.
    if (x + length >= w) length = w - x - 1;
    const Paint paint = PaintFor(image, colour);
    int n = 0;
    for (int k = 0; k < length; ++k) n += PaintPixel(image, x + k, y, paint);
    return n;
}

int DrawDibVLine(CDib* image, int x, int y, int length, int colour) {
    if (!Drawable(image)) return 0;
    const int h = image->GetHeight();
    if (x < 0 || x >= image->GetWidth() || y >= h) return 0;
    // y = -2 with length 5 loses three rows and paints rows 1 and 2.
    if (y < 1) {
        length -= 1 - y;
        y = 1;
    }
    if (length < 0) return 0;
    if (y + length > h) length = h - y;
    const Paint paint = PaintFor(image, colour);
    int n = 0;
    for (int k = 0; k < length; ++k) n += PaintPixel(image, x, y + k, paint);
    return n;
}

int FillDibRect(CDib* image, int top, int left, int bottom, int right, int colour) {
    if (!Drawable(image)) return 0;
    int n = 0;
    // Both corners are inclusive, and DrawDibHLine does the clipping, so its right-edge rule holds
    // here too: left 0, right 9 in a picture 10 wide leaves column 9 unpainted.
    for (int y = top; y <= bottom; ++y) n += DrawDibHLine(image, y, left, right - left + 1, colour);
    return n;
}

int SetDibPixel(CDib* image, int x, int y, int colour) {
    if (!Drawable(image)) return 0;
    uint8_t* p = PixelAt(image, x, y);
    if (!p) return 0;
    // The low byte lands in p[2]. On a YUV picture that makes it V and bits 16 to 23 Y, unlike the
    // converted colours PaintFor takes.
    p[0] = uint8_t(colour >> 16), p[1] = uint8_t(colour >> 8), p[2] = uint8_t(colour);
    return 1;
}

int DrawDibLine(CDib* image, int x, int y, int dx, int dy, int colour) {
    if (!Drawable(image) || (dx == 0 && dy == 0)) return 0;
    const Paint paint = PaintFor(image, colour);
    // Vectors come from a codec's records and may be anything: the steps are
    // counted in 64 bits, and only the steps whose main coordinate lies within
    // a pixel of the picture are walked (the others, head included, paint
    // nothing), so a huge vector neither overflows nor takes forever.
    const int64_t ax = std::llabs(static_cast<int64_t>(dx)), ay = std::llabs(static_cast<int64_t>(dy));
    // A diagonal counts as steep. n is the longer side and at least 1 here, so the division by n
    // below is defined.
    const bool steep = ax <= ay;
    const int64_t n = steep ? ay : ax;
    const int start = steep ? y : x;
    const int extent = steep ? image->GetHeight() : image->GetWidth();
    const int step = (steep ? dy : dx) > 0 ? 1 : -1;
    // Solves start + k * step for the range -1 to extent. The extra pixel on either side lets a
    // diagonal's head reach into the picture from a point just outside it.
    const int64_t first = std::max<int64_t>(0, step > 0 ? -1 - int64_t{start} : int64_t{start} - extent);
    const int64_t last = std::min<int64_t>(n - 1, step > 0 ? int64_t{extent} - start : int64_t{start} + 1);
    int written = 0;
    for (int64_t k = first; k <= last; ++k) {
        const int along = static_cast<int>(start + k * step);
        // The offset is truncated toward zero: for (10, 4) from (0, 0), step 8 gives 32 / 10 = 3,
        // so pixel (8, 3), with head pixels (8, 4) and (8, 2).
        const int across = static_cast<int>((steep ? x : y) + k * (steep ? dx : dy) / n);
        const int px = steep ? across : along, py = steep ? along : across;
        written += PaintPixel(image, px, py, paint);
        if (n < 4 || k != n - 2) continue;
        if (!steep) {
            written += PaintPixel(image, px, py + 1, paint);
            written += PaintPixel(image, px, py - 1, paint);
        } else if (ax != n) {
            written += PaintPixel(image, px + 1, py, paint);
            written += PaintPixel(image, px - 1, py, paint);
        } else {
            // On a diagonal the head lies ahead on each axis: (5, 5) from (0, 0) has it at (4, 3)
            // and (3, 4).
            written += PaintPixel(image, dx > 0 ? px + 1 : px - 1, py, paint);
            written += PaintPixel(image, px, py + step, paint);
        }
    }
    return written;
}
