// The fractal module's Apply without a window: when it encodes, what it
// reports and names, the shared file, and the runs it refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/Dib.h"
#include "modules/still/fractal/FractalDecoder.h"
#include "modules/still/fractal/FractalEncoder.h"
#include "modules/still/fractal/FractalLayout.h"
#include "modules/still/fractal/FractalApply.h"
#include "modules/still/fractal/FractalTexts.h"
#include "platform/MessageRecorder.h"
#include "platform/Paths.h"
#include "tests/modules/jpeg/jpeg_test_support.h"
#include "tests/modules/pcm/PcmTestPictures.h"
#include "tests/support/StraceFaults.h"
#include "tests/support/TestSupport.h"

namespace {

using ostrel::test::jpeg::Picture;
using ostrel::test::jpeg::Psnr;
using ostrel::test::jpeg::Synthetic;

// A picture unlike Synthetic's: diagonal bands.
Picture Bands(int rows, int cols) {
    // The integer division groups four neighbouring diagonals into one band, and odd bands are
    // bright. With r + c = 3 the quotient is 0 and the sample 40, with 4 it is 1 and the sample
    // 200, with 8 it is 2 and the sample 40 again.
    Picture p(rows, cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) p.at(r, c) = static_cast<float>(((r + c) / 4) % 2 ? 200 : 40);
    return p;
}

// GoogleTest builds a new fixture for each test, so each one starts with an empty folder and an
// empty message list. The module state is not kept here: a test declares its own, because whether
// a run encodes again depends on which state it is given.
class FractalModuleTest : public ::testing::Test {
protected:
    // The picture name is fixed to "pic", which is why the expected result names and titles below
    // contain it. What must survive from one Apply to the next travels in `state`, while `out` is
    // overwritten by a run that decodes.
    FractalRun Run(const FractalSettings& s, FractalModuleState* state, Picture& input, Picture* out,
                   const std::string& folder) {
        return RunFractalCoding(s, state, *input.Image(), "pic", folder, out->Image());
    }
    // The folder is handed over with its trailing slash. It must stay the folder that FilePath()
    // looks in, or the checks on the file's bytes would read another place.
    FractalRun Run(const FractalSettings& s, FractalModuleState* state, Picture& input, Picture* out) {
        return Run(s, state, input, out, dir.Path() + "/");
    }
    // The file name is a constant and depends on neither picture nor settings, so two states that
    // run in this folder write to the same file.
    std::string FilePath() const { return ostrel::platform::JoinPath(dir.Path(), kFractalBitstreamFileName); }

