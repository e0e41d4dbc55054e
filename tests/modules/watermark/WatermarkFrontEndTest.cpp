// What the watermark dialogs run without a window: the workspace's wavelet
// operations, the DCT and wavelet dialogs' Embed and Recover, signature
// loading and the fixed texts.
#include <gtest/gtest.h>

#include <cstdio>

#include "imaging/Dib.h"
#include "modules/analysis/watermark/DctWatermarkApply.h"
#include "modules/analysis/watermark/WatermarkImages.h"
#include "modules/analysis/watermark/WatermarkSignature.h"
#include "modules/analysis/watermark/WatermarkTexts.h"
#include "modules/analysis/watermark/WatermarkWorkspace.h"
#include "modules/analysis/watermark/WaveletWatermarkApply.h"
#include "platform/MessageRecorder.h"
#include "platform/TextFormat.h"
#include "tests/modules/watermark/WatermarkTestPictures.h"
#include "tests/support/StraceFaults.h"
#include "tests/support/TestSupport.h"

namespace {

using ostrel::platform::Icon;
using ostrel::platform::MessageRecorder;
using ostrel::platform::MessageRequest;
using watermark_test::FromDib;
using watermark_test::RandomBytes;
using watermark_test::Textured;
using watermark_test::ToDib;

// The messages but the matrix layer's note on padded picture rows.
std::vector<MessageRequest> Shown(const MessageRecorder& messages) {
    // Whole requests are returned and not only their texts, so that the caption and icon can be
    // checked as well.
    std::vector<MessageRequest> shown;
    for (const auto& request : messages.Requests())
        if (request.text.rfind("For this image is the actual elements per line", 0) != 0) shown.push_back(request);
    return shown;
}

void ExpectOneMessage(const MessageRecorder& messages, const std::string& text, const std::string& caption,
                      Icon icon) {
    const auto shown = Shown(messages);
    // This must be an ASSERT: with no message shown, the lines below would index an empty vector.
    // It ends only this helper, not the calling test.
    ASSERT_EQ(shown.size(), 1u) << messages.Last();
    EXPECT_EQ(shown[0].text, text);
    EXPECT_EQ(shown[0].caption, caption);
    EXPECT_EQ(shown[0].icon, icon);
}

// The shape is compared before the bytes, so std::equal never runs past the end of the smaller
// matrix.
bool SamePixels(const ByteMatrix& a, const ByteMatrix& b) {
    return a.Width() == b.Width() && a.Height() == b.Height() && std::equal(a.Data(), a.Data() + a.Size(), b.Data());
}

// Works out the expected report from the pixels themselves, with three decimals for the PSNR. The
// line break and two spaces at the end are part of the report even when no signature size follows.
std::string PsnrReport(const ByteMatrix& host, const ByteMatrix& marked) {
    const std::string psnr = ostrel::platform::FormatText("%2.3f", WatermarkPsnr(host, marked));
    return "PSNR=" + psnr + " db\r\n  ";
}

// What a refused run and a detection have in common: not done, no report and none of the results 1
// to 3 to show. The outcome reaches the user as a message only.
void ExpectNothingShown(const WatermarkRun& run) {
    EXPECT_FALSE(run.Done());
    EXPECT_FALSE(run.report.has_value());
    for (int k = 1; k <= 3; ++k) EXPECT_FALSE(run.Result(k).shown);
}

constexpr const char* kDetected = "The watermark was detected !";
constexpr const char* kNotDetected = "The watermark was NOT detected !";

// ---- texts

TEST(WatermarkTexts, TechniqueReportsAndTheMultiplier) {
    EXPECT_EQ(TechniqueReport(WatermarkTechniqueKind::Lsb), "LSB Watermarking ready:");
    EXPECT_EQ(TechniqueReport(WatermarkTechniqueKind::Wavelet), "Wavelet Watermarking ready:");
    const std::string table = TechniqueReport(WatermarkTechniqueKind::Dct);
    EXPECT_EQ(table.rfind("JPEG quantization table:\r\n16 11 10 16 24 40 51 61\r\n12 12 14 19 26 58 60 55\r\n", 0), 0u)
        << table;
    EXPECT_TRUE(table.ends_with("\r\n72 92 95 98 112 100 103 99")) << table;
    const std::string opening = DctDialogOpeningReport();
    EXPECT_EQ(opening.rfind("  JPEG quantization table: \r\n16  11  10  16  24  40  51  61\r\n", 0), 0u) << opening;
    EXPECT_TRUE(opening.ends_with("\r\n72  92  95  98  112  100  103  99")) << opening;
    // One line break follows the heading and seven separate the eight table rows. The last row has
    // none, which is why the table must end in 99.
    EXPECT_EQ(std::count(opening.begin(), opening.end(), '\n'), 8);

    int multiplier = 1;
    std::vector<int> sequence;
    // Each result is fed back in as the next input. The step is 2n + 1, so 1 gives 3 and 127 gives
    // 255, after which it wraps to 1.
    for (int press = 0; press < 8; ++press) sequence.push_back(multiplier = NextMultiplier(multiplier));
    EXPECT_EQ(sequence, (std::vector<int>{3, 7, 15, 31, 63, 127, 255, 1}));
    // The number is padded to a fixed width, so 1 and 255 end in the same column.
    EXPECT_EQ(MultiplierText(1), "Multiplier =    1");
    EXPECT_EQ(MultiplierText(255), "Multiplier =  255");
}

// ---- signature files

TEST(WatermarkSignatureFile, TheTypeIsTheLastExtensionInAnyCase) {
    ostrel::test::TempDir dir;
    CDib picture;
    ToDib(RandomBytes(5, 3, 2), &picture, "sig");
    ASSERT_TRUE(picture.SaveDibFile(dir.File("SIG.BMP")));
    ASSERT_TRUE(picture.SaveTifFile(dir.File("sig.Tif"), true));
    // This file and the next hold a perfectly good bitmap, so only their names can cause the
    // refusal: one has another last extension, the other has no dot at all.
    ASSERT_TRUE(picture.SaveDibFile(dir.File("sig.bmp.txt")));
    ASSERT_TRUE(picture.SaveDibFile(dir.File("bmp")));
    for (const char* name : {"SIG.BMP", "sig.Tif"}) {
        SCOPED_TRACE(name);
        MessageRecorder messages;
        const auto loaded = LoadWatermarkSignature(dir.File(name));
        ASSERT_TRUE(loaded);
        EXPECT_TRUE(messages.Empty()) << messages.Last();
        EXPECT_EQ(loaded->GetWidth(), 5);
        EXPECT_TRUE(SamePixels(FromDib(*loaded), FromDib(picture)));
    }
    // The last path has .bmp in a folder name, which must not count as the file's extension.
    // missing.bmp has a fitting extension but no file behind it.
    for (const std::string& path : {dir.File("sig.bmp.txt"), dir.File("bmp"), dir.File("missing.bmp"),
                                   dir.Path() + "/x.bmp/sig.png"}) {
        SCOPED_TRACE(path);
        MessageRecorder messages;
        EXPECT_FALSE(LoadWatermarkSignature(path));
        // An ASSERT, because back() on an empty list would be undefined. The last message is the
        // one checked, since a reason from the system may come before the refusal.
        ASSERT_FALSE(messages.Empty());
        EXPECT_EQ(messages.Requests().back().text, "Error loading file !");
        EXPECT_EQ(messages.Requests().back().caption, "Error");
        EXPECT_EQ(messages.Requests().back().icon, Icon::Error);
    }
}

// A signature file that is there but cannot be opened is named with the
// system's reason before the refusal, never taken for a missing one
// (strace fails its opens in a run of this test).
TEST(WatermarkSignatureFile, ASignatureThatCannotBeOpenedIsNamedWithItsReason) {
    // The test starts itself again under strace, and this branch is what the traced child runs. It
    // only prints what it saw and returns; the parent below does the checking on the captured
    // output.
    if (const char* path = ostrel::test::InTracedChild()) {
        MessageRecorder messages;
        const auto loaded = LoadWatermarkSignature(path);
        std::printf("loaded: %d\n", loaded ? 1 : 0);
        ostrel::test::PrintMessageLines(messages.Texts());
        return;
    }
    OSTREL_NEEDS_TOOL(ostrel::test::StraceWorks(), "strace (allowed to trace)");
    ostrel::test::TempDir dir;
    CDib picture;
    ToDib(RandomBytes(5, 3, 2), &picture, "sig");
    // Both file types are tried, since each must report a failed open in the same way.
    for (const char* name : {"sig.bmp", "sig.tif"}) {
        const std::string path = dir.File(name);
        ASSERT_TRUE(std::string(name) == "sig.bmp" ? picture.SaveDibFile(path) : picture.SaveTifFile(path, true));
        for (const char* reason : {"Permission denied", "Input/output error"}) {
            SCOPED_TRACE(std::string(name) + ", " + reason);
            // The injected error has to match the reason expected in the message: EACCES reads as
            // "Permission denied" and EIO as "Input/output error". The first letter is enough to
            // choose between them.
            const auto run = ostrel::test::RunThisTestTraced(
                path, path, "openat", reason[0] == 'P' ? "error=EACCES" : "error=EIO");
            // Checks that the fault really struck an open of this file; otherwise the child's
            // output would say nothing about a failed open.
            ASSERT_TRUE(run.injected) << run.result.output;
            // The whole run of lines is matched as one string, which fixes the order too: the
            // reason naming the file comes first and the general refusal second.
            EXPECT_NE(run.result.output.find("loaded: 0\nmessage: The file " + path + " could not be read: " + reason +
                                             "\nmessage: Error loading file !\n"),
                      std::string::npos)
                << run.result.output;
        }
    }
}

TEST(WatermarkSignatureFile, ALoadedSignatureShowsInResultTwoAlone) {
    CDib signature, result2;
    ToDib(RandomBytes(4, 4, 3), &signature, "sig");
    const WatermarkRun run = ShowLoadedSignature(signature, result2, "the report");
    ASSERT_TRUE(run.Done());
    EXPECT_FALSE(run.Result(1).shown);
    EXPECT_TRUE(run.Result(2).shown);
    EXPECT_FALSE(run.Result(3).shown);
    // The report travels with result 1 even though that result is not shown, so the information
    // must be set independently of the shown flag.
    EXPECT_EQ(run.Result(1).information, "the report");
    EXPECT_EQ(run.Result(2).title, "Signature") << "the window is titled although the file gave no title";
    EXPECT_EQ(result2.title, "Signature");
    EXPECT_TRUE(SamePixels(FromDib(result2), FromDib(signature)));
}

// ---- the workspace's wavelet operations

class WorkspaceWaveletTest : public testing::Test {
protected:
    // 128 x 96 is large enough for the wavelet technique, which refuses the 64 x 96 picture used
    // further down. The key is set by hand, as no dialog page is there to fill it in.
    void SetUp() override {
        ToDib(Textured(128, 96), &start, "host");
        workspace.k1 = 1;
        workspace.k2 = 2;
        workspace.k3 = 3;
    }
    // Bundles the fixture's own pictures, so what an operation writes is afterwards read from
    // result1 to result3 directly.
    WatermarkPictures Pictures() { return {start, result1, result2, result3}; }
    // Detection gives its verdict as a message alone, so each call also checks that the run itself
    // has nothing to show.
    void Detect(const char* verdict) {
        MessageRecorder messages;
        const WatermarkRun run = WaveletDetect(workspace, Pictures());
        ExpectOneMessage(messages, verdict, "Detection results", Icon::Information);
        ExpectNothingShown(run);
    }

