// The subsampling core against independent numpy transcriptions: the
// prefilter taps from their formula, decimation as slicing, the separable
// filter with edge clamping, and the spectra as numpy.fft.fft2 powers,
// tiled with numpy.tile or centred with fftshift.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/ImageHolder.h"
#include "imaging/LumImage.h"
#include "modules/still/subsampling/DemoSsImg.h"
#include "modules/still/subsampling/SsApply.h"
#include "modules/still/subsampling/SsMakeFIR.h"
#include "platform/TextFormat.h"
#include "tests/modules/pcm/PcmTestPictures.h"
#include "tests/support/TestSupport.h"
#include "toolkit/Filt.h"
#include "toolkit/Tapering.h"

namespace {

using ostrel::test::FloatImage;

// Nine significant digits are enough to bring a float back exactly. The comma after the last value
// leaves an empty field, which the scripts drop with "if v".
std::string Join(const std::vector<float>& values) {
    std::ostringstream out;
    out.precision(9);
    for (float v : values) out << v << ",";
    return out.str();
}

// A failed script is reported together with its output, but parsing still goes on. Callers
// therefore compare the number of values before they index into them.
std::vector<double> Numbers(const ostrel::test::CommandResult& result) {
    EXPECT_EQ(result.status, 0) << result.output;
    return ostrel::test::ParseNumbers(result.output);
}

// Samples of a fixed pseudo-random picture in -range..range.
std::vector<float> Picture(int rows, int cols, float range, unsigned seed) {
    // The same seed gives the same picture in each run, as unsigned arithmetic wraps by
    // definition. The shift drops the low bits, which repeat quickly in a generator of this kind.
    // The remainder lies in 0..20000, so 5000 becomes 0.5 - 1 = -0.5 times the range.
    std::vector<float> v(static_cast<size_t>(rows) * cols);
    for (float& x : v) {
        seed = seed * 1103515245u + 12345u;
        x = (static_cast<float>((seed >> 8) % 20001) / 10000.0f - 1.0f) * range;
    }
    return v;
}

// Put in front of the scripts that need a window. It computes in float32 to stay close to the C++
// rounding. Length 1 is handled apart because the formulas divide by n - 1. Five triangular points
// give 0, 0.5, 1, 0.5, 0.
const char* kNumpyWindows = R"(
import numpy as np
f32 = np.float32
def taper(n, kind):
    i = np.arange(n, dtype=f32)
    if kind == 0 or n == 1: return np.ones(n, dtype=f32)
    if kind == 1: return (f32(1) - np.abs(f32(1) - f32(2) * i / f32(n - 1))).astype(f32)
    return (f32(0.54) - f32(0.46) * np.cos(f32(6.2831855) * i / f32(n - 1))).astype(f32)
)";

// The script computes the taps left of the middle and mirrors them, because the filter is
// symmetric. The middle tap is set apart, as the sine formula would divide by zero there. Dividing
// by the sum makes the taps add up to 1, so a flat area keeps its brightness.
TEST(SsOracle, FilterTapsFollowTheirFormula) {
    const std::string script = std::string(kNumpyWindows) + R"(
import sys
n, fc = int(sys.argv[1]), f32(float(sys.argv[2]))
w = taper(n, 3)
m = (n - 1) // 2
wc = f32(f32(6.2831855) * fc)
h = np.zeros(n, dtype=np.float64)
h[m] = f32(wc * f32(0.31830987))
for i in range(m):
    k = i - m
    h[i] = np.sin(np.float64(f32(k * wc))) * w[i] / np.float64(f32(k * f32(3.1415927)))
    h[n - 1 - i] = h[i]
h /= h.sum()
print(' '.join('%.9g' % v for v in h))
)";
    for (int taps : {5, 9, 13, 17, 21})
        for (int factor : {2, 4, 8, 16, 32, 64}) {
            SCOPED_TRACE(std::to_string(taps) + " taps, factor " + std::to_string(factor));
            // Half the new sampling rate, in cycles per original sample: factor 8 gives 0.0625.
            // Higher frequencies would alias after decimation.
            const float cutoff = 0.5f / factor;
            Filt* f = nullptr;
            ASSERT_EQ(SsMakeFIR(&f, taps, cutoff, TAPER_HAMMING), 0);
            const auto expected = Numbers(
                ostrel::test::RunPython(script, {std::to_string(taps), ostrel::platform::FormatText("%f", cutoff)}));
            ASSERT_EQ(expected.size(), static_cast<size_t>(taps));
            for (int i = 0; i < taps; ++i) EXPECT_NEAR(f->numCoef[i], expected[i], 1e-6) << i;
            FreeFilt1d(f);
        }
}

