// The subband and DCT modules' figures against numpy (Debian's python3):
// MSE and PSNR recomputed from the run's reference and reconstruction, the
// coded rate as the share-weighted sum of the subbands' rates; and the runs
// without encoding against the plain round trips.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/Dib.h"
#include "modules/still/dct/DctApply.h"
#include "modules/still/sbc/SbcChannel.h"
#include "modules/still/sbc/SbcQmfTree.h"
#include "modules/still/subband/SbcApply.h"
#include "platform/MessageRecorder.h"
#include "tests/modules/subband/HousePicture.h"
#include "tests/support/TestSupport.h"
#include "toolkit/Filt.h"

namespace {

using namespace ostrel::test;

std::string Tables() { return SourceDir() + "/data/tables/"; }

// Writes the floats as raw bytes in the machine's own order, which is what np.fromfile with
// float32 reads back on the same machine. `n` counts floats, not bytes.
void WriteFloats(const std::string& path, const float* data, size_t n) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    WriteBytes(path, std::vector<uint8_t>(bytes, bytes + n * sizeof(float)));
}

// The cast comes before the multiplication, so the product is formed in size_t and not in int.
size_t Samples(const CImageHolder& h) { return static_cast<size_t>(h.image->nrow) * h.image->ncol; }

// Takes the folder as its argument and prints error, PSNR and rate on one line, in the order in
// which the test reads them. The samples are widened to double first, so that summing in single
// precision does not blur the comparison. An error of zero would divide by zero in the PSNR.
const char* kFiguresScript = R"(
import sys, numpy as np
d = sys.argv[1]
ref = np.fromfile(d + '/ref.f32', dtype=np.float32).astype(np.float64)
rec = np.fromfile(d + '/rec.f32', dtype=np.float32).astype(np.float64)
share = np.fromfile(d + '/share.f32', dtype=np.float32).astype(np.float64)
rate = np.fromfile(d + '/rate.f32', dtype=np.float32).astype(np.float64)
mse = np.mean((ref - rec) ** 2)
print(mse, 10 * np.log10(255.0 ** 2 / mse), float(np.sum(share * rate)))
)";

TEST(SbcModuleOracle, FiguresAndRateAgreeWithNumpy) {
    CDib house;
    MakeHouse(&house);
    // The cases mix both modules, DPCM and PCM for the first and the other bands, entropy coding
    // on and off, and runs with and without channel errors.
    const struct {
        bool dct;
        float rate, p;
        int firstMethod, otherMethod, entropy;
    } cases[] = {{false, 0.75f, 0.0f, 1, 0, 1}, {false, 2.0f, 0.001f, 1, 1, 0}, {false, 1.0f, 0.0f, 0, 0, 1},
                 {true, 0.75f, 0.0f, 1, 0, 1},  {true, 1.5f, 0.0f, 0, 1, 0},    {true, 3.0f, 0.005f, 1, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.dct ? "DCT " : "SBC ") + std::to_string(c.rate) + " " + std::to_string(c.p));
        // With the seed put back, a case draws the same channel errors whatever cases ran before
        // it.
        SbcResetChannelSeedForTesting();
        SbcCodingSettings coding;
        coding.targetRate = c.rate;
        coding.errorProbability = c.p;
        coding.firstMethod = c.firstMethod;
        coding.otherMethod = c.otherMethod;
        coding.entropy = c.entropy;
        if (c.firstMethod == 0 && c.otherMethod == 0) coding.model = 0;  // as the pages set it
        SbcTransformRun run;
        ostrel::platform::MessageRecorder messages;
        // Both modules return this type, so the checks after the branch serve either. The empty
        // result list asks for no pictures; the data for numpy comes from `run`.
        ostrel::ModuleRun<SbcFigures> out;
        if (c.dct) {
            DctSettings s;
            s.coding = coding;
            out = DctApply(s, house, Tables(), {}, &run);
        } else {
            SbcModuleSettings s;
            s.coding = coding;
            out = SbcApply(s, house, Tables(), {}, &run);
        }
        ASSERT_EQ(out.status, ostrel::RunStatus::Done) << messages.Last();
        EXPECT_TRUE(messages.Empty()) << messages.Last();
        // An infinite PSNR means an error of zero, for which the script has no finite answer.
        ASSERT_FALSE(run.infinite);
        TempDir dir;
        WriteFloats(dir.File("ref.f32"), run.reference.image->FloatPlane(), Samples(run.reference));
        WriteFloats(dir.File("rec.f32"), run.reconstruction.image->FloatPlane(), Samples(run.reconstruction));
        WriteFloats(dir.File("share.f32"), run.shares.data(), run.shares.size());
        WriteFloats(dir.File("rate.f32"), run.bandRates.data(), run.bandRates.size());
        const auto result = RunPython(kFiguresScript, {dir.Path()});
        ASSERT_EQ(result.status, 0) << result.output;
        std::istringstream in(result.output);
        // A failed read leaves zeros here, and the comparisons below then fail instead of passing
        // by chance.
        double mse = 0, psnr = 0, rate = 0;
        in >> mse >> psnr >> rate;
        // The tolerance is relative, because the error's size varies greatly with the rate. It
        // agrees with the next check: an error off by 0.1 percent moves the PSNR by about 0.004
        // dB, within the 0.01 allowed.
        EXPECT_NEAR(run.mse, mse, 1e-3 * mse);
        EXPECT_NEAR(run.psnr, psnr, 0.01);
        EXPECT_NEAR(run.codedRate, rate, 1e-4);
        EXPECT_GT(run.codedRate, 0.0f);
    }
}

