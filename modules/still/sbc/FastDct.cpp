/*
 * Computes DCT-II, its inverse and DCT-IV for power-of-two lengths. The forward transform folds
 * the input into sums and differences, recurses on the sums, sends the differences through the
 * DCT-IV and interleaves the two halves; the inverse does these steps in the opposite order. Data
 * moves back and forth between the two buffers, so in serves as scratch space in Dct1d and Idct1d,
 * and the buffers must not overlap. A length the tables do not serve leaves the output untouched.
 */
#include "modules/still/sbc/FastDct.h"

#include <cmath>
#include <utility>

namespace {

constexpr float kInvSqrt2 = 0.70710677f;
constexpr double kPi = 3.1415927410125732;  // pi as a float, as the tables were built

int Log2(int n) {
    int k = 0;
    while ((1 << k) < n) ++k;
    return k;
}

void AddRotation(DctRotation& r, double angle) {
    const float c = static_cast<float>(std::cos(angle)), s = static_cast<float>(std::sin(angle));
    r.cosine.push_back(c);
    r.sine.push_back(s);
    // Stored ready-made because Rotate needs the difference and the sum, which saves it one
    // multiplication.
    r.sineMinusCosine.push_back(s - c);
    r.sinePlusCosine.push_back(s + c);
}

// (x0, x1) becomes (C x0 + S x1, S x0 - C x1) with three multiplications.
inline void Rotate(float& x0, float& x1, const DctRotation& r, int j) {
    const float u = (x0 + x1) * r.cosine[j];
    const float first = r.sineMinusCosine[j] * x1 + u;
    const float second = r.sinePlusCosine[j] * x0 - u;
    x0 = first;
    x1 = second;
}

// A length the tables serve: a power of two from 2 to the tables' length.
bool Served(int n, const DctWork& work) { return n >= 2 && (n & (n - 1)) == 0 && n <= work.n; }

// The length-2 DCT-II, which is its own inverse.
void Dct2(const float* in, float* out) {
    const float x0 = in[0], x1 = in[1];
    out[0] = (x0 + x1) * kInvSqrt2;
    out[1] = (x0 - x1) * kInvSqrt2;
}

// The odd coefficients of a length-2h transform through the DCT-IV: the
// second half of out, reversed into in, transformed into out and reversed
// back into in.
void OddHalf(float* in, float* out, int h, const DctWork& work) {
    // The butterfly leaves the differences in reverse order, and this puts them back in natural
    // order. The last reversal prepares the tail-first layout that DctInterleave expects, or that
    // the butterfly expects in the inverse.
    DctReverse(out + h, in + h, h);
    Dct4(in + h, out + h, h, work);
    DctReverse(out + h, in + h, h);
}

}  // namespace

// Gives the order in which Dct4 loads its input. Each pass doubles the block size: even blocks
// pair the front with the reversed back, odd blocks do the mirror image. For n = 4 the result is 0
// 3 1 2, and for n = 8 it is 0 7 3 4 1 6 2 5.
std::vector<int> DctPermutation(int n) {
    std::vector<int> p(n), q;
    for (int k = 0; k < n; ++k) p[k] = k;
    for (int bs = 4; bs <= n; bs *= 2) {
        // The pass reads entries it has already overwritten in p, so it needs a copy.
        q = p;
        for (int g = 0; g * bs < n; ++g) {
            const int g0 = g * bs;
            for (int m = 0; m < bs / 2; ++m) {
                if (g % 2 == 0) {
                    p[g0 + 2 * m] = q[g0 + m];
                    p[g0 + 2 * m + 1] = q[g0 + bs - 1 - m];
                } else {
                    p[g0 + 2 * m] = q[g0 + bs / 2 - 1 - m];
                    p[g0 + 2 * m + 1] = q[g0 + bs / 2 + m];
                }
            }
        }
    }
    return p;
}

DctWork DctTables(int n) {
    DctWork work;
    if (n < 2 || (n & (n - 1)) != 0 || n > (1 << 20)) return work;  // serves no length
    work.n = n;
    int i = 0;
    // Group gs holds gs/4 angles and starts at index gs/4 - 1. For n = 8 the groups start at 0, 1
    // and 3, with 3 entries in half and 7 in full. Neither index nor angle depends on n, so tables
    // for one length also serve the shorter ones.
    for (int gs = 4; gs <= 2 * n; gs *= 2)
        for (int v = 1; v < gs; v += 4, ++i) {
            const double a = v * kPi / gs;
            if (i < n / 2 - 1) AddRotation(work.half, a);
            if (i < n - 1) AddRotation(work.full, a / 2);
        }
    // Entry k belongs to length 2^k, which is why Dct4 looks it up by Log2(n).
    for (int length = 1, k = 0; length <= n; length *= 2, ++k) work.permutation.push_back(DctPermutation(length));
    return work;
}