    // Tests compare the whole list of recorded texts, so an extra message fails them as much as a
    // missing one.
    ostrel::platform::MessageRecorder messages;
    ostrel::test::TempDir dir;
};

TEST_F(FractalModuleTest, FirstApplyEncodesAndOnlyIterationsChangedDecodesAgain) {
    Picture input = Synthetic(64, 64), out(64, 64);
    // One state serves all four runs of this test. With a new one for each run there would be no
    // earlier encoding to reuse, and the runs that expect `encoded` to be false would fail.
    FractalModuleState state;
    FractalRun r = Run(FractalSettings{}, &state, input, &out);
    ASSERT_EQ(r.status, ostrel::RunStatus::Done);
    EXPECT_TRUE(r.figures.encoded);
    // The numbers are minimum block, maximum block, threshold, scaling bits, offset bits and
    // iterations, in that order, so the defaults 4, 16, 8, 4, 6, 8 appear with the minimum first.
    EXPECT_EQ(r.Result(1).name, "FIC_pic_4_16_8_4_6_8");
    EXPECT_EQ(r.Result(1).title, "FIC(pic): MinSz:4 MaxSz:16 Acc:8 Scal:4 Off:6 Iter:8");
    // rfind with start position 0 can match only at the beginning, so a result of 0 means "starts
    // with". A run that encoded opens its report with the bit rate.
    EXPECT_EQ(r.report->rfind("  Coded Bitrate\t\t:", 0), 0u);
    // Bits per pixel follow from the size of the file on the disk: 512 bytes for the 64 x 64
    // picture would give 8 * 512 / 4096 = 1.0.
    EXPECT_NEAR(r.figures.bitRate, 8.0 * ostrel::test::ReadBytes(FilePath()).size() / (64 * 64), 1e-5);
    EXPECT_NEAR(r.figures.psnr, Psnr(input, out), 0.01);
    // A copy is needed, since the next runs write their pictures into the same `out`.
    const std::vector<float> eightPasses = out.samples;

    FractalSettings fewer;
    fewer.iterations = 2;
    r = Run(fewer, &state, input, &out);
    EXPECT_FALSE(r.figures.encoded);
    // Without an encoding there is no bit rate to tell, so the report starts at the error figures,
    // and the name and title below come without the settings.
    EXPECT_EQ(r.report->rfind("  Mean Square Error\t\t:", 0), 0u);
    EXPECT_EQ(r.report->find("Coded Bitrate"), std::string::npos);
    EXPECT_EQ(r.Result(1).name, "FIC_pic");
    EXPECT_EQ(r.Result(1).title, "FIC(pic): ");
    // A different picture shows that the decoder did run again with 2 passes, and that the samples
    // are not just left over from the first run.
    EXPECT_NE(out.samples, eightPasses);

    r = Run(FractalSettings{}, &state, input, &out);  // back to 8: the same file, the same picture
    EXPECT_FALSE(r.figures.encoded);
    EXPECT_EQ(out.samples, eightPasses);

    // The changed threshold alone calls for a new encoding, as it affects the coded file. The
    // iteration count is changed with it to see a decoding of zero passes.
    FractalSettings coarser;
    coarser.threshold = 99;  // typed beyond the spin range, used as typed
    coarser.iterations = 0;
    r = Run(coarser, &state, input, &out);
    EXPECT_TRUE(r.figures.encoded);
    EXPECT_EQ(r.Result(1).name, "FIC_pic_4_16_99_4_6_0");
    // With 0 iterations no pass changes the decoder's start picture, so each sample keeps its
    // initial grey of 128.
    for (float v : out.samples) ASSERT_EQ(v, 128.0f);
    EXPECT_TRUE(messages.Empty());
}

// No run takes place here. The figures are filled in by hand, so the rounding and the layout can
// be compared character by character, tabs and line ends included.
TEST_F(FractalModuleTest, ExactTexts) {
    FractalFigures f;
    f.encoded = true;
    f.bitRate = 0.7f;
    // Percentage and bit rate are printed with two decimals, 51.428 as 51.43, and the error
    // figures with one: 61.04 becomes 61.0 and 18.87 becomes 18.9.
    f.fittingPercent = 51.428f;
    f.mse = 61.04f;
    f.snr = 18.87f;
    f.psnr = 30.27f;
    EXPECT_EQ(FractalReportText(f),
              "  Coded Bitrate\t\t:  0.70 (bpp)\r\n  Fitting Blocks\t\t: 51.43\r\n  Mean Square Error\t\t:  61.0\r\n"
              "  Signal-to-Noise Ratio\t:  18.9 (dB)\r\n  PSNR\t\t\t:  30.3 (dB)\r\n\r\n");
    FractalSettings s;
    // The settings come from `s`, still at its defaults, and the figures from `f`. The columns
    // differ from the report's: 0.70 follows two blanks there and four here.
    EXPECT_EQ(FractalInformationText("lena", s, f),
              "FRACTAL ENCODED lena image\r\n   Minimum Block Size\t\t:  4\r\n   Maximum Block Size\t\t:  16\r\n"
              "   Threshold\t\t\t:  8\r\n   Bits for Scaling\t\t\t:  4\r\n   Bits for Offset\t\t\t:  6\r\n"
              "   Number of Iterations\t\t:  8\r\n\r\n   Coded Bitrate\t\t\t:    0.70 (bpp)\r\n"
              "   Percentage of Fitting Blocks\t:   51.43\r\n\r\n   Mean Square Error\t\t:   61.0\r\n"
              "   Signal-to-Noise Ratio\t\t:   18.9 (dB)\r\n   PSNR\t\t\t\t:   30.3 (dB)");
    // The bit rate and the fitting percentage keep their values in `f`, so it is this flag, not a
    // zero, that drops their lines.
    f.encoded = false;
    // This flag replaces both ratios by a word, although `snr` and `psnr` still hold 18.87 and
    // 30.27.
    f.infinite = true;
    f.mse = 0;
    EXPECT_EQ(FractalReportText(f),
              "  Mean Square Error\t\t:   0.0\r\n  Signal-to-Noise Ratio\t: Infinite (dB)\r\n"
              "  PSNR\t\t\t: Infinite (dB)\r\n\r\n");
    // The settings are listed even when nothing was encoded. The two blank lines that enclosed the
    // coding figures both stay, which gives three line ends in a row after the iterations.
    EXPECT_EQ(FractalInformationText("lena", s, f),
              "FRACTAL ENCODED lena image\r\n   Minimum Block Size\t\t:  4\r\n   Maximum Block Size\t\t:  16\r\n"
              "   Threshold\t\t\t:  8\r\n   Bits for Scaling\t\t\t:  4\r\n   Bits for Offset\t\t\t:  6\r\n"
              "   Number of Iterations\t\t:  8\r\n\r\n\r\n   Mean Square Error\t\t:    0.0\r\n"
              "   Signal-to-Noise Ratio\t\t: Infinite (dB)\r\n   PSNR\t\t\t\t: Infinite (dB)");
    EXPECT_STREQ(kFractalNoFileMessage, "FractalDecoder - Cannot decode image. Need to encode an image first");
}

TEST_F(FractalModuleTest, DocumentsNeverDecodeEachOthersFile) {
    struct Pair {
        int rowsB, colsB;
    };
    // The second picture is once of A's size and once half as high. In the equal case the
    // dimensions cannot tell the two files apart, so the module has to notice the change by other
    // means.
    for (Pair sizes : {Pair{64, 64}, Pair{32, 64}}) {
        Picture a = Synthetic(64, 64), b = Bands(sizes.rowsB, sizes.colsB);
        Picture outA(64, 64), outB(sizes.rowsB, sizes.colsB);
        // Each state stands for one document's dialog. Both run in the same folder and so take
        // turns overwriting one file.
        FractalModuleState stateA, stateB;
        ASSERT_TRUE(Run(FractalSettings{}, &stateA, a, &outA).figures.encoded);
        // The run's own result is kept as the reference: after the other document has written the
        // file, a new Apply must give exactly these samples.
        const std::vector<float> ownA = outA.samples;
        ASSERT_TRUE(Run(FractalSettings{}, &stateB, b, &outB).figures.encoded);
        const std::vector<float> ownB = outB.samples;

        // The file is B's now: A encodes again and shows its own picture.
        FractalRun r = Run(FractalSettings{}, &stateA, a, &outA);
        EXPECT_TRUE(r.figures.encoded);
        EXPECT_EQ(outA.samples, ownA);
        r = Run(FractalSettings{}, &stateB, b, &outB);
        EXPECT_TRUE(r.figures.encoded);
        EXPECT_EQ(outB.samples, ownB);
        r = Run(FractalSettings{}, &stateB, b, &outB);  // still B's file
        EXPECT_FALSE(r.figures.encoded);
        EXPECT_EQ(outB.samples, ownB);

        // A new start picture in the same dialog is encoded too.
        r = Run(FractalSettings{}, &stateB, a.rows == b.rows ? a : b, &outB);
        // With two 64 x 64 pictures the run above was given A's picture in B's state and has to
        // encode. With the 32 x 64 picture, A would not fit `outB`, so B's own picture was passed
        // again and its file is still valid.
        EXPECT_EQ(r.figures.encoded, a.rows == b.rows);
    }
    // A file changed by anything else is written again.
    Picture a = Synthetic(64, 64), out(64, 64);
    FractalModuleState state;
    Run(FractalSettings{}, &state, a, &out);
    std::vector<uint8_t> bytes = ostrel::test::ReadBytes(FilePath());
    // Flipping one bit of the last byte leaves the length as it was, so a comparison of sizes
    // alone would not see the change.
    bytes.back() ^= 1;
    ostrel::test::WriteBytes(FilePath(), bytes);
    EXPECT_TRUE(Run(FractalSettings{}, &state, a, &out).figures.encoded);
    // A missing file is treated like a changed one: the next Apply writes it anew, and the check
    // below expects no message about it.
    std::remove(FilePath().c_str());
    EXPECT_TRUE(Run(FractalSettings{}, &state, a, &out).figures.encoded);
    EXPECT_TRUE(messages.Empty());
}

TEST_F(FractalModuleTest, EncoderThatCannotWriteEndsTheRun) {
    // The output starts at 9, a marker that shows later whether a decoder has touched it.
    Picture input = Synthetic(32, 32), out(32, 32, 9.0f);
    ostrel::test::WriteText(dir.File("plain"), "not a folder");
    const std::string below = dir.File("plain") + "/out/";  // fails even for root
    FractalModuleState state;
    // The folder's path leads through a plain file, so opening the output fails with "Not a
    // directory", the reason that ends the message.
    FractalRun r = Run(FractalSettings{}, &state, input, &out, below);
    EXPECT_EQ(r.status, ostrel::RunStatus::Failed);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"FractalEncoder - Cannot open output file for write: " +
                                                          ostrel::platform::JoinPath(below, kFractalBitstreamFileName) +
                                                          ".\nNot a directory"});
    // A failed run leaves the report unset instead of giving an empty text.
    EXPECT_FALSE(r.report.has_value());
    EXPECT_FALSE(r.figures.encoded);
    EXPECT_EQ(out.samples[0], 9.0f);  // nothing decoded
    // The next Apply encodes, whatever the settings.
    r = Run(FractalSettings{}, &state, input, &out);
    // State, settings and picture are those of the failed run and only the folder is another, so
    // the failed attempt must not count as an encoding already made.
    EXPECT_TRUE(r.figures.encoded);
}

