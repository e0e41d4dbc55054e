/*
 * Turns a picture into a matrix of grey values, runs the wavelet technique on it with a key made
 * from three numbers, and writes the outcome back into pictures, messages and a run record.
 * Marking and checking build the key the same way, from the matrix size and k1 to k3, so a mark is
 * looked for with the key it was made with. The dialog functions on top work on a copy in the
 * first result picture. Embedding ends by replacing the start picture, so repeated runs build on
 * each other.
 */
#include "modules/analysis/watermark/WaveletWatermarkApply.h"

#include "imaging/Dib.h"
#include "modules/analysis/matrix/MatrixConversions.h"
#include "modules/analysis/watermark/ProductHash.h"
#include "modules/analysis/watermark/WatermarkImages.h"
#include "modules/analysis/watermark/WatermarkKey.h"
#include "modules/analysis/watermark/WaveletWatermark.h"
#include "platform/MessageBox.h"

using ostrel::PublishResult;
using ostrel::platform::Buttons;
using ostrel::platform::Icon;
using ostrel::platform::ShowMessage;

WaveletMarking WaveletMark(const CDib& picture, int k1, int k2, int k3, double strength) {
    WaveletMarking marking;
    marking.host = PictureMatrix(picture);
    CWaveletWatermark technique(static_cast<float>(strength));
    const CProductHash hash;
    const auto key = MakeWaveletKey(hash, marking.host.Width(), marking.host.Height(), k1, k2, k3);
    marking.marked = technique.Embed(marking.host, nullptr, key.get());
    // A refusal can show in the technique's status or in the returned matrix, so either one is
    // enough. Callers must test this flag before they use the marked matrix.
    marking.refused = technique.status == kWatermarkRefused || IsRefusedResult(marking.marked);
    return marking;
}

WaveletVerdict WaveletCheck(const CDib& picture, int k1, int k2, int k3) {
    const ByteMatrix image = PictureMatrix(picture);
    CWaveletWatermark technique(0.0f);
    const CProductHash hash;
    const auto key = MakeWaveletKey(hash, image.Width(), image.Height(), k1, k2, k3);
    const bool detected = technique.Detect(image, key.get());
    // The status is tested before the answer, so that a refused picture is not reported as one
    // without a mark.
    if (technique.status == kWatermarkRefused) return WaveletVerdict::Refused;
    return detected ? WaveletVerdict::Detected : WaveletVerdict::NotDetected;
}

void ShowWaveletVerdict(WaveletVerdict verdict) {
    if (verdict == WaveletVerdict::Refused) {
        ShowMessage("Check image sizes !", Buttons::Ok, Icon::Error, kWatermarkErrorCaption);
        return;
    }
    ShowMessage(verdict == WaveletVerdict::Detected ? "The watermark was detected !"
                                                    : "The watermark was NOT detected !",
                Buttons::Ok, Icon::Information, "Detection results");
}

WatermarkRun WaveletWatermarkEmbed(WaveletDialogState& state, CDib& start, CDib& result1, CDib& result2) {
    WatermarkRun run;
    result1.Copy(start);
    const WaveletMarking marking = WaveletMark(result1, state.k1, state.k2, state.k3, state.alpha);
    if (marking.refused) {
        // Result 1 is still a plain copy of the start picture here, so the copy back at the end
        // leaves the start picture's content as it was. The run keeps its initial status and
        // state.info keeps the text of the last successful embedding.
        ShowMessage(kWaveletEmbeddingRefused, Buttons::Ok, Icon::Error, kWatermarkErrorCaption);
    } else {
        const ByteMatrix difference = DifferenceImage(marking.marked, marking.host, 255);
        MatrixToDib(result1, marking.marked);
        // The start picture is still unmarked at this point; it takes over the marked picture only
        // at the end.
        result2.Copy(start);
        MatrixToDib(result2, difference);
        state.info = WaveletEmbeddingReport(WatermarkPsnr(marking.host, marking.marked));
        run.report = state.info;
        PublishResult(&run, 1, &result1, result1.name, "Watermarked image", state.info);
        PublishResult(&run, 2, &result2, result2.name, "Difference", "");
        run.status = ostrel::RunStatus::Done;
    }
    // Later runs work on the marked picture.
    start.Copy(result1);
    return run;
}

WatermarkRun WaveletWatermarkDetect(const WaveletDialogState& state, const CDib& start, CDib& result1) {
    result1.Copy(start);
    ShowWaveletVerdict(WaveletCheck(result1, state.k1, state.k2, state.k3));
    // An empty run carries no report and no published picture, since the message box has already
    // given the answer.
    return {};
}
