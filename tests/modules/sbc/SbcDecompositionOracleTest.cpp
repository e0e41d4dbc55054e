// The decompositions and pictures against numpy and scipy (Debian's
// python3): the fast DCTs, the block-DCT subbands, the QMF round trip with
// every shipped filter and tree, the subband block scatter, the log
// spectrum, and the codec's total rate.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/Dib.h"
#include "imaging/ImageHolder.h"
#include "modules/still/sbc/DispSubb.h"
#include "modules/still/sbc/FastDct.h"
#include "modules/still/sbc/SbcBlockDct.h"
#include "modules/still/sbc/SbcCodec.h"
#include "modules/still/sbc/SbcQmfTree.h"
#include "modules/still/sbc/SbcSelQuant.h"
#include "platform/MessageRecorder.h"
#include "platform/TextFormat.h"
#include "tests/modules/sbc/SbcTestPictures.h"
#include "toolkit/Tapering.h"

namespace {

using namespace ostrel::test;

// Each test runs the C++ transform on generated or sample data, has a Python script compute the
// same result on its own, and compares the two lists of numbers. Pictures travel to the script as
// raw float32 files in a temporary folder, which numpy reads back with the same type. RunOn starts
// the script and parses what it prints, in the order the test expects. A script that fails yields
// too few numbers, so each test asserts the count before it indexes the list.
void WriteFloats(const std::string& path, const float* data, size_t n) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    WriteBytes(path, std::vector<uint8_t>(bytes, bytes + n * sizeof(float)));
}

// Parsing stops at the first token that is not a number, so an error text from Python gives a
// short or empty list instead of wrong values.
std::vector<double> Numbers(const std::string& text) {
    std::istringstream in(text);
    std::vector<double> values;
    for (double v; in >> v;) values.push_back(v);
    return values;
}

// Runs a script on one temporary folder (its first argument) and returns the
// numbers it prints.
std::vector<double> RunOn(const TempDir& dir, const std::string& script, const std::vector<std::string>& args = {}) {
    // The folder becomes sys.argv[1] in the script, and the extra arguments start at sys.argv[2].
    std::vector<std::string> all = {dir.Path()};
    all.insert(all.end(), args.begin(), args.end());
    const auto result = RunPython(script, all);
    // This has to be EXPECT, because ASSERT returns without a value and the function returns a
    // vector. After a failure the caller goes on, and its own size check stops it.
    EXPECT_EQ(result.status, 0) << result.output;
    return Numbers(result.output);
}

// A linear congruential generator in unsigned arithmetic, which wraps instead of overflowing, so a
// seed gives the same picture on every run. Samples are whole numbers from 0 to 255 taken from
// bits 16 to 23, as the low bits of such a generator repeat quickly. Seed 14, for example, steps
// to 2564323887, and the first sample is 39128 % 256 = 216.
std::vector<float> RandomPicture(int n, unsigned seed) {
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        v[i] = static_cast<float>((seed >> 16) % 256);
    }
    return v;
}

// For each length the results are appended as n values of type 2, then n of type 4, which is the
// order the script prints them in: 2 * (2 + 4 + 8 + 16) = 60 numbers in all.
TEST(SbcDctOracle, FastTransformsAgreeWithScipy) {
    TempDir dir;
    std::vector<float> ours;
    for (int n = 2; n <= 16; n *= 2) {
        const auto x = RandomPicture(n, n * 7u);
        std::string name = "x";
        name += std::to_string(n);
        WriteFloats(dir.File(name), x.data(), n);
        // Dct1d gets its own copy of the samples, so Dct4 below still transforms exactly what was
        // written to the file.
        std::vector<float> in = x, out(n);
        Dct1d(in.data(), out.data(), n);
        ours.insert(ours.end(), out.begin(), out.end());
        Dct4(x.data(), out.data(), n);
        ours.insert(ours.end(), out.begin(), out.end());
    }
    const auto expected = RunOn(dir, R"(
import sys, numpy as np, scipy.fft
for n in (2, 4, 8, 16):
    x = np.fromfile(sys.argv[1] + '/x%d' % n, dtype=np.float32).astype(np.float64)
    for t in (2, 4):
        print(' '.join('%.9g' % v for v in scipy.fft.dct(x, type=t, norm='ortho')))
)");
    ASSERT_EQ(expected.size(), ours.size());
    double worst = 0;
    // Dividing by 256 makes the limit of 1e-5 an absolute error of about 0.0026 in a coefficient.
    for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::fabs(ours[i] - expected[i]) / 256);
    EXPECT_LT(worst, 1e-5);  // relative to the sample range
}

