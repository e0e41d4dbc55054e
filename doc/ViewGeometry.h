#pragma once
// The arithmetic of picture windows, without windows: fitting a display
// size to a picture's aspect ratio, the bilinear display reduction, and
// the palette-to-grey conversion a still view makes before drawing.
#include <cstdint>
#include <vector>

class CDib;

// Grows (w, h) to at least min(picture, maximum) and then shrinks one side
// so that h / w keeps the picture's ratio within one pixel.
void FitToAspect(int& w, int& h, int pictureWidth, int pictureHeight, int maxWidth, int maxHeight);

// The picture drawn at cw x ch: for each display pixel the first byte of
// the four neighbouring picture pixels, weighted in 8.8 fixed point.
// Rows are returned top row first, 3 bytes (grey) per pixel, no padding.
// A zero size counts as 1.
std::vector<uint8_t> BilinearDisplay(const CDib& picture, int& cw, int& ch);

// A palette picture becomes a 24-bit grey picture in place
// (0.3008 R + 0.5859 G + 0.1133 B, clamped and truncated). False when it
// holds no palette picture.
bool ConvertPaletteToGray24(CDib& picture);
