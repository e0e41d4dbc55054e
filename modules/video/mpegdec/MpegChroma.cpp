/*
 * Converts decoded planar frames to 4:2:0 at display size, and 4:2:0 frames to 24-bit rows.
 * DisplayFrame420 is the combined path: 4:2:0 input goes straight to the crop, while other formats
 * are first reduced at full coded size into a temporary frame. No state is kept between calls; the
 * 4:2:0 outputs size their own vectors, whereas FrameToBits writes into a buffer the caller has
 * already sized.
 */
#include "modules/video/mpegdec/MpegChroma.h"

#include <algorithm>
#include <cstring>

#include "imaging/YUVReader.h"

namespace ostrel::mpegdec {

// Expects even dimensions, since the chroma sizes round down here. The source planes must not
// belong to `out`, whose vectors are refilled while the source is still being read.
void ReduceTo420(const YuvPlanes& planes, int width, int height, int chromaFormat, bool progressive, Frame420& out) {
    const int cw = width / 2, ch = height / 2;
    out.width = width;
    out.height = height;
    out.y.assign(planes.Y, planes.Y + static_cast<size_t>(width) * height);
    out.u.assign(static_cast<size_t>(cw) * ch, 128);
    out.v.assign(static_cast<size_t>(cw) * ch, 128);
    if (chromaFormat == 1) {
        std::memcpy(out.u.data(), planes.U, out.u.size());
        std::memcpy(out.v.data(), planes.V, out.v.size());
        return;
    }
    // Both remaining formats pass through 4:2:2 (width / 2 x height).
    std::vector<uint8_t> work(static_cast<size_t>(cw) * height);
    // `work` is shared by the U and V calls, so they must run one after the other. 4:2:2 input
    // bypasses it and is filtered in place of the averaged rows.
    auto reduce = [&](const uint8_t* in, std::vector<uint8_t>& target) {
        const uint8_t* rows422 = in;
        if (chromaFormat == 3) {
            for (int r = 0; r < height; ++r) {
                const uint8_t* src = in + static_cast<size_t>(r) * width;
                uint8_t* dst = work.data() + static_cast<size_t>(r) * cw;
                // The added 1 rounds halves up: 10 and 13 give 24 >> 1 = 12.
                for (int c = 0; c < cw; ++c) dst[c] = static_cast<uint8_t>((src[2 * c] + src[2 * c + 1] + 1) >> 1);
            }
            rows422 = work.data();
        }
        YuvChroma422To420(rows422, target.data(), width, height, progressive);
    };
    reduce(planes.U, out.u);
    reduce(planes.V, out.v);
}

void CropTo420(const YuvPlanes& planes, int codedWidth, int codedHeight, int displayWidth, int displayHeight,
               Frame420& out) {
    // Clamping keeps the copies inside the coded planes; a negative size yields an empty frame.
    displayWidth = std::clamp(displayWidth, 0, codedWidth);
    displayHeight = std::clamp(displayHeight, 0, codedHeight);
    // Rounding up keeps the chroma of an odd last column or row: a width of 719 takes 360 samples.
    const int cw = (displayWidth + 1) / 2, ch = (displayHeight + 1) / 2;
    const int codedCw = codedWidth / 2;
    out.width = displayWidth;
    out.height = displayHeight;
    out.y.resize(static_cast<size_t>(displayWidth) * displayHeight);
    out.u.resize(static_cast<size_t>(cw) * ch);
    out.v.resize(static_cast<size_t>(cw) * ch);
    for (int r = 0; r < displayHeight; ++r)
        std::memcpy(out.y.data() + static_cast<size_t>(r) * displayWidth, planes.Y + static_cast<size_t>(r) * codedWidth,
                    static_cast<size_t>(displayWidth));
    for (int r = 0; r < ch; ++r) {
        std::memcpy(out.u.data() + static_cast<size_t>(r) * cw, planes.U + static_cast<size_t>(r) * codedCw,
                    static_cast<size_t>(cw));
        std::memcpy(out.v.data() + static_cast<size_t>(r) * cw, planes.V + static_cast<size_t>(r) * codedCw,
                    static_cast<size_t>(cw));
    }
}

void DisplayFrame420(const YuvPlanes& planes, int codedWidth, int codedHeight, int chromaFormat, bool progressive,
                     int displayWidth, int displayHeight, Frame420& out) {
    if (chromaFormat == 1) {
        CropTo420(planes, codedWidth, codedHeight, displayWidth, displayHeight, out);
        return;
    }
    // Reducing before cropping lets the vertical filter work on all coded rows, and CropTo420
    // reads only 4:2:0 chroma.
    Frame420 reduced;
    ReduceTo420(planes, codedWidth, codedHeight, chromaFormat, progressive, reduced);
    CropTo420(reduced.Planes(), codedWidth, codedHeight, displayWidth, displayHeight, out);
}

void FrameToBits(const YuvPlanes& planes, int width, int height, int chromaWidth, bool colour, uint8_t* bits) {
    // Rounds up to a multiple of 4: width 5 needs 15 bytes and gets 16. The padding bytes are left
    // unwritten.
    const size_t rowBytes = (3 * static_cast<size_t>(width) + 3) & ~static_cast<size_t>(3);
    for (int r = 0; r < height; ++r) {
        uint8_t* out = bits + static_cast<size_t>(height - 1 - r) * rowBytes;
        const uint8_t* y = planes.Y + static_cast<size_t>(r) * width;
        if (colour) {
            // Two rows, and below two columns, share one chroma sample without interpolation. U
            // and V are read only for colour output.
            const uint8_t* u = planes.U + static_cast<size_t>(r / 2) * chromaWidth;
            const uint8_t* v = planes.V + static_cast<size_t>(r / 2) * chromaWidth;
            for (int x = 0; x < width; ++x) {
                const BgrPixel p = YuvToBgr(y[x], u[x / 2], v[x / 2]);
                out[3 * x] = p.blue;
                out[3 * x + 1] = p.green;
                out[3 * x + 2] = p.red;
            }
        } else {
            for (int x = 0; x < width; ++x) out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = y[x];
        }
    }
}

}  // namespace ostrel::mpegdec
