#include "doc/ViewGeometry.h"

#include <algorithm>

#include "imaging/Dib.h"

void FitToAspect(int& w, int& h, int pictureWidth, int pictureHeight, int maxWidth, int maxHeight) {
    w = std::max(w, std::min(pictureWidth, maxWidth));
    h = std::max(h, std::min(pictureHeight, maxHeight));
    if (pictureWidth <= 0 || pictureHeight <= 0) return;
    const double r = static_cast<double>(pictureHeight) / pictureWidth;
    if ((w + 1) * r < h) h = static_cast<int>(w * r);
    else if ((h + 1) / r < w) w = static_cast<int>(h / r);
}

std::vector<uint8_t> BilinearDisplay(const CDib& picture, int& cw, int& ch) {
    if (cw <= 0 || ch <= 0) cw = ch = 1;
    const int W = picture.GetWidth(), H = picture.GetHeight();
    std::vector<uint8_t> out(static_cast<size_t>(cw) * ch * 3);
    if (!picture.GetStorage() || W <= 0 || H <= 0) return out;
    const int64_t xstep = (static_cast<int64_t>(W) * 256) / cw;
    const int64_t ystep = (static_cast<int64_t>(H) * 256) / ch;
    const bool direct = picture.GetBitCount() == 24;
    const uint32_t stride = picture.GetRowStride();
    // s(y, x): first byte of the pixel at storage row y (bottom-up), column x.
    auto s = [&](int y, int x) -> int {
        if (direct) return picture.GetBits()[static_cast<size_t>(y) * stride + 3 * static_cast<size_t>(x)];
        return picture.GetPixelColor(H - 1 - y, x).blue;
    };
    for (int j = 0; j < ch; ++j) {  // display row j counted bottom-up, like the picture
        const int64_t fy = j * ystep;
        const int y0 = static_cast<int>(std::min<int64_t>(fy >> 8, H - 1));
        const int wy = static_cast<int>(fy & 255);
        const int y1 = std::min(y0 + 1, H - 1);
        uint8_t* row = out.data() + static_cast<size_t>(ch - 1 - j) * cw * 3;
        for (int i = 0; i < cw; ++i) {
            const int64_t fx = i * xstep;
            const int x0 = static_cast<int>(std::min<int64_t>(fx >> 8, W - 1));
            const int wx = static_cast<int>(fx & 255);
            const int x1 = std::min(x0 + 1, W - 1);
            const int64_t v = (static_cast<int64_t>(s(y0, x0)) * (256 - wx) * (256 - wy) +
                               static_cast<int64_t>(s(y1, x0)) * (256 - wx) * wy +
                               static_cast<int64_t>(s(y0, x1)) * wx * (256 - wy) +
                               static_cast<int64_t>(s(y1, x1)) * wx * wy) >> 16;
            row[3 * i] = row[3 * i + 1] = row[3 * i + 2] = static_cast<uint8_t>(v);
        }
    }
    return out;
}

bool ConvertPaletteToGray24(CDib& picture) {
    if (!picture.GetStorage() || !picture.GetPalette()) return false;
    CDib grey;
    const int W = picture.GetWidth(), H = picture.GetHeight();
    if (!grey.Allocate24Bit(W, H)) return false;
    const uint32_t stride = grey.GetRowStride();
    for (int r = 0; r < H; ++r) {
        uint8_t* out = grey.GetBits() + static_cast<size_t>(H - 1 - r) * stride;
        for (int c = 0; c < W; ++c, out += 3) {
            const BgrPixel p = picture.GetPixelColor(r, c);
            const double g = 0.3008 * p.red + 0.5859 * p.green + 0.1133 * p.blue;
            out[0] = out[1] = out[2] = static_cast<uint8_t>(std::clamp(g, 0.0, 255.0));
        }
        std::fill(out, grey.GetBits() + static_cast<size_t>(H - r) * stride, 0);
    }
    grey.title = picture.title;
    grey.name = picture.name;
    grey.path = picture.path;
    grey.SetValid(picture.IsValid());
    const int bitrate = picture.GetMpegBitrate();
    picture.TakePicture(grey);
    picture.SetMpegBitrate(bitrate);
    return true;
}
