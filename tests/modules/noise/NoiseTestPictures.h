#pragma once
// Grey 24-bit start pictures for the noise suites.
#include <functional>

#include "imaging/Dib.h"

namespace ostrel::test {

// A grey picture whose pixel (r, c) is value(r, c).
inline void GreyPicture(CDib& dib, int w, int h, const std::function<int(int, int)>& value) {
    dib.Allocate24Bit(w, h);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            uint8_t* p = dib.GetBits() + static_cast<size_t>(h - 1 - r) * dib.GetRowStride() + 3 * c;
            p[0] = p[1] = p[2] = static_cast<uint8_t>(value(r, c));
        }
    dib.name = "grey";
    dib.title = "grey";
    dib.SetValid(true);
}

}  // namespace ostrel::test