    CDib start, result1, result2, result3;
    WatermarkWorkspace workspace;
};

TEST_F(WorkspaceWaveletTest, EmbedShowsTheMarkAndItsDifferenceAndDetectFindsIt) {
    // 7 is neither the starting multiplier 1 nor the 255 used by the two separate dialogs, so the
    // difference picture can match only if the workspace's value was applied.
    workspace.multiplier = 7;
    MessageRecorder messages;
    const WatermarkRun run = WaveletEmbed(workspace, Pictures());
    EXPECT_TRUE(Shown(messages).empty()) << messages.Last();
    ASSERT_TRUE(run.Done());
    // The host can still be read after the run because the workspace's Embed leaves the start
    // picture unmarked.
    const ByteMatrix host = FromDib(start), marked = FromDib(result1);
    EXPECT_FALSE(SamePixels(host, marked));
    EXPECT_TRUE(SamePixels(FromDib(result2), DifferenceImage(marked, host, 7)));
    EXPECT_EQ(*run.report, PsnrReport(host, marked));
    EXPECT_EQ(workspace.report, *run.report);
    EXPECT_EQ(run.Result(1).title, "WAVELET Watermarked image");
    EXPECT_EQ(run.Result(1).information, *run.report);
    EXPECT_EQ(run.Result(2).title, "Difference for WAVELET embeding");
    EXPECT_TRUE(run.Result(1).shown && run.Result(2).shown);
    EXPECT_FALSE(run.Result(3).shown);  // its window closes
    EXPECT_TRUE(workspace.embedded);
    EXPECT_TRUE(SamePixels(FromDib(workspace.keptImage), marked));

    // Detection reads result 1, so the kept marked picture is copied there first. Overwriting
    // result 1 with the start picture then makes the mark vanish, although the kept image still
    // has it.
    CopyImageToRecover(workspace, Pictures());
    Detect(kDetected);
    result1.Copy(start);
    Detect(kNotDetected);
    workspace.k1 = 4;  // another key
    // Result 1 held the unmarked picture, so the marked one is put back. The failed detection that
    // follows is then due to the changed key alone.
    CopyImageToRecover(workspace, Pictures());
    Detect(kNotDetected);
}

TEST_F(WorkspaceWaveletTest, APictureTheTechniqueRefusesIsAMessageNotAResult) {
    ToDib(Textured(64, 96), &start, "narrow");
    MessageRecorder messages;
    const WatermarkRun run = WaveletEmbed(workspace, Pictures());
    ExpectOneMessage(messages, "Check image sizes !", "Error", Icon::Error);
    ExpectNothingShown(run);
    // A refused embedding still counts as embedded, and the kept image is then the unmarked start
    // picture. The copy below therefore hands that narrow picture to detection, which refuses it
    // as well.
    EXPECT_TRUE(workspace.embedded);
    EXPECT_TRUE(SamePixels(FromDib(workspace.keptImage), FromDib(start)));
    messages.Clear();
    CopyImageToRecover(workspace, Pictures());
    WaveletDetect(workspace, Pictures());
    ExpectOneMessage(messages, "Check image sizes !", "Error", Icon::Error);  // no verdict on it
}

// ---- the DCT watermarking dialog's operations

class DctDialogRunTest : public testing::Test {
protected:
    void SetUp() override {
        ToDib(Textured(64, 48), &start, "host");
        state.k1 = 1;
        state.k2 = 2;
        state.k3 = 3;
    }
    // The state only points to the fixture's signature, so a further Load changes the picture
    // behind the same pointer. Leaving Load out is how a test runs without a signature.
    void Load(const ByteMatrix& m) {
        ToDib(m, &signature, "sig");
        state.signature = &signature;
    }
    // Embed is given the start picture as an argument of its own because it writes the mark into
    // it. Calling it twice in one test marks a picture that is already marked.
    WatermarkRun Embed() { return DctWatermarkEmbed(state, start, result1, result2, result3); }
    WatermarkRun Recover() { return DctWatermarkRecover(state, {start, result1, result2, result3}); }

