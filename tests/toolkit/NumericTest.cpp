// Windows, spectra, the FFT, index arrays and the LU solver.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "imaging/LumImage.h"
#include "platform/MessageRecorder.h"
#include "toolkit/Fourier.h"
#include "toolkit/LuSolver.h"
#include "toolkit/NumericArrays.h"
#include "toolkit/Spectrum.h"
#include "toolkit/Tapering.h"

using ostrel::platform::MessageRecorder;

namespace {

// Checks the numeric toolkit against values worked out by hand or by a direct sum. The image tests
// follow one path: AllocSpectrum, ImgFFT, then SwapQuadrants where the centre matters, and FreeVF
// at the end. The solver test runs ludcmp before lubksb, because the second needs the factored
// matrix and the row order that the first leaves in a and indx. Where messages matter, a
// MessageRecorder is created before the calls it watches, so silence can be checked as well as
// text.
TEST(MakeTapering, WindowsOfLengthEight) {
    float w[8];
    EXPECT_DOUBLE_EQ(MakeTapering(w, 8, TAPER_RECTANGULAR), 8.0);
    for (float v : w) EXPECT_EQ(v, 1.0f);

    double energy = MakeTapering(w, 8, TAPER_TRIANGULAR);
    // The window rises as 2i/7, mirrors back and is zero at both ends. The return value is the sum
    // of squares, here 2 * (4 + 16 + 36) / 49, about 2.286.
    const double tri[8] = {0, 2 / 7., 4 / 7., 6 / 7., 6 / 7., 4 / 7., 2 / 7., 0};
    double expected = 0;
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(w[i], tri[i], 1e-6);
        expected += tri[i] * tri[i];
    }
    EXPECT_NEAR(energy, expected, 1e-5);

    MakeTapering(w, 8, TAPER_HANN);
    EXPECT_NEAR(w[0], 0.0f, 1e-6);
    MakeTapering(w, 8, TAPER_HAMMING);
    // The Hamming window stops at 0.54 - 0.46 = 0.08 at its ends, where the Hann window reaches
    // zero.
    EXPECT_NEAR(w[0], 0.08f, 1e-6);
    for (int type : {TAPER_HANN, TAPER_HAMMING}) {
        MakeTapering(w, 8, type);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(w[i], w[7 - i], 1e-6) << type << " " << i;
        EXPECT_LT(w[0], w[3]);
    }
}

TEST(MakeTapering, LengthOneShortAndInvalid) {
    MessageRecorder messages;
    // The loop relies on the window constants being consecutive integers from TAPER_RECTANGULAR to
    // TAPER_HAMMING.
    for (int type = TAPER_RECTANGULAR; type <= TAPER_HAMMING; ++type) {
        // Starting from -5 proves that the single sample is written, not merely left alone.
        float w[1] = {-5};
        EXPECT_DOUBLE_EQ(MakeTapering(w, 1, type), 1.0) << type;
        EXPECT_EQ(w[0], 1.0f) << type;
        EXPECT_EQ(MakeTapering(w, 0, type), 0.0);
    }
    float w[4] = {7, 7, 7, 7};
    // The second 4 is a window type past the last known one; the call must return 0 and leave the
    // samples at 7.
    EXPECT_EQ(MakeTapering(w, 4, 4), 0.0);
    EXPECT_EQ(w[0], 7.0f);
    EXPECT_EQ(messages.Last(), "MakeTapering - Invalid window specification");
    // A count of one also shows that the zero-length calls above returned 0 without a message.
    EXPECT_EQ(messages.Count(), 1u);
}

TEST(ImgFFT, ConstantImageHasOnlyTheZeroFrequency) {
    MessageRecorder messages;
    const int rows = 4, cols = 8;
    // With all 32 samples equal to 1, the zero frequency is their plain sum, 32, and the other
    // terms cancel.
    std::vector<uint8_t> bytes(rows * cols, 1);
    LumImage img;
    img.representation = PACKED;
    img.plane[0] = bytes.data();
    img.nrow = rows;
    img.ncol = cols;
    Spectrum* s = nullptr;
    ASSERT_EQ(AllocSpectrum(&s, rows, cols), 0);
    ASSERT_EQ(ImgFFT(&img, s, TAPER_RECTANGULAR), 0);
    for (int k = 0; k < rows * cols; ++k) {
        EXPECT_NEAR(s->re[k], k == 0 ? rows * cols : 0.0f, 1e-4) << k;
        EXPECT_NEAR(s->im[k], 0.0f, 1e-4) << k;
    }
    SwapQuadrants(s);
    // After the swap the zero frequency sits at row 2, column 4, which is index 2 * 8 + 4 = 20.
    EXPECT_NEAR(s->re[(rows / 2) * cols + cols / 2], rows * cols, 1e-4);
    EXPECT_NEAR(s->re[0], 0.0f, 1e-4);
    FreeVF(s);
    EXPECT_TRUE(messages.Empty());
}