// The same picture is split for both block sizes and compared with a single file, so the test
// relies on the split leaving the picture's samples alone.
TEST(SbcDctOracle, BlockSubbandsAreScaledDctnOfEachBlock) {
    const int side = 32;
    TempDir dir;
    const auto samples = RandomPicture(side * side, 99);
    auto picture = MakePicture(side, side, [&](int i, int j) { return samples[i * side + j]; });
    WriteFloats(dir.File("picture"), samples.data(), samples.size());
    for (int block : {4, 8}) {
        Subb* s = nullptr;
        ASSERT_EQ(SbcSplitDct(&s, picture.get(), block, block, 0), 0);
        // numpy regroups: subband (u, v) sample (mr, mc) = coefficient (u, v)
        // of block (mr, mc) of the mean-free picture, over B.
        const auto expected = RunOn(dir, R"(
import sys, numpy as np, scipy.fft
B = int(sys.argv[2])
p = np.fromfile(sys.argv[1] + '/picture', dtype=np.float32).astype(np.float64).reshape(32, 32)
p = p - p.mean()
n = 32 // B
out = np.zeros((32, 32))
for mr in range(n):
    for mc in range(n):
        c = scipy.fft.dctn(p[mr*B:(mr+1)*B, mc*B:(mc+1)*B], norm='ortho') / B
        for u in range(B):
            for v in range(B):
                out[u * n + mr, v * n + mc] = c[u, v]
print(' '.join('%.9g' % v for v in out.ravel()))
)", {std::to_string(block)});
        ASSERT_EQ(expected.size(), static_cast<size_t>(side * side));
        // With block 4 there are 8 x 8 blocks, so coefficient (1, 2) of block (3, 5) is expected
        // at row 1 * 8 + 3 = 11, column 2 * 8 + 5 = 21. The script divides by B because an
        // orthonormal B x B DCT has a DC term of B times the block mean; after the division it is
        // the mean itself.
        for (int i = 0; i < side * side; ++i) ASSERT_NEAR(s->FloatPlane()[i], expected[i], 1e-3) << block << " " << i;
        FreeSubb(s);
    }
}

TEST(SbcQmfOracle, RoundTripOfEveryShippedFilterAndTree) {
    CDib dib;
    ASSERT_GT(dib.LoadDibFile(SourceDir() + "/data/samples/plasma256.bmp", true), 0);
    CImageHolder holder;
    holder.DibToLumImage(&dib);
    // This points into the holder and is no copy. It serves as the reference for every filter and
    // tree, so each split must run in the mode that leaves the picture untouched.
    const LumImage* original = holder.image;
    ASSERT_EQ(original->nrow, 256);
    TempDir dir;
    WriteFloats(dir.File("original"), original->FloatPlane(), 256 * 256);

    // Each filter's lowest PSNR over the six trees (the three-stage trees),
    // pinned about 1 dB below what its reconstruction ripple gave when
    // measured: 52.2, 67.0, 73.5, 84.0 and 83.6 dB; the 2-tap filter is exact.
    const std::map<std::string, double> floors = {{"qmf02", 120},   {"qmf08a", 51}, {"qmf12a", 66},
                                                  {"qmf16b", 72.5}, {"qmf24c", 83}, {"qmf32e", 82.5}};
    std::vector<std::string> names;
    std::vector<double> ours;
    for (const auto& [name, floor] : floors) {
        auto filt = ShippedQmf(name);
        for (const auto& tree : kQmfTrees) {
            ostrel::platform::MessageRecorder messages;
            // The split may lower the counts it is given, so it works on a copy of the table's
            // entry.
            int splits[3] = {tree.splits[0], tree.splits[1], tree.splits[2]};
            Subb* s = nullptr;
            ASSERT_EQ(SbcSplitModHigh(&s, holder.image, filt.get(), tree.stages, splits, 0), 0);
            LumImage* out = nullptr;
            // The final 1 releases s, which is why the loop has no FreeSubb.
            ASSERT_EQ(SbcReconModHigh(&out, s, filt.get(), 1), 0);
            float mse[3], snr[3], psnr = 0;
            // MseSnrImg returns nonzero when the pictures are equal and no finite PSNR exists. The
            // value 1000 stands for that case here and in the script, and it passes every floor.
            if (MseSnrImg(mse, snr, &psnr, original, out, 1) != 0) psnr = 1000;  // exact
            // The subband count alone tells a filter's trees apart, so two trees with equal counts
            // would overwrite each other's file.
            const std::string file = name + "_" + std::to_string(tree.subbands);
            WriteFloats(dir.File(file), out->FloatPlane(), 256 * 256);
            names.push_back(file);
            ours.push_back(psnr);
            FreeImg(out);
            EXPECT_GE(psnr, floor) << file;
        }
    }
    // All names go to the script as one comma-separated argument. The trailing comma leaves an
    // empty last name, which the script skips, so result i still belongs to names[i].
    std::string list;
    for (const auto& n : names) list += n + ",";
    const auto expected = RunOn(dir, R"(
import sys, numpy as np
d = sys.argv[1]
x = np.fromfile(d + '/original', dtype=np.float32).astype(np.float64)
for name in sys.argv[2].split(','):
    if not name: continue
    y = np.fromfile(d + '/' + name, dtype=np.float32).astype(np.float64)
    mse = np.mean((x - y) ** 2)
    print(1000 if mse < 1e-10 else 10 * np.log10(255.0 ** 2 / mse))
)", {list});
    ASSERT_EQ(expected.size(), ours.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        // Exact reconstructions have no meaningful decibel value to compare; the floor check in
        // the loop above has already covered them.
        if (expected[i] == 1000) continue;
        EXPECT_NEAR(ours[i], expected[i], 0.01) << names[i];
    }
}

