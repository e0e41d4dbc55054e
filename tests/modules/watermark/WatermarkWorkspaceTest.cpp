// The workspace's LSB and DCT operations on the document's pictures: their
// messages, titles, reports, shown windows and the kept image.
#include <gtest/gtest.h>

#include <cstdio>

#include "imaging/Dib.h"
#include "modules/analysis/watermark/WatermarkImages.h"
#include "modules/analysis/watermark/WatermarkWorkspace.h"
#include "platform/MessageRecorder.h"
#include "platform/TextFormat.h"
#include "tests/modules/watermark/WatermarkTestPictures.h"
#include "tests/support/BmpFixture.h"
#include "tests/support/TestSupport.h"

namespace {

using ostrel::platform::Icon;
using ostrel::platform::MessageRecorder;
using watermark_test::FromDib;
using watermark_test::RandomBytes;
using watermark_test::Textured;
using watermark_test::ToDib;

// The messages but the matrix layer's note on padded picture rows, which
// every picture whose width is not a multiple of 4 brings.
std::vector<ostrel::platform::MessageRequest> Errors(const MessageRecorder& messages) {
    std::vector<ostrel::platform::MessageRequest> errors;
    // With a start position of 0, rfind can match only at the very beginning, so a nonzero result
    // means the text lacks this prefix.
    for (const auto& request : messages.Requests())
        if (request.text.rfind("For this image is the actual elements per line", 0) != 0) errors.push_back(request);
    return errors;
}

// Holds the document's pictures and the workspace that the operations work on. SetUp gives a host
// and keys but no signature, so a test chooses between LoadSignature and the unloaded state. The
// operations write their output into the result members, which the tests then read back as
// matrices.
class WatermarkWorkspaceTest : public testing::Test {
protected:
    void SetUp() override {
        // 64 x 48 gives 3072 pixels for LSB and 8 x 6 = 48 whole blocks for DCT; the size limits
        // in the tests below rest on these numbers.
        ToDib(Textured(64, 48), &start, "host");
        workspace.k1 = 1;
        workspace.k2 = 2;
        workspace.k3 = 3;
    }
    // As the dialog loads a signature: recorded size, and a copy in result 2.
    void LoadSignature(const ByteMatrix& m) {
        ToDib(m, &signature, "sig");
        // The workspace keeps a pointer to the fixture's member, so reloading that picture changes
        // what the workspace sees. The recorded width and height do not follow and must be set
        // again.
        workspace.signature = &signature;
        workspace.signatureWidth = m.Width();
        workspace.signatureHeight = m.Height();
        result2.Copy(signature);
    }
    // Built anew for each call; the operations' changes show up in the fixture's own pictures, so
    // this hands over access to them, not copies.
    WatermarkPictures Pictures() { return {start, result1, result2, result3}; }
    void ExpectOneError(const MessageRecorder& messages, const std::string& text) {
        const auto errors = Errors(messages);
        // A failed ASSERT leaves only this helper, and the calling test runs on. It is needed here
        // because the lines below index errors[0].
        ASSERT_EQ(errors.size(), 1u) << messages.Last();
        EXPECT_EQ(errors[0].text, text);
        EXPECT_EQ(errors[0].caption, "Error");
        EXPECT_EQ(errors[0].icon, Icon::Error);
    }

