#pragma once
// In-place n-dimensional discrete Fourier transform of interleaved complex
// floats: X(k) = sum over n of x(n) * exp(isign * 2*pi*i * sum_d k_d n_d / nn[d]),
// not normalised. Addressing is 1-based: data[1..2N] with
// N = nn[1] * ... * nn[ndim], the last dimension varying fastest; real parts
// at odd indices. Power-of-two sizes use radix-2 butterflies; any other size
// gets the same transform computed directly.
void fourn(float data[], int nn[], int ndim, int isign);

namespace ostrel::toolkit {
// The same on 0-based arrays: data[0..2N-1], dims[0..ndim-1].
void FourierTransform(float* data, const int* dims, int ndim, int isign);
}  // namespace ostrel::toolkit
