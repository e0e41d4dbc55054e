#pragma once
// The DCT module's settings (pending and applied alike) and its block sizes.
#include "modules/still/subband/SbcCodingSettings.h"

inline constexpr int kDctCollections = 1;  // display mode: the bands side by side
inline constexpr int kDctBlocks = 2;       // display mode: the bands scattered back into blocks

struct DctSettings {
    int blockSize = 3;            // 1 2x2, 2 4x4, 3 8x8, 4 16x16
    bool encoding = true;         // "Encoding of DCT Coeffs"
    SbcCodingSettings coding;
    int displayMode = kDctCollections;
};

// B of a block-size choice: 2, 4, 8, or 16 for 4 and any other value.
int DctBlockSide(int blockSize);

// The block sizes a picture of width x height allows: the largest choice
// whose side divides both (remainders by magnitude), 1 (2 x 2) at least.
int DctLargestBlockSize(int width, int height);
