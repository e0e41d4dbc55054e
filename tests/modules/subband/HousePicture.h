#pragma once
// "house": the small start picture of the subband and DCT tests, 64 x 64
// grey with a sky gradient, a wall with a window and a roof edge, so every
// subband has some energy and the DCT blocks are unlike.
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/modules/pcm/PcmTestPictures.h"

namespace ostrel::test {

inline void MakeHouse(CDib* dib, int side = 64) {
    std::vector<int> values(static_cast<size_t>(side) * side);
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            int v = 150 + r;                                           // sky
            if (r > side / 2 && c > side / 6 && c < 5 * side / 6) v = 90 + (c * 7 + r * 3) % 23;  // wall
            if (r > side / 2 + 4 && r < side / 2 + 14 && c > side / 3 && c < side / 2) v = 30;   // window
            if (r <= side / 2 && r > side / 2 - (side / 3 - std::abs(c - side / 2) / 2)) v = 60 + (r % 5) * 9;  // roof
            values[static_cast<size_t>(r) * side + c] = v < 0 ? 0 : (v > 255 ? 255 : v);
        }
    MakeGreyDib(dib, side, side, values, "house");
}

}  // namespace ostrel::test