TEST(SbcModuleOracle, WithoutEncodingTheRoundTripsHold) {
    CDib house;
    MakeHouse(&house);
    // DCT: the start picture back within 1e-3 per sample.
    for (int blockSize = 1; blockSize <= 4; ++blockSize) {
        // Block sizes 1 to 4 are choices and mean sides of 2, 4, 8 and 16 samples.
        DctSettings s;
        s.encoding = false;
        s.blockSize = blockSize;
        SbcTransformRun run;
        ASSERT_EQ(DctApply(s, house, Tables(), {}, &run).status, ostrel::RunStatus::Done);
        const float* ref = run.reference.image->FloatPlane();
        const float* rec = run.reconstruction.image->FloatPlane();
        float worst = 0;
        // Keeps the largest deviation of a single sample, so one bad sample cannot hide in an
        // average.
        for (size_t i = 0; i < Samples(run.reference); ++i) worst = std::max(worst, std::fabs(ref[i] - rec[i]));
        EXPECT_LT(worst, 1e-3f) << blockSize;
        EXPECT_EQ(run.codedRate, 8.0f);
    }
    // Subband: exactly the library's split and reconstruction with that filter and tree.
    for (int choice = 1; choice <= 6; ++choice) {
        SbcModuleSettings s;
        s.encoding = false;
        s.decomposition = choice;
        // Odd choices run with an 8-tap filter and even ones with a 32-tap filter, so both lengths
        // meet several trees.
        s.filter = choice % 2 ? "08a" : "32e";
        SbcTransformRun run;
        ASSERT_EQ(SbcApply(s, house, Tables(), {}, &run).status, ostrel::RunStatus::Done);

        Filt* filt = nullptr;
        ASSERT_EQ(ReadFilt(&filt, Tables(), "qmf", s.filter), 0);
        const SbcDecomposition tree = SbcDecompositionOf(choice);
        // The tree is const, so its splits are copied into a plain array that can be handed to the
        // library call.
        int splits[3] = {tree.splits[0], tree.splits[1], tree.splits[2]};
        Subb* record = nullptr;
        // Starts from the run's own reference, so the conversion of the start picture to floats
        // plays no part in the comparison.
        ASSERT_EQ(SbcSplitModHigh(&record, run.reference.image, filt, tree.levels, splits, 0), 0);
        EXPECT_EQ(record->nSubb[0], tree.subbands);
        LumImage* direct = nullptr;
        ASSERT_EQ(SbcReconModHigh(&direct, record, filt, 1), 0);
        const float* rec = run.reconstruction.image->FloatPlane();
        // Exact equality is right here, since both sides come from the same filter, the same tree
        // and the same samples. ASSERT stops at the first difference instead of printing one line
        // per sample.
        for (size_t i = 0; i < Samples(run.reference); ++i) ASSERT_EQ(rec[i], direct->FloatPlane()[i]) << choice;
        FreeImg(direct);
        FreeFilt1d(filt);
    }
}

}  // namespace
