#pragma once
// Decoded frames as 4:2:0: the reduction of 4:2:2 and 4:4:4 chroma that the
// first-picture loader, the headless decoder and saving share, the crop of
// a coded frame to its display size, and the frame as a 24-bit picture.
#include <cstdint>
#include <vector>

#include "imaging/YuvPlanes.h"

namespace ostrel::mpegdec {

// One 4:2:0 frame that owns its planes (chroma (width+1)/2 x (height+1)/2).
struct Frame420 {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> y, u, v;
    YuvPlanes Planes() { return {y.data(), u.data(), v.data()}; }
};

// Reduces a decoded frame (Y of width x height; chroma of the chroma format:
// 1 4:2:0, 2 4:2:2, 3 4:4:4) to 4:2:0 of the same size. 4:4:4 chroma is
// halved horizontally by averaging pairs; 4:2:2 chroma is filtered
// vertically as raw 4:2:2 sequences are when read (per field for
// interlaced material).
void ReduceTo420(const YuvPlanes& planes, int width, int height, int chromaFormat, bool progressive, Frame420& out);

// The top-left displayWidth x displayHeight part of a 4:2:0 frame of
// codedWidth x codedHeight.
void CropTo420(const YuvPlanes& planes, int codedWidth, int codedHeight, int displayWidth, int displayHeight,
               Frame420& out);

// A decoded frame of codedWidth x codedHeight in any chroma format as the
// stream shows it: 4:2:0 of displayWidth x displayHeight (the top-left part).
void DisplayFrame420(const YuvPlanes& planes, int codedWidth, int codedHeight, int chromaFormat, bool progressive,
                     int displayWidth, int displayHeight, Frame420& out);

// Writes a 4:2:0 frame (chroma rows of chromaWidth samples) into 24-bit
// bottom-up bits of width x height (rows padded to 4 bytes): colour when
// asked, else the luminance in all three bytes.
void FrameToBits(const YuvPlanes& planes, int width, int height, int chromaWidth, bool colour, uint8_t* bits);

}  // namespace ostrel::mpegdec
