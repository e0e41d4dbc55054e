// The predictor and the closed prediction loop against numpy: numpy builds
// the biased 5 x 5 autocorrelation of the mean-free picture and solves the
// normal equations with numpy.linalg.solve; a short numpy DPCM loop reads
// the same quantizer file with its own parser and must rebuild our decoded
// picture. Pictures: a sample photograph and a synthetic AR field.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/Dib.h"
#include "imaging/ImageHolder.h"
#include "modules/still/dpcm/DpcmCoder.h"
#include "modules/still/sbc/SbcPrediction.h"
#include "modules/still/sbc/SbcStatistics.h"
#include "platform/TextFormat.h"
#include "tests/support/TestSupport.h"
#include "toolkit/NumericArrays.h"
#include "toolkit/Quant.h"

namespace {

using ostrel::test::RunPython;
using ostrel::test::TempDir;

// The samples are stored row by row, rows * cols of them, with the mean still included.
struct Picture {
    int rows = 0, cols = 0;
    std::vector<float> samples;
};

Picture SamplePhotograph() {
    CDib dib;
    EXPECT_GT(dib.LoadDibFile(ostrel::test::SourceDir() + "/data/samples/rose.bmp", true), 0);
    CImageHolder holder;
    holder.DibToLumImage(&dib);
    Picture p;
    p.rows = holder.image->nrow;
    p.cols = holder.image->ncol;
    const float* plane = holder.image->FloatPlane();
    // The samples are copied out because the holder that provides the plane is local to this
    // function.
    p.samples.assign(plane, plane + static_cast<size_t>(p.rows) * p.cols);
    return p;
}

// x(i,j) = 0.55 W + 0.6 N - 0.3 NW + 0.1 NE + noise, around 128.
Picture ArField() {
    Picture p;
    p.rows = 48;
    p.cols = 56;
    std::vector<double> x(static_cast<size_t>(p.rows) * p.cols, 0.0);
    // A fixed start value and 32-bit wraparound give the same field on every run and platform. The
    // top 24 bits divided by 2^24 lie in [0, 1), so the noise lies in [-20, 20).
    uint32_t state = 12345;
    const auto noise = [&state] {
        state = state * 1664525u + 1013904223u;
        return (static_cast<double>(state >> 8) / 16777216.0 - 0.5) * 40.0;
    };
    // Neighbours outside the picture count as 0. The row below needs no check, as the recursion
    // reads only the current row and the one above.
    const auto at = [&](int i, int j) { return i < 0 || j < 0 || j >= p.cols ? 0.0 : x[i * p.cols + j]; };
    // Raster order is required: the left neighbour and the three above must be final before a
    // sample is computed.
    for (int i = 0; i < p.rows; ++i)
        for (int j = 0; j < p.cols; ++j)
            x[i * p.cols + j] =
                0.55 * at(i, j - 1) + 0.6 * at(i - 1, j) - 0.3 * at(i - 1, j - 1) + 0.1 * at(i - 1, j + 1) + noise();
    // The values are neither rounded nor clipped to 0..255, so the comparison also covers samples
    // no 8-bit picture could hold.
    for (double v : x) p.samples.push_back(static_cast<float>(128.0 + v));
    return p;
}

// Writes raw float32 values in memory order with no header, the form numpy.fromfile reads back;
// the shape has to be passed separately.
void WriteFloats(const std::string& path, const std::vector<float>& v) {
    std::vector<uint8_t> bytes(v.size() * sizeof(float));
    std::memcpy(bytes.data(), v.data(), bytes.size());
    ostrel::test::WriteBytes(path, bytes);
}

// Reading stops at the first word that is not a number, so callers must check how many values came
// back.
std::vector<double> ReadNumbers(const std::string& text) {
    std::istringstream in(text);
    std::vector<double> out;
    double v;
    while (in >> v) out.push_back(v);
    return out;
}

// Prints, per model 1..4, a_NW a_N a_NE a_W and the error variance.
const char* kSolveScript = R"(
import sys, numpy as np
rows, cols = int(sys.argv[2]), int(sys.argv[3])
x = np.fromfile(sys.argv[1], dtype=np.float32).astype(np.float64).reshape(rows, cols)
d = x - x.mean()
def r(k, l):
    s = 0.0
    for i in range(rows):
        if 0 <= i + k < rows:
            a = d[i, max(0, -l):min(cols, cols - l)]
            b = d[i + k, max(0, l):min(cols, cols + l)]
            s += float(np.dot(a, b))
    return s / x.size
offsets = [(0, -1), (-1, 0), (-1, -1), (-1, 1)]  # W N NW NE
for m in range(1, 5):
    A = np.array([[r(p[0] - q[0], p[1] - q[1]) for q in offsets[:m]] for p in offsets[:m]])
    b = np.array([r(*p) for p in offsets[:m]])
    a = np.linalg.solve(A, b)
    coef = {'NW': 0.0, 'N': 0.0, 'NE': 0.0, 'W': 0.0}
    for name, value in zip(['W', 'N', 'NW', 'NE'], a):
        coef[name] = value
    print(coef['NW'], coef['N'], coef['NE'], coef['W'], r(0, 0) - float(np.dot(a, b)))
)";

