// Supersampling by 1/2, 1/3 and 1/4 against numpy's block means, and the
// library's Lanczos table against numpy's sinc.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "primitives/ResizeLanczosTable.h"
#include "tests/primitives/VariantEntries.h"
#include "tests/support/TestSupport.h"

namespace {

using ostrel::test::ReadBytes;
using ostrel::test::RunPython;
using ostrel::test::TempDir;
using ostrel::test::WriteBytes;

// The script spells out the same 36 and 48, so both places must change together.
constexpr int kRows = 36, kColumns = 48;  // divisible by 2, 3 and 4

// Reshaping to (rows / n, n, columns / n, n) and averaging over axes 1 and 3 leaves one mean per n
// x n block. The output is one run of doubles: the blocks for 2, 3 and 4, then 301 window values
// at steps of 0.01 from 0 to 3.
const char* const kScript = R"(
import sys
import numpy as np
rows, columns = 36, 48
picture = np.fromfile(sys.argv[1], dtype='<f4').reshape(rows, columns).astype(np.float64)
out = []
for n in (2, 3, 4):
    out.append(picture.reshape(rows // n, n, columns // n, n).mean(axis=(1, 3)).ravel())
x = np.arange(301) / 100.0
out.append(np.sinc(x) * np.sinc(x / 3.0))
np.concatenate(out).astype('<f8').tofile(sys.argv[2])
)";

TEST(VekResizeNumpyOracle, SupersamplingGivesBlockMeansAndTheTableIsTheWindow)
{
    // The interpreter is looked for first; numpy is tried only if it is there.
    OSTREL_NEEDS_TOOL(ostrel::test::ToolAvailable(ostrel::test::kDebianPython) &&
                          RunPython("import numpy").status == 0,
                      "python3-numpy");
    std::mt19937 random(77);
    std::uniform_real_distribution<float> pixel(0.0f, 255.0f);
    std::vector<float> picture(kRows * kColumns);
    for (float& p : picture)
        p = pixel(random);
    TempDir folder;
    std::vector<uint8_t> bytes(picture.size() * sizeof(float));
    // The raw floats are written in host order while the script reads little-endian, so the test
    // relies on a little-endian host.
    std::memcpy(bytes.data(), picture.data(), bytes.size());
    WriteBytes(folder.File("in.f32"), bytes);
    auto run = RunPython(kScript, {folder.File("in.f32"), folder.File("out.f64")});
    ASSERT_EQ(run.status, 0) << run.output;
    bytes = ReadBytes(folder.File("out.f64"));
    std::vector<double> expected(bytes.size() / sizeof(double));
    std::memcpy(expected.data(), bytes.data(), expected.size() * sizeof(double));
    // 18 * 24 + 12 * 16 + 9 * 12 = 732 block means precede the window values.
    size_t blocks = 0;
    for (int n : {2, 3, 4})
        blocks += size_t(kRows / n) * (kColumns / n);
    ASSERT_EQ(expected.size(), blocks + 301);

    // Walks the expected values in the script's order and ends at 732, the start of the window.
    size_t at = 0;
    for (int n : {2, 3, 4}) {
        const int rows = kRows / n, columns = kColumns / n;
        for (const auto& f : VEK_ALL_ENTRIES(vekiResize_32f_C1R)) {
            std::vector<float> out(size_t(rows) * columns);
            ASSERT_EQ(f.call(picture.data(), {kColumns, kRows}, kColumns * 4,
                             {0, 0, kColumns, kRows}, out.data(), columns * 4, {columns, rows},
                             1.0 / n, 1.0 / n, 8),
                      vekOk);
            for (size_t k = 0; k < out.size(); ++k)
                ASSERT_NEAR(out[k], expected[at + k], 2e-4) << f.name << " 1/" << n << " at " << k;
        }
        at += size_t(rows) * columns;
    }
    // Single precision of the window; its zeros at 1, 2 and 3 are exact.
    for (int k = 0; k <= 300; ++k) {
        // numpy's sinc leaves a tiny rounding residue at whole numbers, so exact zeros are wanted
        // there; k = 0 keeps its peak of 1.
        double want = k % 100 == 0 && k > 0 ? 0.0 : expected[at + k];
        EXPECT_NEAR(vekLanczosTable[k], want, 1e-7) << k;
    }
    for (int k = 100; k <= 300; k += 100)
        EXPECT_EQ(vekLanczosTable[k], 0.0f);
    for (int k = 301; k < VEK_LANCZOS_TABLE_SIZE; ++k)
        EXPECT_EQ(vekLanczosTable[k], 0.0f);
}

}  // namespace
