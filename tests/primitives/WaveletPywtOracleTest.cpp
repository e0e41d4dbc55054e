// One forward and one inverse level against PyWavelets on the same data.
//
// The relation: PyWavelets' "periodization" mode with a decomposition filter
// t of length L computes sum over k of t[k] * x[(2n + L/2 - k) mod N], which
// is our filter with the same taps and anchor L/2 over a periodically
// extended picture; its reconstruction filters are ours with anchor L/2 - 1
// over periodically extended bands. Its horizontal detail cH (high-pass down
// the columns, low-pass along the rows) is our detail X, cV our detail Y and
// cD our detail XY.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "tests/primitives/WaveletTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace ostrel::vek::test;
using ostrel::test::ReadBytes;
using ostrel::test::RunPython;
using ostrel::test::TempDir;
using ostrel::test::WriteBytes;

// The script repeats these sizes as the literals 24 and 40, so change both places together. Both
// are even, so a level halves them exactly, to bands of 12 x 20.
constexpr int kRows = 24, kColumns = 40;  // picture; bands are half of it
constexpr int kBandRows = kRows / 2, kBandColumns = kColumns / 2;

// Input is one flat run of little-endian doubles, the picture first and then four bands in the
// order cA, cH, cV, cD. Output is flat as well: the filter length, the four filters, the four
// bands, then the rebuilt picture. The test walks it in just that order, so any change to `out`
// must be repeated in the reading code.
const char* const kScript = R"(
import sys
import numpy as np
import pywt
name, infile, outfile = sys.argv[1], sys.argv[2], sys.argv[3]
rows, columns = 24, 40
data = np.fromfile(infile, dtype='<f8')
picture = data[:rows * columns].reshape(rows, columns)
bands = data[rows * columns:].reshape(4, rows // 2, columns // 2)
w = pywt.Wavelet(name)
cA, (cH, cV, cD) = pywt.dwt2(picture, w, mode='periodization')
rebuilt = pywt.idwt2((bands[0], (bands[1], bands[2], bands[3])), w, mode='periodization')
out = [np.array([w.dec_len], dtype='<f8'), np.array(w.dec_lo), np.array(w.dec_hi),
       np.array(w.rec_lo), np.array(w.rec_hi), cA, cH, cV, cD, rebuilt]
np.concatenate([np.asarray(a, dtype='<f8').ravel() for a in out]).tofile(outfile)
)";

