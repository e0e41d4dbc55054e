#pragma once
// The largest picture a file may bring into the program: 16000 pixels a side
// and 128 megapixels, the default policy of the common image tools. Every
// loader checks the size a file declares before it sets memory aside, so a
// small file cannot claim gigabytes. At the limit a picture takes 384 MB as
// 24-bit rows.
#include <cstdint>
#include <string>

namespace ostrel::imaging {

inline constexpr int64_t kMaxPictureSide = 16000;
inline constexpr int64_t kMaxPicturePixels = 128'000'000;

// True when a picture of width x height pixels (both at least 1) may be
// opened.
bool PictureWithinLimits(int64_t width, int64_t height);

// "<routine> - The picture is W x H pixels: ..." with the limits.
std::string PictureTooLargeText(const char* routine, int64_t width, int64_t height);

// True when the picture is within the limits; otherwise shows
// PictureTooLargeText and returns false.
bool CheckPictureLimits(const char* routine, int64_t width, int64_t height);

}  // namespace ostrel::imaging