// numpy's decimation of a rows x cols picture by f with the taps h (one tap
// of 1: plain slicing), rows then columns, edges clamped.
std::vector<double> NumpyDecimation(const std::vector<float>& x, int rows, int cols, int f, const std::vector<float>& h) {
    // Tap i of output j reads sample j * f + m - i, clipped to the picture. With f = 2 and 5 taps,
    // output 0 reads 2, 1, 0, 0, 0. The transposes let the same pass serve rows and columns. Plain
    // slicing has to be cut to whole blocks: 37 rows by 2 would give 19, but 18 are kept.
    const std::string script = R"(
import sys, numpy as np
rows, cols, f = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
x = np.array([float(v) for v in sys.argv[4].split(',') if v], dtype=np.float64).reshape(rows, cols)
h = np.array([float(v) for v in sys.argv[5].split(',') if v], dtype=np.float64)
n, m = len(h), (len(h) - 1) // 2
if n == 1 and h[0] == 1:
    y = x[::f, ::f][:rows // f, :cols // f]
else:
    def one_pass(a, count):  # along axis 1
        out = np.zeros((a.shape[0], count))
        for j in range(count):
            idx = np.clip(j * f + m - np.arange(n), 0, a.shape[1] - 1)
            out[:, j] = a[:, idx] @ h
        return out
    y = one_pass(one_pass(x, cols // f).T, rows // f).T
print(' '.join('%.9g' % v for v in y.ravel()))
)";
    // The taps come from the filter under test, so an error in their design cannot show up here as
    // an error in decimation.
    return Numbers(ostrel::test::RunPython(
        script, {std::to_string(rows), std::to_string(cols), std::to_string(f), Join(x), Join(h)}));
}

// Some sizes are no multiple of the factor, which checks that incomplete blocks at the edges yield
// no output sample.
TEST(SsOracle, DecimationAgreesWithNumpy) {
    const struct {
        int rows, cols, factor, taps;  // taps 0: no prefilter
    } cases[] = {{37, 29, 2, 0}, {37, 29, 4, 0}, {16, 16, 8, 0}, {37, 29, 2, 5},
                 {40, 24, 4, 13}, {64, 64, 8, 21}, {19, 33, 16, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.cols) + " f=" + std::to_string(c.factor) +
                     " taps " + std::to_string(c.taps));
        std::vector<float> in = Picture(c.rows, c.cols, 127.5f, 7u + c.taps), out(in.size(), 0.0f);
        for (float& v : in) v += 127.5f;
        Filt* f = nullptr;
        if (c.taps) {
            ASSERT_EQ(SsMakeFIR(&f, c.taps, 0.5f / c.factor, TAPER_HAMMING), 0);
        } else {
            // A single tap of 1 leaves samples unchanged, so the no-prefilter cases can take the
            // same call as the others.
            ASSERT_EQ(AllocFilt1d(&f, 1, 1, FIR), 0);
            f->numCoef[0] = 1.0f;
        }
        // The output buffer has the size of the input. DemoSsImg must reduce b's rows and columns
        // to the new size and pack the samples without gaps, because the comparison reads them
        // with one running index.
        LumImage a = FloatImage(in, c.rows, c.cols), b = FloatImage(out, c.rows, c.cols);
        ASSERT_EQ(DemoSsImg(&a, f, c.factor, &b), 0);
        const auto expected =
            NumpyDecimation(in, c.rows, c.cols, c.factor, std::vector<float>(f->numCoef, f->numCoef + f->numSize[0]));
        ASSERT_EQ(expected.size(), static_cast<size_t>(b.nrow) * b.ncol);
        for (size_t k = 0; k < expected.size(); ++k) {
            // The tolerance is relative, with a floor for small values: a sample of 200 may differ
            // by 0.02, one below 1 by 0.0001.
            if (c.taps == 0) EXPECT_EQ(out[k], static_cast<float>(expected[k])) << k;  // exactly the kept sample
            else EXPECT_NEAR(out[k], expected[k], 1e-4 * std::max(1.0, std::fabs(expected[k]))) << k;
        }
        FreeFilt1d(f);
    }
}

// A subsampled picture has a periodic spectrum, so its n x n powers are repeated f times each way
// to fill the full size: side 32 and factor 4 give an 8 x 8 spectrum laid out 4 by 4. Factor 0
// means no subsampling and a single centred spectrum. The tiny 1e-30 keeps the logarithm finite at
// zero power.
TEST(SsOracle, SpectraAgreeWithNumpy) {
    // The toolkit's transform uses exp(+2 pi i ...), numpy's the conjugate:
    // the powers agree. Square pictures have gain 1.
    const std::string script = std::string(kNumpyWindows) + R"(
import sys
side, f, window = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
n = side // f if f else side
y = np.array([float(v) for v in sys.argv[4].split(',') if v], dtype=f32).reshape(n, n)
w = taper(n, window).astype(np.float64)
p = np.abs(np.fft.fft2(y * np.outer(w, w))) ** 2
p = np.tile(p, (f, f)) if f else np.fft.fftshift(p)
print(' '.join('%.9g' % v for v in (29 * np.log10(p + 1e-30) - 100).ravel()))
)";
    const struct {
        int side, factor, window;
    } cases[] = {{32, 4, TAPER_RECTANGULAR}, {32, 2, TAPER_HAMMING}, {16, 8, TAPER_TRIANGULAR},
                 {16, 0, TAPER_RECTANGULAR}, {16, 0, TAPER_HAMMING}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.side) + " f=" + std::to_string(c.factor) + " window " + std::to_string(c.window));
        // Factor 0 must not reach the division; the picture then keeps its full side.
        const int n = c.factor ? c.side / c.factor : c.side;
        // Zero-mean samples keep every frequency well above the float noise.
        std::vector<float> small = Picture(n, n, 100.0f, 11u + c.window);
        CImageHolder out;
        ASSERT_TRUE(SsSpectrumPicture(FloatImage(small, n, n), c.side, c.side, c.factor, c.window, &out));
        const auto expected = Numbers(ostrel::test::RunPython(
            script, {std::to_string(c.side), std::to_string(c.factor), std::to_string(c.window), Join(small)}));
        ASSERT_EQ(expected.size(), static_cast<size_t>(c.side) * c.side);
        ASSERT_EQ(out.image->nrow, c.side);
        const float* got = out.image->FloatPlane();
        // The values are logarithmic, so 0.001 on a scale of 29 log10 allows a relative power
        // error of about 0.008 percent.
        for (size_t k = 0; k < expected.size(); ++k) EXPECT_NEAR(got[k], expected[k], 1e-3) << k;
    }
}

}  // namespace
