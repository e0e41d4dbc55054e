/*
 * Judges a picture's size against the limits and words the refusal; CheckPictureLimits joins the
 * two steps for callers that want the message shown.
 */
#include "imaging/PictureLimits.h"

#include <cinttypes>
#include <cstdio>

#include "platform/MessageBox.h"

namespace ostrel::imaging {

bool PictureWithinLimits(int64_t width, int64_t height) {
    // The sides are tested first, so for sides of at least 1 the product cannot overflow. 16000 x
    // 8000 gives 128,000,000 and passes; 16000 x 8001 fails on the area alone.
    return width <= kMaxPictureSide && height <= kMaxPictureSide && width * height <= kMaxPicturePixels;
}

std::string PictureTooLargeText(const char* routine, int64_t width, int64_t height) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "%s - The picture is %" PRId64 " x %" PRId64
                  " pixels: too large to open.\r\nPictures of at most %" PRId64
                  " pixels a side and %" PRId64 " megapixels are opened.",
                  routine, width, height, kMaxPictureSide, kMaxPicturePixels / 1'000'000);
    return text;
}

bool CheckPictureLimits(const char* routine, int64_t width, int64_t height) {
    if (PictureWithinLimits(width, height)) return true;
    platform::ShowMessage(PictureTooLargeText(routine, width, height));
    return false;
}

}  // namespace ostrel::imaging
