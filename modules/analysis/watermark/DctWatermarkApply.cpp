/*
 * Connects the dialog's state and pictures to the block technique for one embedding or one
 * recovery. Each run works on result 1 as a copy of the start picture, builds a key over the grid
 * of whole blocks, passes grey matrices through the technique and writes the outcome into the
 * result pictures. Recovery needs the keys, coefficient pair and signature size that the embedding
 * used. The run's status becomes Done only after the results are published; a refusal returns it
 * as it was created.
 */
#include "modules/analysis/watermark/DctWatermarkApply.h"

#include "imaging/Dib.h"
#include "modules/analysis/matrix/MatrixConversions.h"
#include "modules/analysis/watermark/DctWatermark.h"
#include "modules/analysis/watermark/ProductHash.h"
#include "modules/analysis/watermark/WatermarkImages.h"
#include "modules/analysis/watermark/WatermarkKey.h"
#include "platform/MessageBox.h"

using ostrel::PublishResult;
using ostrel::RunStatus;

namespace {

void ShowError(const char* text) {
    ostrel::platform::ShowMessage(text, ostrel::platform::Buttons::Ok, ostrel::platform::Icon::Error,
                                  kWatermarkErrorCaption);
}

// The DCT dialog shows differences with the multiplier 255: the smallest changes brightest.
constexpr int kDifferenceMultiplier = 255;

// Marks result 1 (a copy of the start picture); false after the refusal's message.
bool Embed(DctDialogState& state, WatermarkPictures pictures, WatermarkRun* run) {
    CDctWatermark technique(state.row1, state.col1, state.row2, state.col2, state.difference);
    // Checked before the technique does so itself, so the message names this routine and a refusal
    // further down can only concern the size.
    if (!technique.PositionsInsideBlock("DctWatermarkEmbed")) return false;
    // The key's generator keeps a pointer to this hash, which therefore has to live until the
    // embedding is done.
    const CProductHash hash;
    const CDib& signature = *state.signature;
    // The grid is counted in blocks: a 64 x 64 picture has 8 x 8 places, enough for 64 signature
    // pixels.
    const auto key = MakePermutationKey(hash, signature.GetWidth(), signature.GetHeight(),
                                        pictures.result1.GetWidth() / 8, pictures.result1.GetHeight() / 8,
                                        state.k1, state.k2, state.k3);
    // Taken before result 1 is overwritten, since the difference and the PSNR need the unmarked
    // greys.
    const ByteMatrix host = PictureMatrix(pictures.result1);
    const ByteMatrix mark = PictureMatrix(signature);
    const ByteMatrix marked = technique.Embed(host, &mark, key.get());
    if (IsRefusedResult(marked)) {
        ShowError(kDctSignatureTooLarge);
        return false;
    }
    MatrixToDib(pictures.result1, marked);
    // Result 2 may hold another module's picture since the signature was loaded.
    pictures.result2.Copy(signature);
    // The start picture is still unmarked here. Its pixels in result 3 then give way to the
    // difference, where a change of 1 shows as 255 and a change of 2 as 254.
    pictures.result3.Copy(pictures.start);
    MatrixToDib(pictures.result3, DifferenceImage(marked, host, kDifferenceMultiplier));
    state.report = EmbeddingReport(WatermarkPsnr(host, marked), signature.GetWidth(), signature.GetHeight());
    run->report = state.report;
    PublishResult(run, 1, &pictures.result1, pictures.result1.name, "Watermarked image", state.report);
    PublishResult(run, 2, &pictures.result2, pictures.result2.name, "Signature", "");
    PublishResult(run, 3, &pictures.result3, pictures.result3.name, "Difference for Embeding", "");
    run->status = RunStatus::Done;
    return true;
}

}  // namespace

WatermarkRun DctWatermarkEmbed(DctDialogState& state, CDib& start, CDib& result1, CDib& result2, CDib& result3) {
    WatermarkRun run;
    const WatermarkPictures pictures{start, result1, result2, result3};
    // Without a signature the run ends before a picture is touched.
    if (!state.signature) {
        ShowError("Load signature file first !");
        return run;
    }
    pictures.result1.Copy(start);
    Embed(state, pictures, &run);
    // Also after a refusal, when result 1 is still the start picture.
    start.Copy(pictures.result1);
    return run;
}

WatermarkRun DctWatermarkRecover(const DctDialogState& state, WatermarkPictures pictures) {
    WatermarkRun run;
    pictures.result1.Copy(pictures.start);
    // The difference has no effect on reading, which looks only at the order of the pair.
    CDctWatermark technique(state.row1, state.col1, state.row2, state.col2, state.difference);
    if (!technique.PositionsInsideBlock("DctWatermarkRecover")) return run;
    if (state.signatureWidth <= 0 || state.signatureHeight <= 0) {  // no picture to show
        ShowError("Check image sizes !");
        return run;
    }
    const CProductHash hash;
    // Keys and block grid must equal those of the embedding, or bit i is read from another block.
    const auto key = MakePermutationKey(hash, state.signatureWidth, state.signatureHeight,
                                        pictures.result1.GetWidth() / 8, pictures.result1.GetHeight() / 8,
                                        state.k1, state.k2, state.k3);
    const ByteMatrix image = PictureMatrix(pictures.result1);
    const ByteMatrix recovered = technique.Recover(image, key.get());
    if (IsRefusedResult(recovered)) {
        ShowError(kDctSignatureTooLarge);
        return run;
    }
    // Result 1 takes the signature's size only now, after its pixels were read into the matrix.
    CopyDibFormat(pictures.result1, pictures.start, recovered.Width(), recovered.Height());
    MatrixToDib(pictures.result1, recovered);
    PublishResult(&run, 1, &pictures.result1, pictures.result1.name, "Watermark image", state.report);
    if (const CDib* signature = state.signature) {
        const ByteMatrix loaded = PictureMatrix(*signature);
        CopyDibFormat(pictures.result3, *signature, loaded.Width(), loaded.Height());
        // Recovered pixels are 255 or 0, so a grey signature differs even after a perfect reading:
        // 100 comes back as 255 and shows as 155 x 255 mod 256 = 101.
        MatrixToDib(pictures.result3, DifferenceImage(recovered, loaded, kDifferenceMultiplier));
        CopyDibFormat(pictures.result2, *signature, loaded.Width(), loaded.Height());
        MatrixToDib(pictures.result2, loaded);
        PublishResult(&run, 2, &pictures.result2, pictures.result2.name, "Signature", "");
        PublishResult(&run, 3, &pictures.result3, pictures.result3.name, "Difference for Recovering", "");
    }
    run.status = RunStatus::Done;
    return run;
}
