// The autocorrelation matrix and the moments against numpy on a region of
// a byte picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <vector>

#include "modules/still/sbc/SbcStatistics.h"
#include "tests/support/TestSupport.h"
#include "toolkit/NumericArrays.h"

namespace {

// The script prints the mean, the variance and then 25 lags with k outermost, 27 numbers in all.
// Lag (k, l) thus sits at 2 + (k + 2) * 5 + (l + 2): (-2, -2) at 2, (0, 0) at 14, (2, 2) at 26.
TEST(SbcStatisticsOracle, AgreesWithNumpy) {
    // A 7 x 9 region at row 2, column 3 of a 12 x 15 byte picture.
    const int rows = 12, cols = 15, nrow = 7, ncol = 9, offset = 2 * cols + 3;
    std::vector<uint8_t> picture(rows * cols);
    for (size_t k = 0; k < picture.size(); ++k) picture[k] = static_cast<uint8_t>((k * 73 + (k / cols) * 29) % 251);
    std::ostringstream values;
    for (uint8_t v : picture) values << int(v) << ",";

    // Pairs whose partner falls outside the region are dropped, but the divisor stays the full 63
    // samples. The empty piece after the last comma of the sample list is skipped.
    const std::string script = R"(
import sys, numpy as np
rows, cols, r0, c0, nrow, ncol = (int(v) for v in sys.argv[1:7])
p = np.array([float(v) for v in sys.argv[7].split(',') if v]).reshape(rows, cols)
x = p[r0:r0 + nrow, c0:c0 + ncol]
m = np.float32(x.mean())
d = x - float(m)
out = [x.mean(), x.var()]
for k in range(-2, 3):
    for l in range(-2, 3):
        s = 0.0
        for i in range(nrow):
            for j in range(ncol):
                if 0 <= i + k < nrow and 0 <= j + l < ncol:
                    s += d[i, j] * d[i + k, j + l]
        out.append(s / x.size)
print(' '.join('%.9g' % v for v in out))
)";
    // The arguments are read by position, and the literals 2 and 3 must agree with the row and
    // column used in offset.
    const auto result = ostrel::test::RunPython(
        script, {std::to_string(rows), std::to_string(cols), "2", "3", std::to_string(nrow), std::to_string(ncol),
                 values.str()});
    ASSERT_EQ(result.status, 0) << result.output;
    const std::vector<double> expected = ostrel::test::ParseNumbers(result.output);
    ASSERT_EQ(expected.size(), 27u);

    float mean = 0, variance = 0;
    SbcMeanVari(&mean, &variance, picture.data(), 0, nrow, ncol, offset, cols);
    EXPECT_NEAR(mean, expected[0], 1e-4);
    EXPECT_NEAR(variance, expected[1], 1e-2);

    // Indexed from -2 to 2 both ways, so lags serve directly as subscripts; the same bounds must
    // be given when freeing.
    float** r = matrix(-2, 2, -2, 2);
    SbcCorr2d(r, 5, picture.data(), 0, nrow, ncol, offset, cols);
    for (int k = -2; k <= 2; ++k)
        for (int l = -2; l <= 2; ++l)
            EXPECT_NEAR(r[k][l], expected[2 + (k + 2) * 5 + (l + 2)], 1e-2) << k << " " << l;
    free_matrix(r, -2, 2, -2, 2);
}

}  // namespace