    CDib start, result1, result2, result3, signature;
    DctDialogState state;
};

TEST_F(DctDialogRunTest, EmbedMarksTheStartPictureItself) {
    ByteMatrix bits(6, 4);
    // Every third pixel is 0 and the others are 200. The lowest bit of 200 is clear, so these
    // pixels come back white only if any non-zero value counts as a set bit.
    for (int i = 0; i < 24; ++i) bits.SetAt(i, static_cast<unsigned char>(i % 3 ? 200 : 0));
    Load(bits);
    const ByteMatrix host = FromDib(start);
    MessageRecorder messages;
    const WatermarkRun run = Embed();
    EXPECT_TRUE(Shown(messages).empty()) << messages.Last();
    ASSERT_TRUE(run.Done());
    const ByteMatrix marked = FromDib(result1), difference = FromDib(result3);
    EXPECT_TRUE(SamePixels(FromDib(start), marked));  // later runs see the mark
    int changed = 0;
    for (size_t i = 0; i < host.Size(); ++i) {
        const int d = std::abs(int{marked.Data()[i]} - int{host.Data()[i]});
        // Multiplying by 255 and keeping the low byte equals negating the change: a change of 1
        // gives 255, a change of 2 gives 254, and an unchanged pixel stays 0.
        ASSERT_EQ(difference.Data()[i], (-d) & 0xFF) << i;  // the smallest changes brightest
        changed += d != 0;
    }
    EXPECT_GT(changed, 0);
    const std::string psnr = ostrel::platform::FormatText("%2.3f", WatermarkPsnr(host, marked));
    // Three spaces stand before "Watermark size": two end the PSNR part, as in PsnrReport, and one
    // belongs to the size text.
    EXPECT_EQ(*run.report, "PSNR=" + psnr + " db\r\n   Watermark size:\r\n  Wx: 6\r\n  Wy: 4");
    EXPECT_EQ(state.report, *run.report);
    EXPECT_EQ(run.Result(1).title, "Watermarked image");
    EXPECT_EQ(run.Result(2).title, "Signature");
    EXPECT_EQ(run.Result(3).title, "Difference for Embeding");
    EXPECT_EQ(run.Result(1).information, *run.report);
    EXPECT_TRUE(SamePixels(FromDib(result2), bits));

    // Read back at the signature's size: every pixel black or white, and
    // with a large difference every block carries its bit.
    state.signatureWidth = 6;
    state.signatureHeight = 4;
    messages.Clear();
    const WatermarkRun read = Recover();
    ASSERT_TRUE(read.Done()) << messages.Last();
    const ByteMatrix recovered = FromDib(result1);
    ASSERT_EQ(recovered.Width(), 6);
    ASSERT_EQ(recovered.Height(), 4);
    int agreeing = 0;
    for (int i = 0; i < 24; ++i) {
        ASSERT_TRUE(recovered.GetAt(i) == 0 || recovered.GetAt(i) == 255);
        agreeing += (recovered.GetAt(i) == 255) == (bits.GetAt(i) != 0);
    }
    // The difference is left at its initial value here, so up to 4 of the 24 bits may read
    // wrongly. The test with a difference of 40 wants every bit.
    EXPECT_GE(agreeing, 20);
    EXPECT_EQ(read.Result(1).title, "Watermark image");
    EXPECT_EQ(read.Result(2).title, "Signature");
    EXPECT_EQ(read.Result(3).title, "Difference for Recovering");
    // Recovering makes no report of its own; the result carries the one that Embed left in the
    // state.
    EXPECT_EQ(read.Result(1).information, state.report);
    EXPECT_TRUE(SamePixels(FromDib(result3), DifferenceImage(recovered, bits, 255)));
}

TEST_F(DctDialogRunTest, ALargeDifferenceCarriesEveryBit) {
    state.difference = 40.0;
    // 8 x 6 is the largest signature for this host: 64 x 48 has 8 * 6 = 48 blocks and each carries
    // one pixel, so every block is used.
    const ByteMatrix bits = RandomBytes(8, 6, 5);
    Load(bits);
    ASSERT_TRUE(Embed().Done());
    state.signatureWidth = 8;
    state.signatureHeight = 6;
    ASSERT_TRUE(Recover().Done());
    const ByteMatrix recovered = FromDib(result1);
    for (int i = 0; i < 48; ++i) EXPECT_EQ(recovered.GetAt(i), bits.GetAt(i) ? 255 : 0) << i;
}

TEST_F(DctDialogRunTest, RecoverWithoutASignatureShowsTheReadImageAlone) {
    MessageRecorder messages;
    const WatermarkRun run = Recover();  // Size page at 4 x 4
    ASSERT_TRUE(run.Done()) << messages.Last();
    EXPECT_TRUE(run.Result(1).shown);
    EXPECT_FALSE(run.Result(2).shown);  // windows 2 and 3 close
    EXPECT_FALSE(run.Result(3).shown);
    const ByteMatrix read = FromDib(result1);
    ASSERT_EQ(read.Width(), 4);
    ASSERT_EQ(read.Height(), 4);
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(read.GetAt(i) == 0 || read.GetAt(i) == 255);
}

TEST_F(DctDialogRunTest, RefusalsAreMessagesAndLeaveTheStartPicture) {
    const ByteMatrix host = FromDib(start);
    {
        MessageRecorder messages;
        ExpectNothingShown(Embed());
        ExpectOneMessage(messages, "Load signature file first !", "Error", Icon::Error);
    }
    // A size as the Size page would give it, with the message Recover must answer. 7 x 7 needs 49
    // blocks, one more than the host has.
    struct Case {
        int width, height;
        const char* message;
    };
    // 64 x 48 has 48 whole blocks; 1 x 1 is the refusal's own shape; an
    // empty size is no picture.
    for (const Case& c : {Case{7, 7, kDctSignatureTooLarge}, Case{1, 1, kDctSignatureTooLarge},
                          Case{0, 4, "Check image sizes !"}, Case{-2, 4, "Check image sizes !"}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        state.signatureWidth = c.width;
        state.signatureHeight = c.height;
        MessageRecorder messages;
        ExpectNothingShown(Recover());
        ExpectOneMessage(messages, c.message, "Error", Icon::Error);
    }
    // The size in the state is still -2 x 4 from the last case, yet the refusal is about size 7 x
    // 7: Embed goes by the signature's own dimensions.
    Load(RandomBytes(7, 7, 1));
    MessageRecorder messages;
    ExpectNothingShown(Embed());
    ExpectOneMessage(messages, kDctSignatureTooLarge, "Error", Icon::Error);
    EXPECT_TRUE(SamePixels(FromDib(start), host));
    // Block positions run from 0 to 7, so 8 is the first one outside. The 2 x 2 signature fits
    // easily, which leaves the position as the only ground for refusal.
    state.row2 = 8;  // outside the block: the technique's own message
    messages.Clear();
    Load(RandomBytes(2, 2, 1));
    ExpectNothingShown(Embed());
    EXPECT_EQ(Shown(messages).size(), 1u);
    EXPECT_TRUE(SamePixels(FromDib(start), host));
}

// Signatures of one byte and of one bit's worth of pixels run clean.
TEST_F(DctDialogRunTest, TinySignatures) {
    for (const auto& [width, height] : {std::pair{8, 1}, std::pair{1, 1}}) {
        SCOPED_TRACE(width);
        Load(RandomBytes(width, height, 6));
        MessageRecorder messages;
        ASSERT_TRUE(Embed().Done()) << messages.Last();
        state.signatureWidth = width;
        state.signatureHeight = height;
        // Only 8 x 1 can be read back. A 1 x 1 signature embeds, but Recover refuses that size
        // because its refusal is itself signalled by a 1 x 1 picture.
        EXPECT_EQ(Recover().Done(), width * height > 1);
    }
}

// ---- the wavelet watermarking dialog's operations

class WaveletDialogRunTest : public testing::Test {
protected:
    void SetUp() override {
        ToDib(Textured(128, 96), &start, "host");
        state.k1 = 1;
        state.k2 = 2;
        state.k3 = 3;
    }
    // There are only two result pictures here, the marked image and the difference; with no
    // signature to show, result 3 stays closed.
    WatermarkRun Embed() { return WaveletWatermarkEmbed(state, start, result1, result2); }
    void ExpectVerdict(const char* verdict) {
        MessageRecorder messages;
        ExpectNothingShown(WaveletWatermarkDetect(state, start, result1));
        ExpectOneMessage(messages, verdict, "Detection results", Icon::Information);
    }

    CDib start, result1, result2;
    WaveletDialogState state;
};

TEST_F(WaveletDialogRunTest, EmbedMarksTheStartPictureAndDetectFindsItWhateverTheStrength) {
    ExpectVerdict(kNotDetected);
    const ByteMatrix host = FromDib(start);
    const WatermarkRun run = Embed();
    ASSERT_TRUE(run.Done());
    const ByteMatrix marked = FromDib(result1);
    EXPECT_TRUE(SamePixels(FromDib(start), marked));
    EXPECT_TRUE(SamePixels(FromDib(result2), DifferenceImage(marked, host, 255)));
    EXPECT_EQ(*run.report, PsnrReport(host, marked));
    EXPECT_EQ(state.info, *run.report);
    EXPECT_EQ(run.Result(1).title, "Watermarked image");
    EXPECT_EQ(run.Result(2).title, "Difference");
    EXPECT_FALSE(run.Result(3).shown);
    // Alpha is changed after embedding, and even 0.0 still finds the mark, so detection must not
    // depend on the strength now set. Only the key counts, as the change of k3 shows.
    for (double alpha : {0.0, 0.1, 5.0}) {
        state.alpha = alpha;
        ExpectVerdict(kDetected);
    }
    state.k3 = 9;
    ExpectVerdict(kNotDetected);
}

TEST_F(WaveletDialogRunTest, TwoEmbedsAccumulateAndTheSecondDifferenceShowsTheSecondMark) {
    ASSERT_TRUE(Embed().Done());
    // Copied before the second Embed, which marks the same start picture again. The second
    // difference is measured against this copy, not against the picture before any marking.
    const ByteMatrix first = FromDib(start);
    ASSERT_TRUE(Embed().Done());
    const ByteMatrix second = FromDib(start);
    EXPECT_FALSE(SamePixels(first, second));
    EXPECT_TRUE(SamePixels(FromDib(result2), DifferenceImage(second, first, 255)));
}

TEST_F(WaveletDialogRunTest, AnOddSizedPictureIsDetected) {
    // Neither side divides evenly by two. The result must keep the odd width and the mark must
    // still be found in it.
    ToDib(Textured(127, 95), &start, "odd");
    ASSERT_TRUE(Embed().Done());
    EXPECT_EQ(result1.GetWidth(), 127);
    ExpectVerdict(kDetected);
}

TEST_F(WaveletDialogRunTest, ARefusedHostShowsErrorEmbeddingAndNothingElse) {
    // A height of 120 does not make up for a width of 80: the host is refused all the same.
    ToDib(Textured(80, 120), &start, "small");
    const ByteMatrix host = FromDib(start);
    MessageRecorder messages;
    ExpectNothingShown(Embed());
    ExpectOneMessage(messages, "Error embedding !", "Error", Icon::Error);
    EXPECT_TRUE(SamePixels(FromDib(start), host));
    messages.Clear();
    // Detection refuses the same picture with a message of its own and gives no verdict, so a host
    // too small to judge is never reported as unmarked.
    WaveletWatermarkDetect(state, start, result1);
    ExpectOneMessage(messages, "Check image sizes !", "Error", Icon::Error);
}

}  // namespace
