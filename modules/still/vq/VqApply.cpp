#include "modules/still/vq/VqApply.h"

#include "imaging/Dib.h"
#include "imaging/ImageHolder.h"
#include "modules/still/vq/VqCodec.h"
#include "platform/MessageBox.h"

bool VqCodebookFits(const VqHeader& header, int width, int height) {
    return header.width >= 1 && header.height >= 1 && width % header.width == 0 && height % header.height == 0;
}

bool VqApply(int bits, float p, const LumImage& codebook, const CDib& start, CDib* result, VqRun* run) {
    *run = VqRun{};
    if (!start.GetStorage() || start.GetHeight() <= 0 || start.GetWidth() <= 0) {
        ostrel::platform::ShowMessage("VQ: the start image holds no picture");
        return false;
    }
    CImageHolder input, output;
    input.DibToLumImage(&start);
    if (!input.image || !input.image->plane[0]) return false;  // AllocImg has said why
    output.AllocImage(input.image->nrow, input.image->ncol);
    if (!output.image || !output.image->plane[0]) return false;

    run->figures.rate = VqCodec(*input.image, codebook, output.image, bits, p);
    if (run->figures.rate == 0.0) return false;

    float mse[3] = {0, 0, 0}, snr[3] = {0, 0, 0};
    run->figures.infinite = MseSnrImg(mse, snr, &run->figures.psnr, input.image, output.image, 0) != 0;
    run->figures.mse = mse[0];
    run->figures.snr = snr[0];

    run->report = VqReportText(run->figures);
    run->information = VqInformationText(start.name, bits, p, run->figures);
    run->name = VqResultName(start.name, bits, p);
    run->title = VqResultTitle(start.name, bits, p);
    output.LumImageToDib(result);
    result->name = run->name;
    result->title = run->title;
    return true;
}
