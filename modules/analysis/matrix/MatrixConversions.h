#pragma once
// Between the document's pictures and matrices, between byte and float
// matrices, and the fold that brings float results back into 0..255.
#include "modules/analysis/matrix/Matrix.h"

class CDib;

// The picture's grey values into `out`, row 0 = top row. 24-bit pictures
// give each pixel's first byte, 1-, 4- and 8-bit ones the grey of their
// colour-table entry. `out` keeps its size: pixels outside it are skipped
// (callers make it the picture's size). When the picture's stored rows are
// longer than its pixels fill, a box says so (information only).
void DibToMatrix(Matrix<unsigned char>& out, const CDib& dib);

// The matrix into the picture as grey, all three bytes of each pixel; the
// picture keeps its size, pixels outside the matrix become 253. A picture
// that is not 24-bit first becomes 24-bit grey of the same size.
void MatrixToDib(CDib& dib, const Matrix<unsigned char>& m);

// Exact: 0.0 .. 255.0.
Matrix<float> ByteToFloatMatrix(const Matrix<unsigned char>& m);

// Truncated toward zero to a 64-bit integer, of which the low 8 bits stay
// (256.7 gives 0, -1.5 gives 255). NaN, infinities and values no 64-bit
// integer holds give 0. Run NormalizeTo255 first when values may leave 0..255.
Matrix<unsigned char> FloatToByteMatrix(const Matrix<float>& m);
unsigned char FloatToByte(float value);

// Smallest and largest element (an element lowers min or else may raise
// max). False, with min and max untouched, when there are no elements.
bool FindMinMax(const Matrix<float>& m, float& min, float& max);

// When the values reach below 0 or beyond 255 (and are not all equal), the
// elements outside 0..255 move by the linear map that sends min to 0 and
// max to 255; elements inside 0..255 stay as they are.
void NormalizeTo255(Matrix<float>& m);