// Closed-loop DPCM in float32 with the given predictor, the quantizer file
// scaled by sqrt(errVar); writes the decoded picture, prints the rate.
const char* kLoopScript = R"(
import sys, re, numpy as np
f32 = np.float32
src, sqt, out = sys.argv[1], sys.argv[4], sys.argv[6]
rows, cols, bits = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[5])
nw, n, ne, w, errvar, mean = (f32(float(v)) for v in sys.argv[7:13])
words, skipping = [], False
for word in open(sqt).read().split():
    if skipping:
        skipping = '*/' not in word
    elif '/*' in word:
        skipping = True
    else:
        words.append(word)
count = int(words[3])
levels = [(f32(float(words[4 + 4 * i])), f32(float(words[5 + 4 * i]))) for i in range(count)]
sigma = f32(np.sqrt(f32(max(errvar, f32(0)))))
y = [lv[0] * sigma for lv in levels]
t = [lv[1] * sigma for lv in levels]
def level(e):
    for i in range(count - 1, 0, -1):
        if e > t[i]:
            return i
    return 0
x = np.fromfile(src, dtype=np.float32).reshape(rows, cols)
dec = np.zeros((rows, cols), dtype=np.float32)
bitsum = 0
for i in range(rows):
    for j in range(cols):
        left = dec[i, j - 1] if j > 0 else f32(0)
        if i == 0:
            p = w * left
        else:
            p = nw * (dec[i - 1, j - 1] if j > 0 else f32(0))
            p = p + n * dec[i - 1, j]
            p = p + ne * (dec[i - 1, j + 1] if j + 1 < cols else f32(0))
            p = p + w * left
        e = (x[i, j] - mean) - p
        dec[i, j] = p + y[level(e)]
        bitsum += bits
(dec + mean).astype(np.float32).tofile(out)
print(bitsum / (rows * cols))
)";

class DpcmOracle : public ::testing::TestWithParam<const char*> {
protected:
    Picture Load() const { return std::string(GetParam()) == "photograph" ? SamplePhotograph() : ArField(); }
};

TEST_P(DpcmOracle, PredictorAgreesWithNumpy) {
    const Picture p = Load();
    ASSERT_FALSE(p.samples.empty());
    TempDir dir;
    WriteFloats(dir.File("x.f32"), p.samples);
    const auto result = RunPython(kSolveScript, {dir.File("x.f32"), std::to_string(p.rows), std::to_string(p.cols)});
    ASSERT_EQ(result.status, 0) << result.output;
    const std::vector<double> expected = ReadNumbers(result.output);
    // Four models print five numbers each; a shorter list would make the indexing below run past
    // the end.
    ASSERT_EQ(expected.size(), 20u) << result.output;

    // Both indices run from -2 to 2, so r[0][0] in the middle is the variance. The matrix must be
    // freed with the same bounds.
    float** r = matrix(-2, 2, -2, 2);
    SbcCorr2d(r, 5, p.samples.data(), 2, p.rows, p.cols, 0, p.cols);
    for (int model = 1; model <= 4; ++model) {
        // Starting from zero matches the script, which prints 0 for the neighbours a model does
        // not use.
        float coef[4] = {0, 0, 0, 0};
        float errVar = 0;
        YuleWalker2d(&errVar, coef, r, 5, model);
        // Each model takes five numbers, so model 3 starts at index 10 and its error variance is
        // at 14.
        const double* e = &expected[(model - 1) * 5];
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(coef[c], e[c], 1e-4) << "model " << model << " coefficient " << c;
        // The variance grows with the square of the sample values, so its tolerance is a fraction
        // of r[0][0]; the coefficients have no unit and use a fixed one.
        EXPECT_NEAR(errVar, e[4], 1e-4 * r[0][0]) << "model " << model;
    }
    free_matrix(r, -2, 2, -2, 2);
}

