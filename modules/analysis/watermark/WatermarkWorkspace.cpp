/*
 * Runs the embedding, recovery and detection operations on the document's pictures. Pictures
 * become byte matrices, a technique object works on those with a key built from k1, k2 and k3, and
 * the result is written back into the result pictures and published on the run record. An
 * embedding leaves its report, the kept image and the embedded flag in the workspace;
 * CopyImageToRecover later brings the kept image back into result 1 for recovery or detection. A
 * run's status becomes Done only once its pictures have been published.
 */
#include "modules/analysis/watermark/WatermarkWorkspace.h"

#include "modules/analysis/matrix/MatrixConversions.h"
#include "modules/analysis/watermark/DctWatermark.h"
#include "modules/analysis/watermark/LsbWatermark.h"
#include "modules/analysis/watermark/ProductHash.h"
#include "modules/analysis/watermark/WatermarkImages.h"
#include "modules/analysis/watermark/WatermarkKey.h"
#include "modules/analysis/watermark/WaveletWatermarkApply.h"
#include "platform/MessageBox.h"
#include "platform/TextFormat.h"

using ostrel::PublishResult;
using ostrel::RunStatus;
using ostrel::platform::FormatText;

namespace {

void ShowError(const char* text) {
    ostrel::platform::ShowMessage(text, ostrel::platform::Buttons::Ok, ostrel::platform::Icon::Error,
                                  kWatermarkErrorCaption);
}

// The marked picture shown with the signature and the difference: the
// embedding's titles, and the report as result 1's information.
void PublishEmbedding(WatermarkRun* run, WatermarkWorkspace& workspace, WatermarkPictures pictures,
                      const ByteMatrix& host, const ByteMatrix& marked, const ByteMatrix& difference,
                      const std::string& markedTitle, const std::string& differenceTitle) {
    // Result 1 is already a copy of the start picture here, so only its pixels need replacing.
    // Result 3 has to be copied from the start picture first to get the same size and format
    // before the difference goes in.
    MatrixToDib(pictures.result1, marked);
    pictures.result3.Copy(pictures.start);
    MatrixToDib(pictures.result3, difference);
    // Reads the signature's size through the pointer, so callers must have checked that a
    // signature is loaded. The report is stored in the workspace as well because PublishRecovery
    // shows it again with a later recovery.
    workspace.report = EmbeddingReport(WatermarkPsnr(host, marked), workspace.signature->GetWidth(),
                                       workspace.signature->GetHeight());
    run->report = workspace.report;
    PublishResult(run, 1, &pictures.result1, pictures.result1.name, markedTitle, workspace.report);
    // Result 2 is published as it stands; nothing in the embedding writes to it.
    PublishResult(run, 2, &pictures.result2, pictures.result2.name, "Signature", "");
    PublishResult(run, 3, &pictures.result3, pictures.result3.name, differenceTitle, "");
    run->status = RunStatus::Done;
}

// The recovered signature in result 1 (format from `formatSource`) and,
// with a loaded signature, the signature and the difference beside it.
void PublishRecovery(WatermarkRun* run, const WatermarkWorkspace& workspace, WatermarkPictures pictures,
                     const ByteMatrix& recovered, const CDib& formatSource, const char* recoveredTitle,
                     const char* differenceTitle) {
    // formatSource may be result 2, which the signature overwrites below.
    CopyDibFormat(pictures.result1, formatSource, recovered.Width(), recovered.Height());
    // The bitmap must already have the recovered matrix's size and format, which the copy above
    // gives it.
    MatrixToDib(pictures.result1, recovered);
    PublishResult(run, 1, &pictures.result1, pictures.result1.name, recoveredTitle, workspace.report);
    // Without a loaded signature there is nothing to compare with, so only result 1 is published
    // and the run still counts as done.
    if (const CDib* signature = workspace.signature) {
        const ByteMatrix loaded = PictureMatrix(*signature);
        // Works on matrices taken from the pictures, so overwriting results 2 and 3 afterwards
        // cannot disturb the comparison.
        const ByteMatrix difference = DifferenceImage(recovered, loaded, workspace.multiplier);
        CopyDibFormat(pictures.result3, *signature, loaded.Width(), loaded.Height());
        MatrixToDib(pictures.result3, difference);
        CopyDibFormat(pictures.result2, *signature, loaded.Width(), loaded.Height());  // 24-bit grey
        MatrixToDib(pictures.result2, loaded);
        PublishResult(run, 2, &pictures.result2, pictures.result2.name, "Signature", "");
        PublishResult(run, 3, &pictures.result3, pictures.result3.name, differenceTitle, "");
    }
    run->status = RunStatus::Done;
}

// Expects result 1 to hold either the marked picture or, after a refusal, the plain copy of the
// start picture. From the first call on, CopyImageToRecover takes the kept image and no longer the
// start picture.
void KeepEmbedding(WatermarkWorkspace& workspace, const WatermarkPictures& pictures) {
    workspace.keptImage.Copy(pictures.result1);
    workspace.embedded = true;
}

}  // namespace

