/*
 * Converts a CDib into a top-down RGB QImage that shares no memory with it, or gives a null image
 * when there is no storage or no area.
 */
#include "doc/DibImage.h"

#include <cstring>

#include "imaging/Dib.h"

QImage DibToQImage(const CDib& dib) {
    if (!dib.GetStorage() || dib.GetWidth() <= 0 || dib.GetHeight() <= 0) return {};
    const int width = dib.GetWidth(), height = dib.GetHeight();
    QImage image(width, height, QImage::Format_RGB888);
    for (int r = 0; r < height; ++r) {
        uchar* out = image.scanLine(r);
        if (dib.GetBitCount() == 24) {
            // Rows are stored bottom first: with height 4, output row 0 reads stored row 3. Bytes
            // are blue, green, red, hence the swap.
            const uint8_t* in = dib.GetBits() + static_cast<size_t>(height - 1 - r) * dib.GetRowStride();
            for (int c = 0; c < width; ++c, in += 3, out += 3) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
        } else {
            for (int c = 0; c < width; ++c, out += 3) {
                const BgrPixel p = dib.GetPixelColor(r, c);
                out[0] = p.red;
                out[1] = p.green;
                out[2] = p.blue;
            }
        }
    }
    return image;
}