// A write of the file that fails is told with its own reason: a full disk
// (the file a link to /dev/full) as "Sorry, Disk Full", an I/O error
// (strace failing the writes, in a child run of this test that prints its
// messages) as one. The run ends there and the next Apply encodes.
TEST_F(FractalModuleTest, AFailedWriteIsToldWithItsReason) {
    Picture input = Synthetic(32, 32), out(32, 32, 9.0f);
    // The link bears the name the encoder writes to. Opening it succeeds and only the writing
    // fails, which separates this case from the one where the file cannot be opened.
    std::filesystem::create_symlink("/dev/full", FilePath());
    // Builds the expected message from the system's reason and the closing sentence, the two parts
    // in which the full disk and the I/O error differ.
    auto told = [this](const char* reason, const char* text) {
        return "FractalEncoder - Cannot write " + FilePath() + ": " + reason + "\n" + text;
    };
    FractalModuleState state;
    // The traced child runs this same test body. It makes one run, prints the messages for its
    // parent to read and returns, because the expectations further down are the parent's.
    if (ostrel::test::InTracedChild()) {
        Run(FractalSettings{}, &state, input, &out);
        ostrel::test::PrintMessageLines(messages.Texts());
        return;
    }
    FractalRun r = Run(FractalSettings{}, &state, input, &out);
    EXPECT_EQ(r.status, ostrel::RunStatus::Failed);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{told("No space left on device", "Sorry, Disk Full")});
    EXPECT_EQ(out.samples[0], 9.0f);  // nothing decoded

    // The full disk has been checked by now; only the I/O error needs strace.
    OSTREL_NEEDS_TOOL(ostrel::test::StraceWorks(), "strace (allowed to trace)");
    const auto run = ostrel::test::RunThisTestTraced("eio", "/dev/full", "write", "error=EIO");
    // If strace injected nothing, the child's output would say nothing about an I/O error, so this
    // is checked first.
    EXPECT_TRUE(run.injected) << run.result.output;
    // The child's file lies in its own folder.
    const std::string& said = run.result.output;
    // The search stops before the path, which is not known here, and the comparison resumes at the
    // reason. The line break inside the message is printed as "|", so the whole message is on one
    // line of the output.
    const size_t at = said.find("message: FractalEncoder - Cannot write ");
    ASSERT_NE(at, std::string::npos) << said;
    EXPECT_EQ(said.substr(said.find(": Input", at), said.find('\n', at) - said.find(": Input", at)),
              ": Input/output error|Sorry, File could not be saved");
}

