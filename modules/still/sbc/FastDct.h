#pragma once
// Fast orthonormal DCT-II, its inverse and the DCT-IV, for lengths that are
// powers of two of at least 2. The DCT-II halves recursively: the even
// coefficients are a DCT-II of the folded sums, the odd ones a DCT-IV of the
// folded differences; the DCT-IV runs as a permutation, log2(n) - 2 stages
// of rotations and butterflies, and a final rotation stage.
#include <vector>

// Rotation tables for angles a = v * pi / gs (gs = 4, 8, ..., v = 1, 5, 9,
// ... < gs, one entry per angle in that order): cosine, sine, sine - cosine
// and sine + cosine (the last two give a rotation in three
// multiplications).
struct DctRotation {
    std::vector<float> cosine, sine, sineMinusCosine, sinePlusCosine;
};

// Everything the transforms of length up to n need: the rotations by a
// (half: n/2 - 1 entries) and by a/2 (full: n - 1 entries), and the DCT-IV
// input permutation of every power of two up to n (index log2 length).
struct DctWork {
    int n = 0;
    DctRotation half, full;
    std::vector<std::vector<int>> permutation;
};

// Tables for every transform length up to n (a power of two >= 2). Tables of
// the longest length serve every shorter one. Another n gives tables that
// serve no length.
DctWork DctTables(int n);
// The DCT-IV input order for length n.
std::vector<int> DctPermutation(int n);

// out[i] = in[n - 1 - i].
void DctReverse(const float* in, float* out, int n);
// out[k] = (in[k] + in[n-1-k]) / sqrt 2, out[n/2 + k] = (in[n/2-1-k] -
// in[n/2+k]) / sqrt 2 for k < n/2; it is its own inverse.
void DctButterfly(const float* in, float* out, int n);
// out[2m] = in[m], out[2m+1] = in[n-1-m].
void DctInterleave(const float* in, float* out, int n);
// out[m] = in[2m], out[n-1-m] = in[2m+1].
void DctDeinterleave(const float* in, float* out, int n);

// X[k] = sqrt(2/n) c_k sum x[i] cos(pi (2i+1) k / 2n), c_0 = 1/sqrt 2. The
// result is in out; in is used as scratch and destroyed. work must come from
// DctTables(m) with m >= n; a length the tables do not serve (not a power of
// two from 2 to m) leaves both vectors as they are.
void Dct1d(float* in, float* out, int n, const DctWork& work);
void Idct1d(float* in, float* out, int n, const DctWork& work);
// Y[k] = sqrt(2/n) sum x[i] cos(pi (2i+1)(2k+1) / 4n); its own inverse.
void Dct4(const float* in, float* out, int n, const DctWork& work);

// The same, with tables made for the call.
void Dct1d(float* in, float* out, int n);
void Idct1d(float* in, float* out, int n);
void Dct4(const float* in, float* out, int n);
