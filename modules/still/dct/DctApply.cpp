/*
 * Runs the block DCT through the shared subband transform path. DctApply describes the transform
 * by its band count, display factor and two callbacks, and adds a third callback that builds the
 * texts from the run's data. The block-size helpers translate between the dialog's choices and
 * sides in pixels.
 */
#include "modules/still/dct/DctApply.h"

#include <cstdlib>

#include "imaging/Dib.h"
#include "modules/still/dct/DctTexts.h"
#include "modules/still/sbc/SbcBlockDct.h"

int DctBlockSide(int blockSize) {
    switch (blockSize) {
        case 1: return 2;
        case 2: return 4;
        case 3: return 8;
        default: return 16;
    }
}

int DctLargestBlockSize(int width, int height) {
    // A 24 x 40 picture fails for 16, since 24 % 16 is 8, but passes for 8, so the choice is 3.
    const auto divides = [&](int side) { return std::abs(width % side) == 0 && std::abs(height % side) == 0; };
    if (divides(16)) return 4;
    if (divides(8)) return 3;
    if (divides(4)) return 2;
    // Returned without a test, so a picture with an odd side gets choice 1 as well.
    return 1;
}

ostrel::ModuleRun<SbcFigures> DctApply(const DctSettings& settings, const CDib& start,
                                       const std::string& tablesDir, const SbcResults& results, SbcTransformRun* keep) {
    const int b = DctBlockSide(settings.blockSize);

    SbcTransform transform;
    // One band for each coefficient position in a block: side 8 gives 64 bands.
    transform.bandCount = b * b;
    transform.displayFactor = settings.displayMode == kDctCollections ? 0 : b;
    transform.applyName = "OnDctApply";
    transform.split = [b](Subb** out, LumImage* reference) { return SbcSplitDct(out, reference, b, b, 0); };
    transform.reconstruct = [](LumImage** out, Subb* record) { return SbcReconDct(out, record, 1); };

    const std::string& n = start.name;
    return SbcApplyTransform(start, settings.encoding, settings.coding, transform, tablesDir, results, keep,
                             [&](const SbcTransformRun& run) {
                                 // Each list keeps the order of the result pictures:
                                 // reconstruction, original coefficients, coded coefficients.
                                 return SbcRunDescription{
                                     {DctReconstructionInformation(n, settings, run), DctOriginalInformation(n, settings),
                                      DctCodedInformation(n, settings, run)},
                                     {{DctReconstructionName(n, settings), DctOriginalName(n), DctCodedName(n)},
                                      {DctReconstructionTitle(n, settings), DctOriginalTitle(n, settings),
                                       DctCodedTitle(n, settings)}}};
                             });
}