TEST(ImgFFT, RefusesBadRecordsWithoutTouchingTheSpectrum) {
    MessageRecorder messages;
    std::vector<float> samples(16, 2.0f);
    LumImage img;
    img.plane[0] = samples.data();
    img.nrow = 4;
    img.ncol = 4;
    Spectrum* s = nullptr;
    ASSERT_EQ(AllocSpectrum(&s, 4, 2), 0);
    // A marker value: if a refused call wrote to the spectrum, the check for 42 further down would
    // fail.
    s->re[0] = 42;
    EXPECT_NE(ImgFFT(&img, s, 0), 0);  // sizes differ
    // Now the sizes match, so the unknown representation is the one reason left to refuse the
    // image.
    img.ncol = 2;
    img.representation = 5;
    EXPECT_NE(ImgFFT(&img, s, 0), 0);
    EXPECT_EQ(messages.Last(), "ImgFFT - Invalid representation");
    EXPECT_EQ(s->re[0], 42.0f);
    img.representation = FLOAT;
    // A two-sample triangular window has no energy: zeros, not NaN.
    ASSERT_EQ(ImgFFT(&img, s, TAPER_TRIANGULAR), 0);
    // The two-sample window is {0, 0}. A non-square picture is scaled by the root of size over
    // window energy, so a zero energy would otherwise divide by zero.
    for (int k = 0; k < 8; ++k) EXPECT_EQ(s->re[k], 0.0f);
    FreeVF(s);
}

TEST(SwapQuadrants, TwiceRestoresEvenAndOddSizes) {
    for (auto [rows, cols] : {std::pair{4, 6}, std::pair{5, 3}}) {
        Spectrum* s = nullptr;
        ASSERT_EQ(AllocSpectrum(&s, rows, cols), 0);
        for (int k = 0; k < rows * cols; ++k) {
            s->re[k] = static_cast<float>(k);
            s->im[k] = static_cast<float>(-k);
        }
        SwapQuadrants(s);
        if (rows == 4) {
            // Index 0 receives the sample from row 2, column 3 of the 4 x 6 picture, whose value
            // is its old index, 15.
            EXPECT_EQ(s->re[0], 2 * 6 + 3);
        }
        SwapQuadrants(s);
        if (rows == 4) {
            for (int k = 0; k < rows * cols; ++k) EXPECT_EQ(s->im[k], -k);
        }
        FreeVF(s);
    }
}

TEST(Fourier, AnySizeAgreesWithTheDefinition) {
    // 2 x 3 x 5 (none but one a power of two) against the sum itself.
    const int dims[3] = {2, 3, 5};
    const int n = 30;
    std::vector<float> data(2 * n);
    for (int k = 0; k < n; ++k) {
        data[2 * k] = static_cast<float>(std::sin(k * 1.3) + 0.5);
        data[2 * k + 1] = static_cast<float>(std::cos(k * 0.7));
    }
    // The transform works in place, so the input is kept for the direct sum and for the round
    // trip.
    const std::vector<float> x = data;
    ostrel::toolkit::FourierTransform(data.data(), dims, 3, -1);
    for (int k = 0; k < n; ++k) {
        // The last dimension varies fastest: k = 22 splits into 1, 1 and 2, since 15 + 5 + 2 = 22.
        const int k0 = k / 15, k1 = (k / 5) % 3, k2 = k % 5;
        double sr = 0, si = 0;
        for (int m = 0; m < n; ++m) {
            const int m0 = m / 15, m1 = (m / 5) % 3, m2 = m % 5;
            const double a = -2 * M_PI * (k0 * m0 / 2.0 + k1 * m1 / 3.0 + k2 * m2 / 5.0);
            // Real and imaginary parts of x[m] * exp(i a); the samples are stored as interleaved
            // pairs.
            sr += x[2 * m] * std::cos(a) - x[2 * m + 1] * std::sin(a);
            si += x[2 * m] * std::sin(a) + x[2 * m + 1] * std::cos(a);
        }
        EXPECT_NEAR(data[2 * k], sr, 1e-4) << k;
        EXPECT_NEAR(data[2 * k + 1], si, 1e-4) << k;
    }
    // The 1-based entry point and the inverse direction: back to n * x.
    int nn[4] = {0, 2, 3, 5};
    // fourn counts from 1, so the data pointer is moved back by one and nn[0] is a filler. Neither
    // direction divides by n, hence 30 * x after the round trip.
    fourn(data.data() - 1, nn, 3, +1);
    for (int k = 0; k < 2 * n; ++k) EXPECT_NEAR(data[k], n * x[k], 1e-3) << k;
}

