#pragma once
// LU decomposition with implicit partial pivoting and back substitution on
// 1-based matrices (toolkit/NumericArrays.h), for the normal equations of the
// predictors.

// Decomposes a[1..n][1..n] in place; indx[1..n] records the row exchanges,
// *d is +1 or -1 by their parity. A row of zeros shows "Singular matrix in
// routine ludcmp" (once per call) and the decomposition goes on; zero pivots
// become 1.0e-20, so lubksb always has something finite to divide by.
void ludcmp(float** a, int n, int* indx, float* d);
// Solves a x = b with the decomposition; x replaces b[1..n].
void lubksb(float** a, int n, const int* indx, float* b);