void CopyImageToRecover(const WatermarkWorkspace& workspace, WatermarkPictures pictures) {
    pictures.result1.Copy(workspace.embedded ? workspace.keptImage : pictures.start);
}

// Spreads the signature over single pixels: the key's grid is the whole picture, where DctEmbed
// uses a grid of 8 x 8 blocks.
WatermarkRun LsbEmbed(WatermarkWorkspace& workspace, WatermarkPictures pictures) {
    WatermarkRun run;
    pictures.result1.Copy(pictures.start);
    // Leaves before KeepEmbedding, so an earlier kept image and its flag survive a missing
    // signature.
    if (!workspace.signature) {
        ShowError("Load signature file first!");
        return run;
    }
    const CProductHash hash;
    CLsbWatermark technique;
    const auto key = MakePermutationKey(hash, workspace.signature->GetWidth(), workspace.signature->GetHeight(),
                                        pictures.result1.GetWidth(), pictures.result1.GetHeight(), workspace.k1,
                                        workspace.k2, workspace.k3);
    const ByteMatrix host = PictureMatrix(pictures.result1);
    const ByteMatrix signature = PictureMatrix(*workspace.signature);
    const ByteMatrix marked = technique.Embed(host, &signature, key.get());
    const ByteMatrix difference = DifferenceImage(marked, host, workspace.multiplier);
    // On a refusal the marked matrix is not written back, so result 1 is still the copy of the
    // start picture, and that copy is what gets kept below.
    if (IsRefusedResult(marked))
        ShowError("Signature image size is too large !");
    else
        PublishEmbedding(&run, workspace, pictures, host, marked, difference, "LSB Watermarked image",
                         "Difference for LSB embeding");
    KeepEmbedding(workspace, pictures);
    return run;
}

// Expects CopyImageToRecover to have filled result 1, and changes nothing in the workspace.
WatermarkRun LsbRecover(const WatermarkWorkspace& workspace, WatermarkPictures pictures) {
    WatermarkRun run;
    const CProductHash hash;
    CLsbWatermark technique;
    // Takes the same inputs as the key in LsbEmbed, except that the signature's size comes from
    // the workspace's fields instead of the picture, so recovery also works with no signature
    // loaded.
    const auto key = MakePermutationKey(hash, workspace.signatureWidth, workspace.signatureHeight,
                                        pictures.result1.GetWidth(), pictures.result1.GetHeight(), workspace.k1,
                                        workspace.k2, workspace.k3);
    const ByteMatrix image = PictureMatrix(pictures.result1);
    const ByteMatrix recovered = technique.Recover(image, key.get());
    if (IsRefusedResult(recovered)) {
        ShowError("Check image sizes !");
        return run;
    }
    // Result 2 lends the recovered picture its format here, while DctRecover uses the start
    // picture.
    PublishRecovery(&run, workspace, pictures, recovered, pictures.result2, "LSB Recovered image",
                    "Difference for LSB recovering");
    return run;
}

// Checks in a fixed order: signature, coefficient positions, block count. Only the first check
// returns without keeping result 1; the later ones come after the copy from the start picture, so
// there is a picture to keep.
WatermarkRun DctEmbed(WatermarkWorkspace& workspace, WatermarkPictures pictures) {
    WatermarkRun run;
    if (!workspace.signature) {
        ShowError("Load signature file first !");
        return run;
    }
    pictures.result1.Copy(pictures.start);
    CDctWatermark technique(workspace.row1, workspace.col1, workspace.row2, workspace.col2, workspace.difference);
    // Whole blocks only: a 100 x 50 picture gives 12 across and 6 down, and the rest at the right
    // and bottom is not part of the key's grid.
    const int blocksAcross = pictures.result1.GetWidth() / 8, blocksDown = pictures.result1.GetHeight() / 8;
    if (!technique.PositionsInsideBlock("DctEmbed")) {
        KeepEmbedding(workspace, pictures);
        return run;
    }
    if (blocksAcross <= 0 || blocksDown <= 0) {  // no whole block: no grid to build a generator over
        ShowError("Check image sizes !");
        KeepEmbedding(workspace, pictures);
        return run;
    }
    const CProductHash hash;
    const auto key = MakePermutationKey(hash, workspace.signature->GetWidth(), workspace.signature->GetHeight(),
                                        blocksAcross, blocksDown, workspace.k1, workspace.k2, workspace.k3);
    const ByteMatrix host = PictureMatrix(pictures.result1);
    const ByteMatrix signature = PictureMatrix(*workspace.signature);
    const ByteMatrix marked = technique.Embed(host, &signature, key.get());
    const ByteMatrix difference = DifferenceImage(marked, host, workspace.multiplier);
    // The block check above does not settle everything; the technique can still refuse the sizes,
    // which shows the same message and publishes nothing.
    if (IsRefusedResult(marked)) {
        ShowError("Check image sizes !");
    } else {
        PublishEmbedding(&run, workspace, pictures, host, marked, difference,
                         FormatText("DCT Watermarked image. Difference = %5.3lf", workspace.difference),
                         FormatText("Difference for DCT embeding. Difference = %5.3lf", workspace.difference));
    }
    KeepEmbedding(workspace, pictures);
    return run;
}