// Whether the file still holds this picture's coding is told from its
// bytes on the disk: a read interrupted by a signal is made again, so an
// Apply that changes only the iterations decodes the file it has without
// encoding it again.
TEST_F(FractalModuleTest, AnInterruptedReadOfTheFileIsMadeAgain) {
    Picture input = Synthetic(32, 32), out(32, 32);
    // Makes two runs on a state of its own and tells whether the second encoded. The first has to,
    // since the state is new; the second changes only the iterations from 8 to 2.
    auto encodedTwice = [&](const std::string& folder) {
        FractalModuleState state;
        Run(FractalSettings{}, &state, input, &out, folder);
        FractalSettings fewer;
        fewer.iterations = 2;
        return Run(fewer, &state, input, &out, folder).figures.encoded;
    };
    // The child works in the folder its parent names, not in its own `dir`, because strace is told
    // to fail the reads of the file at the parent's path.
    if (const char* folder = ostrel::test::InTracedChild()) {
        std::printf("encoded twice: %d\n", encodedTwice(folder) ? 1 : 0);
        return;
    }
    // The same two runs without injected faults serve as the control.
    EXPECT_FALSE(encodedTwice(dir.Path() + "/"));
    OSTREL_NEEDS_TOOL(ostrel::test::StraceWorks(), "strace (allowed to trace)");
    // "when=1+2" fails the first matching read and then every second one: 1, 3, 5 and so on. A
    // read made again right after a failure therefore succeeds.
    const auto run = ostrel::test::RunThisTestTraced(dir.Path() + "/", FilePath(), "read", "error=EINTR:when=1+2");
    EXPECT_TRUE(run.injected) << run.result.output;
    EXPECT_NE(run.result.output.find("encoded twice: 0\n"), std::string::npos) << run.result.output;
}

