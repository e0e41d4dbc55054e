// The noisy bytes against closed forms, measured by numpy on the saved
// result: a flat picture of 128 plus noise u, truncated, is floor(128 + u).
// Uniform noise in [-10, 10) gives the 20 bytes 118..137 equally often:
// mean 127.5, variance (20^2 - 1) / 12. Gaussian noise of deviation 5 gives
// mean 127.5 and variance 25 + 1/12 (Sheppard's correction). Each figure
// must lie within 5 standard errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "imaging/Dib.h"
#include "modules/analysis/noise/NoiseApply.h"
#include "platform/MessageRecorder.h"
#include "tests/modules/matrix/GreyBmpFixtures.h"
#include "tests/modules/noise/NoiseTestPictures.h"
#include "tests/support/TestSupport.h"

using namespace ostrel::test;

namespace {

// The flat-picture test saves each noised bitmap to a temporary file, lets this script reduce it
// to seven numbers, and compares them with the closed forms. The palette test needs no script: it
// reads the pixels in process and bounds how far each may move. The script stops with a failing
// status if the three colour channels differ, then works on one channel. It takes the standard
// errors from the sample itself, sqrt(var / n) for the mean and sqrt((m4 - var^2) / n) for the
// variance.
const char* kStatistics = R"(
import sys, numpy as np
from PIL import Image
im = Image.open(sys.argv[1])
a = np.asarray(im.convert('RGB'), dtype=np.float64)
assert (a[:, :, 0] == a[:, :, 1]).all() and (a[:, :, 1] == a[:, :, 2]).all()
x = a[:, :, 0].ravel()
n = x.size
mean, var = x.mean(), x.var()
m4 = ((x - mean) ** 4).mean()
print(n, mean, var, np.sqrt(var / n), np.sqrt((m4 - var ** 2) / n), x.min(), x.max())
)";

struct Stats {
    double n, mean, variance, meanError, varianceError, min, max;
};

Stats Measure(const CDib& result, const TempDir& dir) {
    const std::string path = dir.File("noised.bmp");
    EXPECT_TRUE(result.SaveDibFile(path));
    // The checks here are EXPECT, not ASSERT, because ASSERT can only be used in a function
    // returning void. After a failed script the zeroed Stats goes back to the caller, whose pixel
    // count check then fails too.
    const CommandResult r = RunPython(kStatistics, {path});
    EXPECT_EQ(r.status, 0) << r.output;
    const std::vector<double> v = ParseNumbers(r.output);
    if (v.size() != 7) {
        ADD_FAILURE() << r.output;
        return {};
    }
    // This order must match both the script's print call and the fields of Stats.
    return {v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
}

}  // namespace

TEST(NoiseOracle, FlatPictureStatisticsMatchTheClosedForms) {
    OSTREL_NEEDS_TOOL(ToolAvailable(kDebianPython), kDebianPython);
    TempDir dir;
    CDib start;
    // 262144 pixels keep the tolerance tight: for uniform noise the mean's standard error is
    // sqrt(33.25 / 262144), about 0.011, so the mean must lie within about 0.056 of 127.5.
    GreyPicture(start, 512, 512, [](int, int) { return 128; });
    ostrel::platform::MessageRecorder recorder;

    struct Case { bool gaussian; double variance; double minLow, maxHigh; };
    // Uniform values 128 + u lie in [118, 138), so truncation gives bytes 118 to 137 and the range
    // check is strict. The Gaussian has no such bounds, so its limits are just the byte range; 0
    // and 255 lie over 25 deviations from 128, too far for clipping to disturb the moments.
    for (const Case c : {Case{false, (20.0 * 20.0 - 1.0) / 12.0, 118, 137}, Case{true, 25.0 + 1.0 / 12.0, 0, 255}}) {
        SCOPED_TRACE(c.gaussian ? "Gaussian" : "uniform");
        CDib result;
        const NoiseRun run = c.gaussian ? AddGaussianNoise(start, 0.0f, 5.0f, &result)
                                        : AddUniformNoise(start, -10.0f, 10.0f, &result);
        ASSERT_TRUE(run.Done());
        const Stats s = Measure(result, dir);
        std::printf("%s: mean %.5f (+-%.5f), variance %.5f (+-%.5f), closed form %.5f\n",
                    c.gaussian ? "Gaussian" : "uniform", s.mean, s.meanError, s.variance, s.varianceError, c.variance);
        EXPECT_EQ(s.n, 512.0 * 512.0);
        EXPECT_NEAR(s.mean, 127.5, 5 * s.meanError);
        EXPECT_NEAR(s.variance, c.variance, 5 * s.varianceError);
        EXPECT_GE(s.min, c.minLow);
        EXPECT_LE(s.max, c.maxHigh);
    }
    EXPECT_TRUE(recorder.Empty());
}

TEST(NoiseOracle, PalettePicturesFromImageMagickTakeNoise) {
    OSTREL_NEEDS_TOOL(ToolAvailable(kImageMagickConvert), kImageMagickConvert);
    TempDir dir;
    for (const GreyBmpFixture& f : GreyBmpFixtures(dir)) {
        SCOPED_TRACE(f.file);
        const std::string path = WriteGreyBmp(f, dir);
        ASSERT_FALSE(path.empty());
        CDib start, result;
        ASSERT_GT(start.LoadDibFile(path, true), 0);
        ASSERT_EQ(start.GetBitCount(), f.bits);
        // A new recorder for each fixture makes the count below that of one run, not a running
        // total.
        ostrel::platform::MessageRecorder recorder;
        ASSERT_TRUE(NoiseApply(NoiseSettings{}, start, &result).Done());
        EXPECT_EQ(recorder.Count(), 1u) << "the padded-row box";
        // The result is 24-bit whatever the fixture's own depth, so pixels are compared by colour
        // and not by palette index.
        EXPECT_EQ(result.GetBitCount(), 24);
        EXPECT_EQ(result.GetWidth(), f.width);
        EXPECT_EQ(result.GetHeight(), f.height);
        for (int r = 0; r < f.height; ++r)
            for (int c = 0; c < f.width; ++c) {
                const int before = start.GetPixelColor(r, c).blue, after = result.GetPixelColor(r, c).blue;
                EXPECT_LE(std::abs(after - before), 2) << r << "," << c;
            }
    }
}