// Needs the coefficient pair, key values and signature size that were used for embedding. Unlike
// DctEmbed, a failed check returns at once and keeps nothing, since recovery has no picture to
// pass on.
WatermarkRun DctRecover(const WatermarkWorkspace& workspace, WatermarkPictures pictures) {
    WatermarkRun run;
    CDctWatermark technique(workspace.row1, workspace.col1, workspace.row2, workspace.col2, workspace.difference);
    if (!technique.PositionsInsideBlock("DctRecover")) return run;
    const int blocksAcross = pictures.result1.GetWidth() / 8, blocksDown = pictures.result1.GetHeight() / 8;
    if (blocksAcross <= 0 || blocksDown <= 0) {
        ShowError("Check image sizes !");
        return run;
    }
    const CProductHash hash;
    // The grid counts blocks of the picture being read, so a picture cropped since embedding gives
    // a different grid and with it a key built from other inputs.
    const auto key = MakePermutationKey(hash, workspace.signatureWidth, workspace.signatureHeight, blocksAcross,
                                        blocksDown, workspace.k1, workspace.k2, workspace.k3);
    const ByteMatrix image = PictureMatrix(pictures.result1);
    const ByteMatrix recovered = technique.Recover(image, key.get());
    if (IsRefusedResult(recovered)) {
        ShowError("Check image sizes !");
        return run;
    }
    PublishRecovery(&run, workspace, pictures, recovered, pictures.start, "DCT Recovered image",
                    "Difference for DCT recovering");
    return run;
}

// Uses workspace.difference as the mark's strength and needs no signature, so result 2 is free to
// carry the difference picture.
WatermarkRun WaveletEmbed(WatermarkWorkspace& workspace, WatermarkPictures pictures) {
    WatermarkRun run;
    pictures.result1.Copy(pictures.start);
    // Returns both the host and the marked matrix, so the difference and the PSNR below compare
    // the very matrices the marking worked with.
    const WaveletMarking marking =
        WaveletMark(pictures.result1, workspace.k1, workspace.k2, workspace.k3, workspace.difference);
    if (marking.refused) {
        ShowError("Check image sizes !");
    } else {
        const ByteMatrix difference = DifferenceImage(marking.marked, marking.host, workspace.multiplier);
        MatrixToDib(pictures.result1, marking.marked);
        // Copied from the start picture for its size and format; the pixels are replaced on the
        // next line.
        pictures.result2.Copy(pictures.start);
        MatrixToDib(pictures.result2, difference);
        workspace.report = WaveletEmbeddingReport(WatermarkPsnr(marking.host, marking.marked));
        run.report = workspace.report;
        PublishResult(&run, 1, &pictures.result1, pictures.result1.name, "WAVELET Watermarked image",
                      workspace.report);
        PublishResult(&run, 2, &pictures.result2, pictures.result2.name, "Difference for WAVELET embeding", "");
        run.status = RunStatus::Done;
    }
    // Runs after a refusal too, when result 1 is still the unmarked copy made at the top.
    KeepEmbedding(workspace, pictures);
    return run;
}

// The answer is only a message, so the returned run is an empty one with nothing published. The
// key values must be those used in WaveletEmbed; the strength is not needed.
WatermarkRun WaveletDetect(const WatermarkWorkspace& workspace, WatermarkPictures pictures) {
    ShowWaveletVerdict(WaveletCheck(pictures.result1, workspace.k1, workspace.k2, workspace.k3));
    return {};
}
