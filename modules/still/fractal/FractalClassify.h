#pragma once
// Classification of square blocks by the brightness and the variance order
// of their four quadrants: 3 classes x 24 subclasses, and the canonical
// orientation (0..7) that brings the block into its class's standard form.
// Range blocks are read from the byte picture, domain blocks from the 2x2
// decimated plane; both use the same rule.

// Rows of the mirror tables: row 1 serves class 2, row 0 the classes 0, 1.
extern const int mirror_subclass[2][24];
extern const int mirror_orientation[2][8];

struct FractalBlockClass {
    int cls = 0;          // 0..2
    int subclass = 0;     // 0..23
    int orientation = 0;  // canonical orientation 0..7
    double sum = 0;       // sum of the block's samples
    double sumSquares = 0;
};

// The rule itself, from the four quadrants' sums and sums of squares
// (quadrants in the order top-left, bottom-left, bottom-right, top-right)
// and the variance factor F / (w h) (4 / (w h) for ranges, 16 / (w h) for
// domains).
FractalBlockClass class_of_block(const double sums[4], const double squares[4], double varianceFactor);

// A range block (x, y, w, h) of a byte picture with `stride` bytes a row.
FractalBlockClass ClassifyRangeBlock(const unsigned char* picture, int stride, int x, int y, int w, int h);

// A domain block (x, y, w, h) in picture pixels, read as its decimated
// samples from `decimated` (plane of `stride` doubles a row, one sample per
// 2x2 picture cell).
FractalBlockClass ClassifyDomainBlock(const double* decimated, int stride, int x, int y, int w, int h);