    // Members are destroyed in reverse order, so the workspace, which points at the signature,
    // goes before it. Keep it declared last.
    CDib start, result1, result2, result3, signature;
    WatermarkWorkspace workspace;
};

TEST_F(WatermarkWorkspaceTest, EmbeddingWithoutASignatureIsRefused) {
    MessageRecorder messages;
    const WatermarkRun lsb = LsbEmbed(workspace, Pictures());
    ExpectOneError(messages, "Load signature file first!");
    EXPECT_FALSE(lsb.Done());
    EXPECT_EQ(FromDib(result1).Data()[0], FromDib(start).Data()[0]);  // a fresh copy of the start picture
    // Without this the LSB message would still be counted and the DCT check would find two errors.
    // The two texts differ by the space before the exclamation mark.
    messages.Clear();
    const WatermarkRun dct = DctEmbed(workspace, Pictures());
    ExpectOneError(messages, "Load signature file first !");
    EXPECT_FALSE(dct.Done());
    // A missing signature stops the run before anything is kept, unlike a size refusal, which does
    // set this flag.
    EXPECT_FALSE(workspace.embedded);
}

TEST_F(WatermarkWorkspaceTest, LsbEmbedShowsTheMarkTheSignatureAndTheDifference) {
    LoadSignature(RandomBytes(10, 6, 9));
    // An LSB mark alters a pixel by at most 1, so the difference picture holds just 0 and the
    // multiplier: 1 shows the raw change, 255 turns each changed pixel white.
    for (int multiplier : {1, 255}) {
        SCOPED_TRACE(multiplier);
        workspace.multiplier = multiplier;
        MessageRecorder messages;
        const WatermarkRun run = LsbEmbed(workspace, Pictures());
        EXPECT_TRUE(Errors(messages).empty()) << messages.Last();
        ASSERT_TRUE(run.Done());
        const ByteMatrix host = FromDib(start), marked = FromDib(result1), difference = FromDib(result3);
        const std::string psnr = ostrel::platform::FormatText("%2.3f", WatermarkPsnr(host, marked));
        const std::string report = "PSNR=" + psnr + " db\r\n   Watermark size:\r\n  Wx: 10\r\n  Wy: 6";
        EXPECT_EQ(*run.report, report);
        EXPECT_EQ(workspace.report, report);
        EXPECT_EQ(run.Result(1).title, "LSB Watermarked image");
        EXPECT_EQ(run.Result(1).information, report);
        EXPECT_EQ(run.Result(2).title, "Signature");
        EXPECT_EQ(run.Result(3).title, "Difference for LSB embeding");
        EXPECT_EQ(result1.title, "LSB Watermarked image");
        EXPECT_EQ(result3.title, "Difference for LSB embeding");
        for (int k = 1; k <= 3; ++k) EXPECT_TRUE(run.Result(k).shown);
        for (size_t i = 0; i < host.Size(); ++i)
            ASSERT_EQ(difference.Data()[i], marked.Data()[i] != host.Data()[i] ? multiplier : 0);
        EXPECT_TRUE(workspace.embedded);
        // The marked picture is also stored apart from result 1, and that copy is what a later
        // recovery reads.
        EXPECT_EQ(FromDib(workspace.keptImage).Data()[5], marked.Data()[5]);
    }
}

TEST_F(WatermarkWorkspaceTest, AnUnchangedHostReportsAnInfinitePsnr) {
    ByteMatrix even(64, 48);
    // The remainder keeps the values at 0 to 198, so doubling never overflows a byte and each
    // lowest bit is 0. With no pixel changed the squared error is 0, and the report prints a word
    // in place of a number.
    for (size_t i = 0; i < even.Size(); ++i) even.Data()[i] = static_cast<unsigned char>(2 * (i % 100));
    ToDib(even, &start, "even");
    LoadSignature(ByteMatrix(3, 2));  // all bits 0 on an all-even host: nothing changes
    const WatermarkRun run = LsbEmbed(workspace, Pictures());
    ASSERT_TRUE(run.Done());
    EXPECT_EQ(*run.report, "PSNR=Infinite db\r\n   Watermark size:\r\n  Wx: 3\r\n  Wy: 2");
}

TEST_F(WatermarkWorkspaceTest, RefusedEmbeddingsKeepTheUnmarkedPicture) {
    struct Case {
        int hostWidth, hostHeight, signatureWidth, signatureHeight;
        bool dct;
        const char* message;
    };
    // The sizes sit at the limits. LSB: 17 bytes for 16 pixels, and 1 x 1, refused although one
    // pixel could hold one bit. DCT counts whole blocks per side: 16 x 16 has 4 for 5 bytes; 20 x
    // 20 has 2 x 2 = 4 for 6, though 400 / 64 would allow 6; 7 x 100 has none across, though 700 /
    // 64 gives 10.
    for (const Case& c : {Case{4, 4, 17, 1, false, "Signature image size is too large !"},
                          Case{1, 1, 1, 1, false, "Signature image size is too large !"},
                          Case{16, 16, 5, 1, true, "Check image sizes !"},
                          Case{20, 20, 3, 2, true, "Check image sizes !"},
                          Case{7, 100, 1, 1, true, "Check image sizes !"}}) {
        SCOPED_TRACE(testing::Message() << c.hostWidth << "x" << c.hostHeight << (c.dct ? " DCT" : " LSB"));
        ToDib(Textured(c.hostWidth, c.hostHeight), &start, "small");
        LoadSignature(RandomBytes(c.signatureWidth, c.signatureHeight, 4));
        // Cleared on each pass because a refused run sets it again, which the check below relies
        // on.
        workspace.embedded = false;
        MessageRecorder messages;
        const WatermarkRun run = c.dct ? DctEmbed(workspace, Pictures()) : LsbEmbed(workspace, Pictures());
        ExpectOneError(messages, c.message);
        EXPECT_FALSE(run.Done());
        EXPECT_FALSE(run.report.has_value());
        for (int k = 1; k <= 3; ++k) EXPECT_FALSE(run.Result(k).shown);
        // Even a refusal counts as an embedding: the kept image becomes the plain start picture,
        // so a later recovery would read that.
        EXPECT_TRUE(workspace.embedded);
        EXPECT_EQ(FromDib(workspace.keptImage).Data()[0], FromDib(start).Data()[0]);
        EXPECT_EQ(workspace.keptImage.GetWidth(), c.hostWidth);
    }
}

TEST_F(WatermarkWorkspaceTest, LsbRecoverReadsTheKeptImageAfterAnEmbedding) {
    const ByteMatrix sig = RandomBytes(8, 5, 2);
    LoadSignature(sig);
    ASSERT_TRUE(LsbEmbed(workspace, Pictures()).Done());
    // Saved now because recovery shows the embedding's report again as result 1's information,
    // while its own run.report stays empty.
    const std::string report = workspace.report;
    result1.Copy(start);  // the user's other work must not matter
    // CopyImageToRecover has to run before LsbRecover: it fetches the kept image, so overwriting
    // result 1 here does no harm.
    CopyImageToRecover(workspace, Pictures());
    MessageRecorder messages;
    const WatermarkRun run = LsbRecover(workspace, Pictures());
    EXPECT_TRUE(Errors(messages).empty()) << messages.Last();
    ASSERT_TRUE(run.Done());
    const ByteMatrix recovered = FromDib(result1);
    ASSERT_EQ(recovered.Width(), 8);
    ASSERT_EQ(recovered.Height(), 5);
    for (size_t i = 0; i < sig.Size(); ++i) EXPECT_EQ(recovered.Data()[i], (sig.Data()[i] & 1) ? 255 : 0);
    EXPECT_EQ(run.Result(1).title, "LSB Recovered image");
    EXPECT_EQ(run.Result(1).information, report);
    EXPECT_EQ(run.Result(2).title, "Signature");
    EXPECT_EQ(run.Result(3).title, "Difference for LSB recovering");
    EXPECT_FALSE(run.report.has_value());  // the report stays
    EXPECT_EQ(result1.GetBitCount(), 24);
    const ByteMatrix difference = FromDib(result3);
    // The recovered side is only 0 or 255, so the difference is large even for a perfect recovery:
    // a signature byte of 200 recovers as 0 and differs by 200, while 201 recovers as 255 and
    // differs by 54.
    for (size_t i = 0; i < sig.Size(); ++i)
        EXPECT_EQ(difference.Data()[i], static_cast<unsigned char>(std::abs(recovered.Data()[i] - sig.Data()[i])));
}

TEST_F(WatermarkWorkspaceTest, RecoverBeforeAnyEmbeddingReadsTheStartPicture) {
    // Recovery needs only the size of the signature, not its picture; the size sets how many
    // positions are read and the shape of result 1.
    workspace.signatureWidth = 4;
    workspace.signatureHeight = 4;
    CopyImageToRecover(workspace, Pictures());
    const WatermarkRun run = LsbRecover(workspace, Pictures());  // no signature loaded: result 1 only
    ASSERT_TRUE(run.Done());
    EXPECT_TRUE(run.Result(1).shown);
    EXPECT_FALSE(run.Result(2).shown);
    EXPECT_FALSE(run.Result(3).shown);
    EXPECT_EQ(result1.GetWidth(), 4);
    const ByteMatrix recovered = FromDib(result1);
    // The start picture carries no mark, so the bits mean nothing and just their two possible
    // values can be checked.
    for (size_t i = 0; i < recovered.Size(); ++i) EXPECT_TRUE(recovered.Data()[i] == 0 || recovered.Data()[i] == 255);
}

TEST_F(WatermarkWorkspaceTest, RecoverRefusesASignatureLargerThanThePicture) {
    for (bool dct : {false, true}) {
        workspace.signatureWidth = dct ? 7 : 1;
        workspace.signatureHeight = dct ? 7 : 1;  // 1 x 1 always ends LSB Recover; 49 > 48 DCT blocks
        CopyImageToRecover(workspace, Pictures());
        MessageRecorder messages;
        // Both recoveries give the same message, while LsbEmbed words its size refusal
        // differently.
        const WatermarkRun run = dct ? DctRecover(workspace, Pictures()) : LsbRecover(workspace, Pictures());
        ExpectOneError(messages, "Check image sizes !");
        EXPECT_FALSE(run.Done());
    }
}

TEST_F(WatermarkWorkspaceTest, DctEmbedAndRecoverWithTheirTitles) {
    const ByteMatrix sig = RandomBytes(6, 5, 8);
    LoadSignature(sig);
    // A wide gap between the coefficients lets all 30 bits survive rounding to bytes; the titles
    // print it with three decimals.
    workspace.difference = 20.0;
    // One recorder spans both runs, so the later check for no errors covers the embedding too.
    MessageRecorder messages;
    const WatermarkRun embed = DctEmbed(workspace, Pictures());
    ASSERT_TRUE(embed.Done());
    EXPECT_EQ(embed.Result(1).title, "DCT Watermarked image. Difference = 20.000");
    EXPECT_EQ(embed.Result(2).title, "Signature");
    EXPECT_EQ(embed.Result(3).title, "Difference for DCT embeding. Difference = 20.000");
    // The PSNR figure itself is left open; only the start of the report and its size lines are
    // fixed.
    EXPECT_EQ(embed.report->rfind("PSNR=", 0), 0u);
    EXPECT_NE(embed.report->find("\r\n  Wx: 6\r\n  Wy: 5"), std::string::npos);

    CopyImageToRecover(workspace, Pictures());
    const WatermarkRun recover = DctRecover(workspace, Pictures());
    EXPECT_TRUE(Errors(messages).empty()) << messages.Last();
    ASSERT_TRUE(recover.Done());
    EXPECT_EQ(recover.Result(1).title, "DCT Recovered image");
    EXPECT_EQ(recover.Result(2).title, "Signature");
    EXPECT_EQ(recover.Result(3).title, "Difference for DCT recovering");
    EXPECT_EQ(result1.name, start.name);  // the format came from the start picture
    const ByteMatrix recovered = FromDib(result1);
    ASSERT_EQ(recovered.Size(), sig.Size());
    for (size_t i = 0; i < sig.Size(); ++i) EXPECT_EQ(recovered.Data()[i], sig.Data()[i] ? 255 : 0) << i;
}

TEST_F(WatermarkWorkspaceTest, DctPositionsOutsideTheBlockAreRefusedWithOneMessage) {
    LoadSignature(RandomBytes(2, 2, 1));
    // Rows and columns run from 0 to 7. The pairs try a negative row, the first row past the end,
    // and a column past the end with a valid row. The 2 x 2 signature fits the 48 blocks, so its
    // size cannot be the cause of the refusal.
    for (auto [row, col] : {std::pair{-1, 3}, std::pair{8, 1}, std::pair{0, 9}}) {
        workspace.row1 = row;
        workspace.col1 = col;
        MessageRecorder messages;
        EXPECT_FALSE(DctEmbed(workspace, Pictures()).Done());
        EXPECT_FALSE(DctRecover(workspace, Pictures()).Done());
        const auto errors = Errors(messages);
        // Two errors from two calls means one message each, in call order, with the operation's
        // name as prefix.
        ASSERT_EQ(errors.size(), 2u);
        EXPECT_EQ(errors[0].text.rfind("DctEmbed - ", 0), 0u) << errors[0].text;
        EXPECT_EQ(errors[1].text.rfind("DctRecover - ", 0), 0u) << errors[1].text;
    }
}

TEST_F(WatermarkWorkspaceTest, LowDepthSignaturesGiveTwentyFourBitGreyResults) {
    ostrel::test::TempDir folder;
    ostrel::test::BmpSpec spec;
    spec.width = 9;
    spec.height = 4;
    spec.bitCount = 1;
    for (int i = 0; i < 36; ++i) spec.pixels.push_back(i % 3 == 0);
    ostrel::test::WriteBytes(folder.File("sig.bmp"), ostrel::test::MakeBmp(spec));
    spec.bitCount = 8;
    // The 36 pixels are overwritten in place with a ramp; the largest, 7 * 35 = 245, still fits 8
    // bits.
    for (int i = 0; i < 36; ++i) spec.pixels[i] = static_cast<uint32_t>(7 * i);
    ostrel::test::WriteBytes(folder.File("sig8.bmp"), ostrel::test::MakeBmp(spec));
    for (const char* file : {"sig.bmp", "sig8.bmp"}) {
        SCOPED_TRACE(file);
        ASSERT_GT(signature.LoadDibFile(folder.File(file), true), 0);
        workspace.signature = &signature;
        workspace.signatureWidth = 9;
        workspace.signatureHeight = 4;
        // Result 2 starts at the file's own depth, so the check for 24 bits below shows that the
        // operations replace it rather than leave this copy.
        result2.Copy(signature);
        for (bool dct : {false, true}) {
            ASSERT_TRUE((dct ? DctEmbed(workspace, Pictures()) : LsbEmbed(workspace, Pictures())).Done());
            // Recovery follows each embedding because both write the three results; the depth
            // checks below see the state after the recovery.
            CopyImageToRecover(workspace, Pictures());
            ASSERT_TRUE((dct ? DctRecover(workspace, Pictures()) : LsbRecover(workspace, Pictures())).Done());
            EXPECT_EQ(result1.GetBitCount(), 24);
            EXPECT_EQ(result2.GetBitCount(), 24);
            EXPECT_EQ(result3.GetBitCount(), 24);
            const ByteMatrix shown = FromDib(result2), loaded = FromDib(signature);
            ASSERT_EQ(shown.Size(), loaded.Size());
            // The conversion to 24 bits must keep each grey value, so both pictures have to read
            // back as the same matrix.
            for (size_t i = 0; i < shown.Size(); ++i) EXPECT_EQ(shown.Data()[i], loaded.Data()[i]);
            EXPECT_EQ(result1.GetWidth(), 9);
            EXPECT_EQ(result3.GetHeight(), 4);
        }
    }
}

}  // namespace