void DctReverse(const float* in, float* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = in[n - 1 - i];
}

// Applying it twice restores the input, so the forward and inverse transforms share it.
void DctButterfly(const float* in, float* out, int n) {
    const int h = n / 2;
    for (int k = 0; k < h; ++k) {
        out[k] = (in[k] + in[n - 1 - k]) * kInvSqrt2;
        out[h + k] = (in[h - 1 - k] - in[h + k]) * kInvSqrt2;
    }
}

// The back half is read from its end: for n = 8 the order is 0 7 1 6 2 5 3 4. DctDeinterleave
// undoes this.
void DctInterleave(const float* in, float* out, int n) {
    for (int m = 0; m < n / 2; ++m) {
        out[2 * m] = in[m];
        out[2 * m + 1] = in[n - 1 - m];
    }
}

void DctDeinterleave(const float* in, float* out, int n) {
    for (int m = 0; m < n / 2; ++m) {
        out[m] = in[2 * m];
        out[n - 1 - m] = in[2 * m + 1];
    }
}

void Dct4(const float* in, float* out, int n, const DctWork& work) {
    if (!Served(n, work)) return;
    if (n == 2) {
        out[0] = in[0] * 0.9238795f + in[1] * 0.38268343f;
        out[1] = in[0] * 0.38268343f - in[1] * 0.9238795f;
        return;
    }
    const std::vector<int>& p = work.permutation[Log2(n)];
    // The whole normalization is applied while loading, 0.5 for n = 8, so the passes below need no
    // further scaling.
    const float scale = std::sqrt(2.0f / n);
    for (int k = 0; k < n; ++k) out[k] = scale * in[p[k]];

    for (int e = 2; e <= n / 2; e *= 2) {
        for (int g0 = 0; g0 < n; g0 += 2 * e) {
            float* upper = out + g0 + e;
            if (e == 2) {
                const float x0 = upper[0], x1 = upper[1];
                // The angle is pi/4, where sine and cosine are equal, so one factor serves both
                // outputs.
                upper[0] = (x0 + x1) * work.half.cosine[0];
                upper[1] = (x0 - x1) * work.half.cosine[0];
            } else {
                for (int m = 0; m < e / 2; ++m) Rotate(upper[2 * m], upper[2 * m + 1], work.half, e / 2 - 1 + m);
            }
            for (int m = 0; m < e; ++m) {
                const float a = out[g0 + m], b = upper[m];
                out[g0 + m] = a + b;
                upper[m] = a - b;
            }
        }
    }
    for (int m = 0; m < n / 2; ++m) Rotate(out[2 * m], out[2 * m + 1], work.full, n / 2 - 1 + m);
    // Reverses the order of the odd positions: for n = 8 it swaps 1 with 7 and 3 with 5.
    for (int i = 0; i < n / 4; ++i) std::swap(out[2 * i + 1], out[n - 1 - 2 * i]);
}

void Dct1d(float* in, float* out, int n, const DctWork& work) {
    if (!Served(n, work)) return;
    if (n == 2) return Dct2(in, out);
    const int h = n / 2;
    DctButterfly(in, out, n);
    // The roles of the buffers switch here. The recursion uses the lower halves alone, so the
    // differences waiting in out[h..n) survive for OddHalf.
    Dct1d(out, in, h, work);  // even coefficients into in[0..h)
    OddHalf(in, out, h, work);
    DctInterleave(in, out, n);
}

void Idct1d(float* in, float* out, int n, const DctWork& work) {
    if (!Served(n, work)) return;
    if (n == 2) return Dct2(in, out);
    const int h = n / 2;
    DctDeinterleave(in, out, n);
    Idct1d(out, in, h, work);  // folded sums into in[0..h)
    OddHalf(in, out, h, work);
    DctButterfly(in, out, n);
}

// Rebuilds the tables on each call; for repeated transforms, build a DctWork once and pass it.
void Dct1d(float* in, float* out, int n) { Dct1d(in, out, n, DctTables(n)); }
void Idct1d(float* in, float* out, int n) { Idct1d(in, out, n, DctTables(n)); }
void Dct4(const float* in, float* out, int n) { Dct4(in, out, n, DctTables(n)); }