TEST_P(DpcmOracle, ClosedLoopAgreesWithNumpy) {
    const Picture p = Load();
    ASSERT_FALSE(p.samples.empty());
    TempDir dir;
    WriteFloats(dir.File("x.f32"), p.samples);
    const std::string tables = ostrel::test::SourceDir() + "/data/tables/";
    // Each model appears once, and the counts 3 and 31 check that a quantizer without a full 2^b
    // levels still costs b bits per sample.
    const struct {
        int model, bits, levels;
    } cases[] = {{1, 2, 3}, {3, 2, 4}, {4, 3, 8}, {2, 5, 31}};
    for (const auto& c : cases) {
        SCOPED_TRACE("model " + std::to_string(c.model) + " levels " + std::to_string(c.levels));
        std::vector<float> reference = p.samples;
        LumImage ref;
        ref.plane[0] = reference.data();
        ref.nrow = p.rows;
        ref.ncol = p.cols;
        std::vector<float> decoded(reference.size());
        // The copy takes over the size and then gets a plane of its own, so decoding does not
        // overwrite the reference.
        LumImage coded = ref;
        coded.plane[0] = decoded.data();
        Subb* subb = nullptr;
        ASSERT_EQ(AllocSubb(&subb, p.rows, p.cols, FLOAT, 1), 0);
        DpcmFigures f;
        // The result is kept and asserted only after FreeSubb, because a failed ASSERT leaves the
        // function at once and would leak the subband.
        const bool done = DpcmCode(DpcmSettings{c.model, c.bits, c.levels, 0.0f}, ref, tables, &coded, subb, &f);
        FreeSubb(subb);
        ASSERT_TRUE(done);

        // Nine significant digits are enough to bring a float back unchanged, so the script works
        // with the coder's exact values.
        const auto number = [](float v) { return ostrel::platform::FormatText("%.9g", v); };
        // The coefficients, error variance and mean come from the coder's own figures, in the
        // order NW, N, NE, W. The script therefore checks the loop and the quantizer alone; the
        // predictor has its own test above.
        const auto result = RunPython(
            kLoopScript, {dir.File("x.f32"), std::to_string(p.rows), std::to_string(p.cols),
                          QuantFileName(tables, "mlqpw", "gg100", c.levels), std::to_string(c.bits),
                          dir.File("out.f32"), number(f.coef[0]), number(f.coef[1]), number(f.coef[2]),
                          number(f.coef[3]), number(f.errorVariance), number(f.mean)});
        ASSERT_EQ(result.status, 0) << result.output;
        // The script averages a whole number of bits per sample, so the rate can be compared
        // exactly.
        EXPECT_EQ(ReadNumbers(result.output), std::vector<double>{static_cast<double>(c.bits)});
        EXPECT_EQ(f.rate, static_cast<float>(c.bits));
        const std::vector<uint8_t> bytes = ostrel::test::ReadBytes(dir.File("out.f32"));
        ASSERT_EQ(bytes.size(), decoded.size() * sizeof(float));
        std::vector<float> expected(decoded.size());
        std::memcpy(expected.data(), bytes.data(), bytes.size());
        // The loop feeds decoded samples back, so one different quantizer choice can spread to
        // many later samples. Each deviation above 1e-3 is counted, but only the first five are
        // printed.
        int off = 0;
        for (size_t k = 0; k < decoded.size(); ++k)
            if (std::fabs(decoded[k] - expected[k]) > 1e-3 && ++off <= 5)
                ADD_FAILURE() << "sample " << k << ": " << decoded[k] << " vs numpy " << expected[k];
        EXPECT_EQ(off, 0);
    }
}

// Both tests run on each picture, four in all. Load treats a name other than "photograph" as the
// synthetic field.
INSTANTIATE_TEST_SUITE_P(Pictures, DpcmOracle, ::testing::Values("photograph", "ar_field"));

}  // namespace
