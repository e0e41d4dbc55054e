// The FFT against numpy's: ImgFFT computes sum x * exp(+2 pi i ...), which is
// numpy's ifft2 times the sample count.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "imaging/LumImage.h"
#include "tests/support/TestSupport.h"
#include "toolkit/Spectrum.h"
#include "toolkit/Tapering.h"

namespace {

// numpy's values for a rows x cols picture of the given samples, after the
// same windows MakeTapering makes (Hamming: 0.54 - 0.46 cos).
std::vector<double> NumpySpectrum(const std::vector<float>& samples, int rows, int cols, int window) {
    std::ostringstream values;
    for (float v : samples) values << v << ",";
    const std::string script = R"(
import sys, numpy as np
rows, cols, window = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
x = np.array([float(v) for v in sys.argv[4].split(',') if v]).reshape(rows, cols)
def taper(n):
    if window == 0 or n == 1: return np.ones(n)
    a = 2 * np.pi * np.arange(n) / (n - 1)
    return 0.54 - 0.46 * np.cos(a)
wr, wc = taper(cols), taper(rows)
g = 1.0 if rows == cols else np.sqrt(cols / np.sum(wr**2)) * np.sqrt(rows / np.sum(wc**2))
X = np.fft.ifft2(x * np.outer(wc, wr) * g) * rows * cols
print(' '.join('%.9g %.9g' % (v.real, v.imag) for v in X.ravel()))
)";
    auto result = ostrel::test::RunPython(
        script, {std::to_string(rows), std::to_string(cols), std::to_string(window), values.str()});
    EXPECT_EQ(result.status, 0) << result.output;
    return ostrel::test::ParseNumbers(result.output);
}

TEST(FftOracle, AgreesWithNumpy) {
    // An 8 x 4 picture, a non-square one with a window, and sizes that are
    // not powers of two.
    const struct {
        int rows, cols, window;
    } cases[] = {{8, 4, TAPER_RECTANGULAR}, {8, 4, TAPER_HAMMING}, {4, 4, TAPER_HAMMING}, {6, 5, TAPER_RECTANGULAR}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.cols) + " window " + std::to_string(c.window));
        std::vector<float> samples(c.rows * c.cols);
        for (size_t k = 0; k < samples.size(); ++k) samples[k] = static_cast<float>((k * 37 + 11) % 97);
        LumImage img;
        img.representation = FLOAT;
        img.plane[0] = samples.data();
        img.nrow = c.rows;
        img.ncol = c.cols;
        Spectrum* s = nullptr;
        ASSERT_EQ(AllocSpectrum(&s, c.rows, c.cols), 0);
        ASSERT_EQ(ImgFFT(&img, s, c.window), 0);
        const auto expected = NumpySpectrum(samples, c.rows, c.cols, c.window);
        ASSERT_EQ(expected.size(), samples.size() * 2);
        for (size_t k = 0; k < samples.size(); ++k) {
            EXPECT_NEAR(s->re[k], expected[2 * k], 2e-3) << k;
            EXPECT_NEAR(s->im[k], expected[2 * k + 1], 2e-3) << k;
        }
        FreeVF(s);
    }
}

}  // namespace
