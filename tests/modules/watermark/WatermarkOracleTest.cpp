// The wavelet level against PyWavelets and the DCT block transform against
// SciPy, on the same data (Debian's python3-pywt and python3-scipy).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "modules/analysis/watermark/DctWatermark.h"
#include "modules/analysis/watermark/WaveletFilters.h"
#include "modules/analysis/watermark/WaveletWatermark.h"
#include "tests/support/TestSupport.h"

namespace {

using ostrel::test::ReadBytes;
using ostrel::test::RunPython;
using ostrel::test::TempDir;
using ostrel::test::ToolAvailable;
using ostrel::test::WriteBytes;

std::vector<double> RunScript(const char* script, const std::vector<double>& input, const std::string& size) {
    TempDir folder;
    std::vector<uint8_t> bytes(input.size() * sizeof(double));
    std::memcpy(bytes.data(), input.data(), bytes.size());
    WriteBytes(folder.File("in.f64"), bytes);
    const auto run = RunPython(script, {folder.File("in.f64"), folder.File("out.f64"), size});
    EXPECT_EQ(run.status, 0) << run.output;
    bytes = ReadBytes(folder.File("out.f64"));
    std::vector<double> out(bytes.size() / sizeof(double));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(double));
    return out;
}

bool PythonHas(const char* module) {
    return ToolAvailable(ostrel::test::kDebianPython) &&
           RunPython(std::string("import ") + module).status == 0;
}

// The relation: our level filters the picture extended periodically, its
// band grid starting 11 samples in (b[i] = sum p[k] x[2i + 11 - k]);
// PyWavelets' periodization computes sum dec_lo[k] x[2n + 6 - k]. So our
// bands are PyWavelets' bands of the picture rolled 5 samples up and left,
// halved (our rescaled analysis taps are db6's divided by sqrt 2, once per
// direction). pywt's cA, cH, cV, cD are our approximation, detail X (high
// pass down the columns), detail Y and detail XY.
const char* const kWaveletScript = R"(
import sys
import numpy as np
import pywt
infile, outfile, size = sys.argv[1], sys.argv[2], sys.argv[3]
width, height = map(int, size.split('x'))
picture = np.fromfile(infile, dtype='<f8').reshape(height, width)
w = pywt.Wavelet('db6')
cA, (cH, cV, cD) = pywt.dwt2(np.roll(picture, (-5, -5), axis=(0, 1)), w, mode='periodization')
out = [np.array(w.dec_lo), np.array(w.dec_hi), np.array(w.rec_lo), np.array(w.rec_hi), cA / 2, cH / 2, cV / 2, cD / 2]
np.concatenate([np.asarray(a, dtype='<f8').ravel() for a in out]).tofile(outfile)
)";

TEST(WatermarkOracle, WaveletLevelAndTapsMatchPyWaveletsDb6) {
    OSTREL_NEEDS_TOOL(PythonHas("pywt"), "python3-pywt");
    const WaveletFilters& stored = StoredWaveletFilters();
    CWaveletWatermark technique(0.0f);  // rescales the program's taps
    std::mt19937 random(17);
    for (auto [width, height] : {std::pair{64, 48}, std::pair{40, 56}}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        FloatMatrix picture(width, height);
        std::vector<double> input;
        for (size_t i = 0; i < picture.Size(); ++i) {
            picture.Data()[i] = static_cast<float>(random() % 256);
            input.push_back(picture.Data()[i]);
        }
        const std::vector<double> out =
            RunScript(kWaveletScript, input, std::to_string(width) + "x" + std::to_string(height));
        const size_t bandSize = static_cast<size_t>(width / 2) * (height / 2);
        ASSERT_EQ(out.size(), 48 + 4 * bandSize);
        // The stored taps are db6's rounded to five significant digits: within
        // half a unit of the fifth digit (and the float's own rounding).
        const auto fifthDigit = [](double v) { return 0.5 * std::pow(10.0, std::floor(std::log10(std::abs(v))) - 4); };
        const std::array<const WaveletTapArray*, 4> taps = {&stored.analysisLow, &stored.analysisHigh,
                                                            &stored.synthesisLow, &stored.synthesisHigh};
        for (int f = 0; f < 4; ++f)
            for (int k = 0; k < 12; ++k) {
                const double db6 = out[12 * f + k];
                EXPECT_NEAR((*taps[f])[k], db6, fifthDigit(db6) + 1e-8) << "filter " << f << " tap " << k;
            }
        const auto bands = technique.ForwardLevel(picture);
        ASSERT_NE(bands, nullptr);
        const FloatMatrix* ours[4] = {&bands->approx, &bands->detailX, &bands->detailY, &bands->detailXY};
        for (int b = 0; b < 4; ++b)
            for (size_t i = 0; i < bandSize; ++i)
                ASSERT_NEAR(ours[b]->Data()[i], out[48 + b * bandSize + i], 0.0031) << "band " << b << " at " << i;
    }
}

// SciPy's orthonormal 2-D DCT-II of each 8 x 8 block; our five-digit table
// stays within a few hundredths of it.
const char* const kDctScript = R"(
import sys
import numpy as np
from scipy.fft import dctn
infile, outfile, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
blocks = np.fromfile(infile, dtype='<f8').reshape(count, 8, 8)
np.stack([dctn(b, norm='ortho') for b in blocks]).astype('<f8').tofile(outfile)
)";

TEST(WatermarkOracle, DctBlockTransformMatchesSciPy) {
    OSTREL_NEEDS_TOOL(PythonHas("scipy.fft"), "python3-scipy");
    std::mt19937 random(3);
    const int count = 16;
    std::vector<DctBlockPixels> blocks(count);
    std::vector<double> input;
    for (auto& block : blocks)
        for (auto& pixel : block) {
            pixel = static_cast<unsigned char>(random() % 256);
            input.push_back(pixel);
        }
    const std::vector<double> out = RunScript(kDctScript, input, std::to_string(count));
    ASSERT_EQ(out.size(), 64u * count);
    for (int b = 0; b < count; ++b) {
        const DctCoefficients ours = CDctWatermark::ForwardTransform(blocks[b]);
        for (int k = 0; k < 64; ++k) ASSERT_NEAR(ours[k], out[64 * b + k], 0.02) << "block " << b << " coefficient " << k;
    }
}

}  // namespace