TEST_F(FractalModuleTest, RefusedRuns) {
    FractalModuleState state;
    Picture input = Synthetic(32, 32), out(32, 32);
    // An empty folder name gets a status of its own, apart from Failed, so a caller can tell a
    // missing folder from a run that went wrong.
    FractalRun r = Run(FractalSettings{}, &state, input, &out, "");
    EXPECT_EQ(r.status, ostrel::RunStatus::NeedsFolder);
    EXPECT_EQ(messages.Last(), "Sorry: No User Output Directory Selected.\r\nPlease set the User Output Directory path!");

    struct Case {
        int rows, cols;
    };
    // The cases are rows by columns: one side above 4095, both sides below 4, and a picture too
    // small for the default maximum block.
    for (Case c : {Case{8, 4096}, Case{2, 2}, Case{16, 16}}) {  // 16 x 16 takes no 16 blocks
        // The list still holds the message of the previous run, and the comparison below is with
        // the whole list.
        messages.Clear();
        Picture p(c.rows, c.cols), o(c.rows, c.cols);
        r = Run(FractalSettings{}, &state, p, &o);
        EXPECT_EQ(r.status, ostrel::RunStatus::Failed);
        // The function takes the width first, hence columns before rows. After them come maximum
        // block, minimum block, scaling bits and offset bits, here the defaults.
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{FractalParameterFault(c.cols, c.rows, 16, 4, 4, 6)});
    }
    EXPECT_EQ(FractalParameterFault(4096, 8, 16, 4, 4, 6),
              "Fractal Image Coding - The picture is 4096 x 8 pixels: sides above 4095 pixels cannot be coded.");
    EXPECT_EQ(FractalParameterFault(2, 2, 16, 4, 4, 6),
              "Fractal Image Coding - The picture is 2 x 2 pixels: both sides must be at least 4 pixels.");
    // A refusal comes before the output file is opened: after all these runs it does not exist.
    EXPECT_FALSE(ostrel::platform::FileExists(FilePath()));
}

TEST_F(FractalModuleTest, ApplyOnBitmapsNamesTheResult) {
    CDib start, result;
    std::vector<int> values(32 * 32);
    // Steps of 7 wrap at 256, so i = 36 gives 252 and i = 37 gives 3. The picture has both slopes
    // and sharp edges.
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<int>((i * 7) % 256);
    ostrel::test::MakeGreyDib(&start, 32, 32, values, "tile");
    FractalModuleState state;
    FractalSettings s;
    // Both block sizes differ from the defaults, so the name below shows that these settings
    // reached the result: minimum 2, maximum 8, then threshold 8.
    s.maxBlock = 8;
    s.minBlock = 2;
    const FractalRun r = FractalApply(s, &state, start, dir.Path() + "/", &result);
    ASSERT_EQ(r.status, ostrel::RunStatus::Done);
    EXPECT_EQ(result.name, "FIC_tile_2_8_8_4_6_8");
    EXPECT_EQ(result.title, "FIC(tile): MinSz:2 MaxSz:8 Acc:8 Scal:4 Off:6 Iter:8");
    // `result` is passed in without a size; its dimensions come from the start bitmap.
    EXPECT_EQ(result.GetWidth(), 32);
    EXPECT_EQ(result.GetHeight(), 32);
    EXPECT_EQ(r.Result(1).information.rfind("FRACTAL ENCODED tile image\r\n", 0), 0u);
}

}  // namespace
