#pragma once
// Vectors and matrices with arbitrary lower index bounds (usually 1), and
// row-index arrays over existing buffers. A vector nl..nh is a pointer p with
// p[nl]..p[nh] valid; a matrix is a vector of row pointers, each row a block.

// Null after the message "allocation failure in vector()" when memory runs
// out or the range is empty.
float* vector(int nl, int nh);
// Null when memory runs out or the range is empty.
int* ivector(int nl, int nh);
// Null after "allocation failure 1 in matrix()" (pointer block) or
// "allocation failure 2 in matrix()" (a row); nothing is left allocated.
float** matrix(int nrl, int nrh, int ncl, int nch);
void free_vector(float* v, int nl, int nh);
void free_vector(int* v, int nl, int nh);
void free_matrix(float** m, int nrl, int nrh, int ncl, int nch);

// Row pointers over a buffer of type 0 (bytes), 1 (32-bit integers) or
// 2 (floats), to be cast to unsigned char**, int32_t** or float**:
// p[r][c] = element offset + (r - rlo) * stride + (c - clo) of base.
// Null for another type, an empty range or when memory runs out. Release
// with FreeIndexArray(p, rlo).
void* IndexSubArray(void* base, int type, int offset, int stride, int rlo, int rhi, int clo, int chi);
// The same over a packed buffer: stride chi - clo + 1, offset 0.
void* IndexArray(void* base, int type, int rlo, int rhi, int clo, int chi);
void FreeIndexArray(void* p, int rlo);
