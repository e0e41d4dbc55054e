#pragma once
// The 64 x 64 two-dimensional DCT-II matrix of the DCT watermark: row
// 8u + v is the orthonormal basis function of coefficient (u, v) over the
// pixel indices 8x + y, every entry rounded to five significant digits
// (so row 0 is 0.125 throughout). The rounding is part of the technique:
// forward and inverse with these entries give pixels back within 0.01.
#include <array>

using DctMatrix64 = std::array<std::array<double, 64>, 64>;

// T and its transpose, built once.
const DctMatrix64& DctWatermarkTable();
const DctMatrix64& DctWatermarkTableTransposed();