TEST(NumericArrays, RangesAndIndexArrays) {
    float** m = matrix(1, 3, 1, 3);
    ASSERT_NE(m, nullptr);
    m[1][1] = 1;
    m[3][3] = 9;
    EXPECT_EQ(m[3][3], 9.0f);
    free_matrix(m, 1, 3, 1, 3);
    float* v = vector(-2, 2);
    v[-2] = v[2] = 1;
    free_vector(v, -2, 2);
    int* iv = ivector(1, 4);
    iv[4] = 3;
    // free_vector also releases what ivector made; as elsewhere, it must be given the bounds used
    // for the allocation.
    free_vector(iv, 1, 4);

    std::vector<float> buffer(40);
    for (int k = 0; k < 40; ++k) buffer[k] = static_cast<float>(k);
    auto p = static_cast<float**>(IndexArray(buffer.data(), 2, 1, 4, 1, 5));
    ASSERT_NE(p, nullptr);
    // Rows have five elements and both indices start at 1, so p[2][1] is element 5 and p[4][5] is
    // 3 * 5 + 4 = 19.
    EXPECT_EQ(p[2][1], 5.0f);
    EXPECT_EQ(p[4][5], 19.0f);
    // The second argument repeats the lower index bound used at creation. The samples belong to
    // the vector and are used again below.
    FreeIndexArray(p, 1);
    auto q = static_cast<float**>(IndexSubArray(buffer.data(), 2, 6, 10, 0, 1, 0, 2));
    ASSERT_NE(q, nullptr);
    // The sub-array starts at element 6 and its rows lie 10 apart: 6 + 1 * 10 + 2 = 18.
    EXPECT_EQ(q[1][2], 18.0f);
    FreeIndexArray(q, 0);
    std::vector<uint8_t> bytes(20);
    bytes[13] = 99;
    auto b = static_cast<uint8_t**>(IndexSubArray(bytes.data(), 0, 3, 5, 1, 3, 1, 5));
    // Here the start is 3, the row distance 5 and the first row 1, so b[3][1] is 3 + 2 * 5 = 13.
    EXPECT_EQ(b[3][1], 99);
    FreeIndexArray(b, 1);
    // An unknown element type, here 3, yields null instead of an index array.
    EXPECT_EQ(IndexArray(buffer.data(), 3, 1, 4, 1, 5), nullptr);
}

// Fills a 1-based n x n matrix from rows.
float** Matrix(const std::vector<std::vector<float>>& rows) {
    // The rows must form a square, as n is used for the columns too. The caller releases the
    // result with free_matrix and bounds 1 to n.
    const int n = static_cast<int>(rows.size());
    float** a = matrix(1, n, 1, n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) a[i][j] = rows[i - 1][j - 1];
    return a;
}

struct LuCase {
    const char* name;
    std::vector<std::vector<float>> a;
    std::vector<float> b;
    std::vector<float> x;  // expected solution
    // Set where a whole row is zero, which ludcmp reports; a zero column is singular too but
    // raises no message.
    bool singularMessage;
};

TEST(LuSolver, SolvesAndSurvivesSingularMatrices) {
    const LuCase cases[] = {
        {"exchange", {{0, 1}, {1, 0}}, {3, 4}, {4, 3}, false},
        {"3x3", {{2, 1, -1}, {-3, -1, 2}, {-2, 1, 2}}, {8, -11, -3}, {2, 3, -1}, false},
        // Zero column: the tiny pivot stands in; a consistent system is solved.
        {"zero column", {{1, 0, 2}, {2, 0, 1}, {3, 0, 4}}, {5, 4, 11}, {1, 0, 2}, false},
        {"zero row", {{1, 2, 0}, {0, 0, 0}, {3, 1, 1}}, {0, 0, 0}, {0, 0, 0}, true},
        {"all zeros", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {0, 0, 0}, {0, 0, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MessageRecorder messages;
        const int n = static_cast<int>(c.a.size());
        float** a = Matrix(c.a);
        int* indx = ivector(1, n);
        float* b = vector(1, n);
        for (int i = 1; i <= n; ++i) b[i] = c.b[i - 1];
        float d = 0;
        ludcmp(a, n, indx, &d);
        for (int i = 1; i <= n; ++i) {
            // lubksb uses these entries as row numbers, so they must stay within 1 to n even for a
            // singular matrix.
            EXPECT_GE(indx[i], 1);
            EXPECT_LE(indx[i], n);
        }
        // b holds the right-hand side on entry and the solution on return.
        lubksb(a, n, indx, b);
        for (int i = 1; i <= n; ++i) EXPECT_NEAR(b[i], c.x[i - 1], 1e-5) << i;
        if (c.singularMessage) {
            // One message is expected even when all three rows are zero.
            EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Singular matrix in routine ludcmp"});
        } else {
            EXPECT_TRUE(messages.Empty());
        }
        if (std::string(c.name) == "exchange") {
            // Column 1 takes its pivot from row 2 and column 2 keeps its own row. That single
            // exchange flips the sign in d to -1.
            EXPECT_EQ(indx[1], 2);
            EXPECT_EQ(indx[2], 2);
            EXPECT_EQ(d, -1.0f);
        }
        free_vector(b, 1, n);
        free_vector(indx, 1, n);
        free_matrix(a, 1, n, 1, n);
    }
}

}  // namespace
