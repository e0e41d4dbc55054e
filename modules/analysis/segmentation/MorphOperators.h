#pragma once
// Flat square erosion and dilation and the morphological gradient on int
// pictures (W x H, row-major, row 0 on top). The structuring element is the
// (2r + 1) x (2r + 1) square; windows are clipped to the picture, so
// pixels outside are never looked at.

// out = the minimum of `in` over each clipped window, starting from 255.
void Erode(const int* in, int* out, int height, int width, int radius);
// out = the maximum of `in` over each clipped window, starting from 0.
void Dilate(const int* in, int* out, int height, int width, int radius);
// out = Dilate(in) - Erode(in).
void MorphGradient(const int* in, int* out, int height, int width, int radius);
