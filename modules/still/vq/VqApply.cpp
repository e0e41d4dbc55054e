/*
 * Codes a start picture with one rate of a codebook, measures the loss and fills the run record.
 * The result is published only after coding and measuring, so an early return leaves it alone.
 */
#include "modules/still/vq/VqApply.h"

#include "imaging/Dib.h"
#include "imaging/ImageHolder.h"
#include "modules/still/vq/VqCodec.h"

bool VqCodebookFits(const VqHeader& header, int width, int height) {
    // The >= 1 tests come first so that neither remainder divides by zero.
    return header.width >= 1 && header.height >= 1 && width % header.width == 0 && height % header.height == 0;
}

ostrel::ModuleRun<VqFigures> VqApply(int bits, float p, const LumImage& codebook, const CDib& start, CDib* result) {
    ostrel::ModuleRun<VqFigures> run;
    CImageHolder input, output;
    if (!ostrel::StartPictureToLum(start, "VQ", &input) || !ostrel::AllocPictureLike(input, &output)) return run;

    VqFigures& f = run.figures;
    f.rate = VqCodec(*input.image, codebook, output.image, bits, p);
    // A successful rate is at least 1 / (H V), so 0.0 can only mean failure.
    if (f.rate == 0.0) return run;

    float mse[3] = {0, 0, 0}, snr[3] = {0, 0, 0};
    f.infinite = MseSnrImg(mse, snr, &f.psnr, input.image, output.image, 0) != 0;
    f.mse = mse[0];
    f.snr = snr[0];

    ostrel::PublishResult(&run, 1, output, result, VqResultName(start.name, bits, p),
                          VqResultTitle(start.name, bits, p), VqInformationText(start.name, bits, p, f));
    run.report = VqReportText(f);
    run.status = ostrel::RunStatus::Done;
    return run;
}