TEST(DispSubbOracle, BlockScatterMatchesNumpy) {
    // A 64 x 64 DCT-like record of 8 x 8 subbands of 8 x 8, shown with
    // factor 8: numpy scales each subband and moves subband (a, b) sample
    // (m, l) to picture (a + 8m, 8l + b).
    Subb* s = nullptr;
    ASSERT_EQ(AllocSubb(&s, 64, 64, FLOAT, 1), 0);
    // SbcDctLayout receives nothing but the record, so the split counts have to be in place before
    // it builds the subband tables.
    s->splits[0][0] = s->splits[0][1] = 8;
    SbcDctLayout(s);
    const auto samples = RandomPicture(64 * 64, 5);
    // The integer division i / 512 is constant over 8 rows of 64 samples, one row of subbands. The
    // divisor thus runs from 1 to 8 down the plane, and a single scale shared by all subbands
    // would fail the comparison.
    for (int i = 0; i < 64 * 64; ++i) s->FloatPlane()[i] = (samples[i] - 128) / float(1 + i / 512);
    CImageHolder holder;
    ASSERT_EQ(DispSubb(&holder, s, 8), 0);
    TempDir dir;
    WriteFloats(dir.File("plane"), s->FloatPlane(), 64 * 64);
    const auto expected = RunOn(dir, R"(
import sys, numpy as np
p = np.fromfile(sys.argv[1] + '/plane', dtype=np.float32).reshape(64, 64)
w = np.zeros((64, 64))
for a in range(8):
    for b in range(8):
        sb = p[a*8:(a+1)*8, b*8:(b+1)*8]
        m = max(abs(float(sb.max())), abs(float(sb.min())))
        scale = np.float32(127.5 / m) if m >= 0.01 else np.float32(1)
        w[a*8:(a+1)*8, b*8:(b+1)*8] = np.trunc(np.clip(sb * scale + np.float32(127.5), 0, 255))
out = w.reshape(8, 8, 8, 8).transpose(1, 0, 3, 2).reshape(64, 64)
print(' '.join('%d' % v for v in out.ravel()))
)");
    ASSERT_EQ(expected.size(), 64u * 64u);
    int differ = 0;
    // Subband (2, 3) sample (4, 5) lies at (20, 29) in the plane and should appear at (34, 43) in
    // the picture. A difference of one grey level is allowed, since the truncation to whole levels
    // can fall either way when the scaled value is close to an integer.
    for (int i = 0; i < 64 * 64; ++i) differ += std::fabs(holder.image->FloatPlane()[i] - expected[i]) > 1;
    EXPECT_EQ(differ, 0);
    FreeSubb(s);
}

