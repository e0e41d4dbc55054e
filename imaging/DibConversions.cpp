#include "imaging/DibConversions.h"

#include <algorithm>

#include "imaging/Dib.h"

namespace {
constexpr double kGreyTolerance = 1e-9;
}  // namespace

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
            // The weights sum to 1, but in binary a grey entry can land just
            // below its value (109 gives 108.99999999999999): the tolerance
            // keeps a grey pixel's value before truncation.
            const double g = 0.3008 * p.red + 0.5859 * p.green + 0.1133 * p.blue + kGreyTolerance;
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
