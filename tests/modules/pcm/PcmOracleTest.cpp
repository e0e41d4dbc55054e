// The PCM chain against numpy: an independent transcription of the
// quantizer, the 15-bit generator and the dither in float32, and the
// figures (MSE, SNR, PSNR) computed by numpy.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "modules/still/pcm/PcmCoder.h"
#include "platform/CRuntime.h"
#include "platform/TextFormat.h"
#include "tests/modules/pcm/PcmTestPictures.h"
#include "tests/support/TestSupport.h"

namespace {

// One set of samples goes through PcmCode and through this script, and the two outputs must agree.
// The test fixes the clock and hands the script the same number as its seed, so both draw the same
// dither. The script prints the three figures on its first line and the decoded samples on its
// second, and the test reads them back in that order. Ceiling minus one puts a sample on a
// threshold into the lower cell, and the clip catches 0 and dithered samples out of range.
const char* kScript = R"(
import sys, numpy as np
bits, step_s, subtract, seed = int(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
x = np.array([float(v) for v in sys.argv[5].split(',') if v], dtype=np.float32)
L = 2 ** bits; D = 256 // L
coded = x.copy()
if step_s != 0:
    state = seed; u = []
    for _ in range(x.size):
        state = (state * 214013 + 2531011) % 2**32
        u.append(np.float32((state >> 16) & 0x7FFF) * np.float32(1.0 / 32767))
    u = np.array(u, dtype=np.float32)
    d = ((u.astype(np.float64) - 0.5) * np.float64(np.float32(step_s)) * D).astype(np.float32)
    coded = (x + d).astype(np.float32)
cell = np.clip(np.ceil(coded.astype(np.float64) / D) - 1, 0, L - 1)
coded = (cell * D + D // 2).astype(np.float32)
if step_s != 0 and subtract:
    coded = np.clip(coded - d, 0, 255).astype(np.float32)
ref = x.astype(np.float64); dec = coded.astype(np.float64)
mse = np.mean((ref - dec) ** 2)
print('%.9g %.9g %.9g' % (mse, 10 * np.log10(ref.var() / mse), 10 * np.log10(255.0 ** 2 / mse)))
print(' '.join('%.9g' % v for v in coded))
)";

TEST(PcmOracle, AgreesWithNumpy) {
    const int rows = 12, cols = 10;
    std::vector<float> picture(rows * cols);
    for (size_t k = 0; k < picture.size(); ++k)
        picture[k] = static_cast<float>((k * 97 + (k / cols) * 31 + (k * k) % 17) % 256);
    std::ostringstream values;
    // Whole numbers survive the trip through text exactly. The script skips the empty piece after
    // the last comma.
    for (float v : picture) values << v << ",";

    const struct {
        int bits;
        float step;
        int subtract;
    } cases[] = {{3, 0.0f, 0}, {1, 0.0f, 0}, {2, 1.5f, 1}, {4, 2.0f, 0}, {5, 0.75f, 1}};
    const int seed = 4242;
    ostrel::crt::SetTimeForTesting(seed);
    for (const auto& c : cases) {
        const std::string step = ostrel::platform::FormatText("%f", c.step);
        SCOPED_TRACE(std::to_string(c.bits) + " bits, dither " + step);
        std::vector<float> out(picture.size());
        LumImage ref = ostrel::test::FloatImage(picture, rows, cols), coded = ostrel::test::FloatImage(out, rows, cols);
        PcmFigures figures;
        ASSERT_TRUE(PcmCode(PcmSettings{c.bits, c.step, 0.0f, c.subtract}, ref, &coded, &figures));

        const auto result = ostrel::test::RunPython(
            kScript, {std::to_string(c.bits), step, std::to_string(c.subtract),
                      std::to_string(seed), values.str()});
        ASSERT_EQ(result.status, 0) << result.output;
        std::istringstream in(result.output);
        double mse, snr, psnr;
        in >> mse >> snr >> psnr;
        // The mean square error is compared relative to its size, the two decibel figures by
        // absolute difference.
        EXPECT_NEAR(figures.mse, mse, 1e-4 * mse);
        EXPECT_NEAR(figures.snr, snr, 1e-4);
        EXPECT_NEAR(figures.psnr, psnr, 1e-4);
        for (size_t k = 0; k < out.size(); ++k) {
            double v = 0;
            ASSERT_TRUE(in >> v);
            // Samples must match exactly: nine significant digits are enough to restore a 32-bit
            // float from text.
            ASSERT_EQ(out[k], static_cast<float>(v)) << k;
        }
    }
    ostrel::crt::SetTimeForTesting(std::nullopt);
}

}  // namespace
