/*
 * Transforms interleaved complex floats in place, one dimension after another. FourierTransform
 * cuts the array into lines along the current dimension and gives each to Radix2Line if its length
 * is a power of two, otherwise to DirectLine, which reads a table of roots built once per
 * dimension. Each pass works on the results of the one before, and together they make up the full
 * n-dimensional sum. fourn is the 1-based entry to the same code.
 */
#include "toolkit/Fourier.h"

#include <cmath>
#include <utility>
#include <vector>

namespace ostrel::toolkit {
namespace {

// One line of n complex values, `stride` complex elements apart.
void Radix2Line(float* d, size_t n, size_t stride, int isign) {
    auto re = [&](size_t k) -> float& { return d[2 * k * stride]; };
    auto im = [&](size_t k) -> float& { return d[2 * k * stride + 1]; };
    // Puts the line in bit-reversed order: j counts with i but carries from the top bit downwards,
    // so for n = 8 it runs 0, 4, 2, 6, 1, 5, 3, 7. Swapping only when j > i exchanges a pair once;
    // a second swap would undo it.
    for (size_t i = 0, j = 0; i < n; ++i) {
        if (j > i) {
            std::swap(re(i), re(j));
            std::swap(im(i), im(j));
        }
        size_t bit = n >> 1;
        while (bit >= 1 && (j & bit)) {
            j ^= bit;
            bit >>= 1;
        }
        j |= bit;
    }
    for (size_t half = 1; half < n; half *= 2) {
        // Twiddles by the trigonometric recurrence, in double precision.
        const double theta = isign * (6.28318530717959 / static_cast<double>(2 * half));
        const double s = std::sin(0.5 * theta);
        // This is cos(theta) - 1, written so that it keeps its digits when theta is small and the
        // cosine is close to 1.
        const double wpr = -2.0 * s * s;
        const double wpi = std::sin(theta);
        double wr = 1.0, wi = 0.0;
        for (size_t m = 0; m < half; ++m) {
            for (size_t i = m; i < n; i += 2 * half) {
                const size_t j = i + half;
                const float tr = static_cast<float>(wr * re(j) - wi * im(j));
                const float ti = static_cast<float>(wr * im(j) + wi * re(j));
                re(j) = re(i) - tr;
                im(j) = im(i) - ti;
                re(i) += tr;
                im(i) += ti;
            }
            const double wtemp = wr;
            wr = wr * wpr - wi * wpi + wr;
            wi = wi * wpr + wtemp * wpi + wi;
        }
    }
}

// Any length: the defined sum, term by term, with the n roots of unity of
// the line (k*m mod n indexes them, which keeps long lines exact).
void DirectLine(float* d, size_t n, size_t stride, const std::vector<double>& roots, std::vector<double>& work) {
    // Every output needs all n inputs, so the results wait in work until the whole line has been
    // read.
    work.assign(2 * n, 0.0);
    for (size_t k = 0; k < n; ++k) {
        double sr = 0, si = 0;
        size_t index = 0;  // k*m mod n
        for (size_t m = 0; m < n; ++m) {
            const double c = roots[2 * index], s = roots[2 * index + 1];
            const double xr = d[2 * m * stride], xi = d[2 * m * stride + 1];
            sr += xr * c - xi * s;
            si += xr * s + xi * c;
            index += k;
            // Both index and k are below n, so one subtraction is enough: n = 3, k = 2 gives 0, 2,
            // 1.
            if (index >= n) index -= n;
        }
        work[2 * k] = sr;
        work[2 * k + 1] = si;
    }
    for (size_t k = 0; k < n; ++k) {
        d[2 * k * stride] = static_cast<float>(work[2 * k]);
        d[2 * k * stride + 1] = static_cast<float>(work[2 * k + 1]);
    }
}

}  // namespace

void FourierTransform(float* data, const int* dims, int ndim, int isign) {
    if (!data || !dims || ndim < 1) return;
    // All sizes are checked before the first pass, so a bad one leaves data untouched.
    for (int d = 0; d < ndim; ++d) {
        if (dims[d] < 1) return;
    }
    std::vector<double> work, roots;
    for (int d = 0; d < ndim; ++d) {
        const size_t n = static_cast<size_t>(dims[d]);
        // inner is the distance between neighbours on a line, outer the number of blocks of lines:
        // dims {2, 3, 4} with d = 1 give inner 4 and outer 2, and the second block starts at
        // complex element 12.
        size_t inner = 1, outer = 1;
        for (int k = d + 1; k < ndim; ++k) inner *= static_cast<size_t>(dims[k]);
        for (int k = 0; k < d; ++k) outer *= static_cast<size_t>(dims[k]);
        if (n == 1) continue;
        const bool powerOfTwo = (n & (n - 1)) == 0;
        if (!powerOfTwo) {
            roots.resize(2 * n);
            for (size_t k = 0; k < n; ++k) {
                const double angle = isign * 6.28318530717959 * static_cast<double>(k) / static_cast<double>(n);
                roots[2 * k] = std::cos(angle);
                roots[2 * k + 1] = std::sin(angle);
            }
        }
        for (size_t o = 0; o < outer; ++o) {
            for (size_t i = 0; i < inner; ++i) {
                float* line = data + 2 * (o * n * inner + i);
                if (powerOfTwo) {
                    Radix2Line(line, n, inner, isign);
                } else {
                    DirectLine(line, n, inner, roots, work);
                }
            }
        }
    }
}

}  // namespace ostrel::toolkit

void fourn(float data[], int nn[], int ndim, int isign) {
    if (!data || !nn) return;
    ostrel::toolkit::FourierTransform(data + 1, nn + 1, ndim, isign);
}