// Copies the doubles in the host's own byte order, which is what the script's '<f8' expects on a
// little-endian machine.
std::vector<uint8_t> Bytes(const std::vector<double>& values)
{
    std::vector<uint8_t> bytes(values.size() * sizeof(double));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

TEST(VekWaveletPywtOracle, OneLevelBothWaysMatchesPyWavelets)
{
    std::mt19937 random(314);
    std::uniform_real_distribution<double> pixel(0.0, 255.0), coefficient(-64.0, 64.0);
    std::vector<double> input;
    // Each value is rounded to float before it is stored as double, so PyWavelets and the
    // single-precision transforms start from identical numbers and the comparison measures only
    // their arithmetic.
    for (int k = 0; k < kRows * kColumns; ++k)
        input.push_back(static_cast<float>(pixel(random)));
    // The bands are independent random numbers, not the transform of the picture, so the inverse
    // is checked by itself and a forward error cannot cancel against it.
    for (int k = 0; k < 4 * kBandRows * kBandColumns; ++k)
        input.push_back(static_cast<float>(coefficient(random)));

    for (const char* wavelet : {"db3", "bior2.2"}) {
        SCOPED_TRACE(wavelet);
        TempDir folder;
        WriteBytes(folder.File("in.f64"), Bytes(input));
        auto run = RunPython(kScript, {wavelet, folder.File("in.f64"), folder.File("out.f64")});
        // ASSERT leaves the test at once, because the output file is of no use after a failed
        // script; the message carries what the script printed.
        ASSERT_EQ(run.status, 0) << run.output;
        std::vector<uint8_t> bytes = ReadBytes(folder.File("out.f64"));
        std::vector<double> out(bytes.size() / sizeof(double));
        std::memcpy(out.data(), bytes.data(), out.size() * sizeof(double));
        // The length is read from out[0], so there must be at least one value first.
        ASSERT_GE(out.size(), 1u);
        const int length = static_cast<int>(out[0]);
        const size_t bandSize = kBandRows * kBandColumns;
        // Checked before any pointer is formed into `out`. With length 6 the count is 1 + 24 + 960
        // + 960 = 1945.
        ASSERT_EQ(out.size(), 1 + 4 * size_t(length) + 4 * bandSize + size_t(kRows) * kColumns);
        size_t at = 1;
        // Each call takes the next `length` values, narrows them to float and moves `at` on. The
        // calls below must therefore stay in the script's order: dec_lo, dec_hi, rec_lo, rec_hi.
        auto taps = [&] {
            std::vector<float> t(out.begin() + at, out.begin() + at + length);
            at += length;
            return t;
        };
        const Filter p{taps(), length / 2}, q{taps(), length / 2};
        const Filter g{taps(), length / 2 - 1}, h{taps(), length / 2 - 1};
        // By now `at` has passed all four filters and stands on cA.
        const double* pywtBands = out.data() + at;
        const double* pywtRebuilt = pywtBands + 4 * bandSize;

        // In C++ the remainder keeps the sign of its left operand, hence the second step: row -1
        // gives -1, plus 24 is 23, and 23 % 24 stays 23.
        auto picture = [&](int r, int c) {
            return input[((r % kRows + kRows) % kRows) * kColumns + (c % kColumns + kColumns) % kColumns];
        };
        auto band = [&](int which, int r, int c) {
            r = (r % kBandRows + kBandRows) % kBandRows;
            c = (c % kBandColumns + kBandColumns) % kBandColumns;
            return input[kRows * kColumns + which * bandSize + r * kBandColumns + c];
        };
        // More than either direction needs. For length 6 and anchor 3 the forward filter reads 2
        // samples before the picture and 2 after it, and the border is 6.
        const int border = length;
        for (const WaveletEntry& entry : AllWaveletEntries()) {
            SCOPED_TRACE(entry.name);
            VekWTFwdContext* forward = nullptr;
            VekWTInvContext* inverse = nullptr;
            // Contexts are built anew for every variant, since a context is only good for the
            // variant that made it.
            ASSERT_EQ(entry.forwardInit(&forward, p.taps.data(), length, p.anchor, q.taps.data(),
                                        length, q.anchor),
                      vekOk);
            ASSERT_EQ(entry.inverseInit(&inverse, g.taps.data(), length, g.anchor, h.taps.data(),
                                        length, h.anchor),
                      vekOk);
            int size = 0;
            ASSERT_EQ(entry.forwardSize(forward, &size), vekOk);
            std::vector<uint8_t> forwardWork(size);
            ASSERT_EQ(entry.inverseSize(inverse, &size), vekOk);
            std::vector<uint8_t> inverseWork(size);

            // With no spare columns the loops below overwrite the whole storage, border included,
            // so each sample a filter can reach holds its periodic value.
            Plane source(kRows, kColumns, border, 0, 0.0f);
            for (int r = -border; r < kRows + border; ++r)
                for (int c = -border; c < kColumns + border; ++c)
                    source.At(r, c) = static_cast<float>(picture(r, c));
            std::vector<Plane> ours;
            for (int k = 0; k < 4; ++k)
                ours.emplace_back(kBandRows, kBandColumns, 0, 0, 0.0f);
            // The extent is that of the bands, width first, and not that of the picture.
            ASSERT_EQ(entry.forward(source.Origin(), source.Step(), ours[0].Origin(), ours[0].Step(),
                                    ours[1].Origin(), ours[1].Step(), ours[2].Origin(),
                                    ours[2].Step(), ours[3].Origin(), ours[3].Step(),
                                    {kBandColumns, kBandRows}, forward, forwardWork.data()),
                      vekOk);
            // pywt order cA, cH, cV, cD is ours: approximation, X, Y, XY.
            for (int k = 0; k < 4; ++k)
                for (int r = 0; r < kBandRows; ++r)
                    for (int c = 0; c < kBandColumns; ++c)
                        ASSERT_NEAR(ours[k].At(r, c), pywtBands[k * bandSize + r * kBandColumns + c],
                                    2e-3)
                            << "band " << k << " [" << r << "][" << c << "]";

            // The inverse reads past the edges of its input bands, so these get a periodic border,
            // unlike the output bands above.
            std::vector<Plane> given;
            for (int k = 0; k < 4; ++k) {
                given.emplace_back(kBandRows, kBandColumns, border, 0, 0.0f);
                for (int r = -border; r < kBandRows + border; ++r)
                    for (int c = -border; c < kBandColumns + border; ++c)
                        given[k].At(r, c) = static_cast<float>(band(k, r, c));
            }
            Plane rebuilt(kRows, kColumns, 0, 0, 0.0f);
            ASSERT_EQ(entry.inverse(given[0].Origin(), given[0].Step(), given[1].Origin(),
                                    given[1].Step(), given[2].Origin(), given[2].Step(),
                                    given[3].Origin(), given[3].Step(), {kBandColumns, kBandRows},
                                    rebuilt.Origin(), rebuilt.Step(), inverse, inverseWork.data()),
                      vekOk);
            // Floats near 255 lie about 1.5e-5 apart, so 2e-3 leaves room for accumulated rounding
            // but not for a shifted anchor or swapped bands on random data.
            for (int r = 0; r < kRows; ++r)
                for (int c = 0; c < kColumns; ++c)
                    ASSERT_NEAR(rebuilt.At(r, c), pywtRebuilt[r * kColumns + c], 2e-3)
                        << "[" << r << "][" << c << "]";
            EXPECT_EQ(entry.forwardFree(forward), vekOk);
            EXPECT_EQ(entry.inverseFree(inverse), vekOk);
        }
    }
}

}  // namespace