TEST(LogSpectrumOracle, AgreesWithNumpyFft) {
    const int side = 32;
    const auto samples = RandomPicture(side * side, 17);
    auto picture = MakePicture(side, side, [&](int i, int j) { return samples[i * side + j]; });
    Spectrum* spectrum = nullptr;
    ASSERT_EQ(AllocSpectrum(&spectrum, side, side), 0);
    // A rectangular taper leaves the samples unweighted, so both sides transform the same data.
    ASSERT_EQ(ImgFFT(picture.get(), spectrum, TAPER_RECTANGULAR), 0);
    CImageHolder holder;
    ASSERT_EQ(LogSpectrum(&holder, spectrum), 0);
    TempDir dir;
    WriteFloats(dir.File("picture"), samples.data(), samples.size());
    const auto expected = RunOn(dir, R"(
import sys, numpy as np
p = np.fromfile(sys.argv[1] + '/picture', dtype=np.float32).astype(np.float64).reshape(32, 32)
X = np.fft.fft2(p)
print(' '.join('%.9g' % v for v in (29 * np.log10(np.abs(X) ** 2 + 1e-30) - 100).ravel()))
)");
    ASSERT_EQ(expected.size(), static_cast<size_t>(side * side));
    // Both spectra are compared in numpy's unshifted order, with the zero frequency at index 0. On
    // this scale 0.05 corresponds to about 0.4 percent in power.
    for (int i = 0; i < side * side; ++i) EXPECT_NEAR(holder.image->FloatPlane()[i], expected[i], 0.05) << i;
    FreeVF(spectrum);
}

TEST(SbcCodecOracle, TotalRateIsTheShareWeightedSum) {
    auto filt = ShippedQmf("qmf16b");
    auto picture = TexturedPicture(64, 64);
    int splits[2] = {1, 1};
    Subb* s = nullptr;
    ASSERT_EQ(SbcSplitModHigh(&s, picture.get(), filt.get(), 2, splits, 0), 0);
    const int codmeth[7] = {1, 0, 0, 0, 0, 0, 0};
    const char* pdf[7] = {"gg100", "gg050", "gg050", "gg050", "gg075", "gg075", "gg075"};
    // SbcSelQuant fills these pointers and the test owns the quantizers afterwards, so they are
    // freed one by one at the end.
    std::vector<Quant*> q(7, nullptr);
    std::vector<float> var(7), coef(28), sbRate(7), sbDist(7);
    float rate = 0, dist = 0;
    ostrel::platform::MessageRecorder messages;
    ASSERT_EQ(SbcSelQuant(&rate, &dist, q.data(), var.data(), coef.data(), s, codmeth, 3, SBC_HUFF,
                          (SourceDir() + "/data/tables/").c_str(), "mlqpw", pdf, 1.0f),
              0);
    // The call overwrites the rate and distortion that SbcSelQuant returned, so the codec's own
    // total is what gets checked.
    ASSERT_EQ(SbcCodec(&rate, &dist, sbRate.data(), sbDist.data(), s, q.data(), codmeth, coef.data(), 0), 0);
    std::string rows;
    // Each entry reads rows:cols:rate. The four 16 x 16 subbands weigh 1/16 each and the three 32
    // x 32 ones 1/4 each, which adds up to 1.
    for (int k = 0; k < 7; ++k)
        rows += std::to_string(s->subbRows[0][k]) + ":" + std::to_string(s->subbCols[0][k]) + ":" +
                ostrel::platform::FormatText("%f", sbRate[k]) + ",";
    TempDir dir;
    const auto expected = RunOn(dir, R"(
import sys, numpy as np
t = np.array([[float(v) for v in r.split(':')] for r in sys.argv[2].split(',') if r])
print(np.sum(t[:, 0] * t[:, 1] / (64 * 64) * t[:, 2]))
)", {rows});
    ASSERT_EQ(expected.size(), 1u);
    EXPECT_NEAR(rate, expected[0], 1e-4);
    // Rates that were all zero would satisfy the weighted sum too; this rules that out.
    EXPECT_GT(rate, 0.5);
    for (Quant* p : q) FreeQuant(p);
    FreeSubb(s);
}

}  // namespace
