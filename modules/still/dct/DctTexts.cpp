/*
 * Builds the names, captions and information texts for the three pictures of a DCT run. The
 * coefficient counts come from Bands, so they agree across the texts, and the encoding switch
 * decides whether rate, error and coder details appear. Names and captions need only the image
 * name and the settings, while the reconstruction and coded information texts also read the
 * finished run.
 */
#include "modules/still/dct/DctTexts.h"

#include "platform/TextFormat.h"

using ostrel::platform::FormatText;

namespace {

// The count is the square of the block side, not the stored choice: choice 3 means 8 x 8, so 64.
int Bands(const DctSettings& s) {
    const int b = DctBlockSide(s.blockSize);
    return b * b;
}

std::string SettingsText(const DctSettings& s) {
    if (!s.encoding) return FormatText("Coeffs:%i", Bands(s));
    // With block choice 3 and a target rate of 0.5 the text begins "Coeffs:64 Bitr:0.50".
    return FormatText("Coeffs:%i Bitr:%1.2f Errors:%s", Bands(s), s.coding.targetRate,
                      SbcErrorsText(s.coding.errorProbability).c_str());
}

}  // namespace

std::string DctReconstructionName(const std::string& image, const DctSettings& s) {
    // The name then ends with the count: image "house" with block choice 2 gives "DCT_house_16".
    if (!s.encoding) return "DCT_" + image + FormatText("_%i", Bands(s));
    return "DCT_" + image +
           FormatText("_%i_%s_%s", Bands(s), SbcRateText(s.coding.targetRate).c_str(),
                      SbcErrorsText(s.coding.errorProbability).c_str());
}

std::string DctReconstructionTitle(const std::string& image, const DctSettings& s) {
    return "DCT(" + image + "): " + SettingsText(s);
}

// Holds no settings, so runs with different settings on one image give the same name; the caption
// carries the settings instead.
std::string DctOriginalName(const std::string& image) { return "DCT_" + image + "_ocoef"; }

std::string DctOriginalTitle(const std::string& image, const DctSettings& s) {
    return "DCT: ORIGINAL SUBS(" + image + ") " + SettingsText(s);
}

std::string DctCodedName(const std::string& image) { return "DCT_" + image + "_ccoef"; }

std::string DctCodedTitle(const std::string& image, const DctSettings& s) {
    return "DCT: CODED SUBS(" + image + ")" + SettingsText(s);
}

std::string DctReconstructionInformation(const std::string& image, const DctSettings& s, const SbcTransformRun& run) {
    const SbcCodingSettings& c = s.coding;
    std::string text;
    if (!s.encoding)
        text = FormatText(
            "DISCRETE COSINE TRANSFORM ENCODED %s image\r\n   Number of DCT Coefficients\t: %i\r\n   No encoding of "
            "the DCT coefficients applied\r\n",
            image.c_str(), Bands(s));
    else
        text = FormatText(
            "DISCRETE COSINE TRANSFORM ENCODED %s image\r\n   Number of Coefficients\t\t: %i\r\n   Target "
            "Bitrate\t\t\t: %1.2f (bpp)\r\n   %s\r\n\r\n   First coeff. encoding\t\t: %s\r\n   First coeff "
            "c-value\t\t: %1.2f\r\n\r\n   Other DCT coeffs Encoding\t: %s\r\n   Other coeffs c-value\t\t: %1.2f\r\n",
            image.c_str(), Bands(s), c.targetRate, SbcErrorsLine(c.errorProbability).c_str(),
            SbcMethodText(c.firstMethod), SbcPdfShape(c.firstPdf), SbcMethodText(c.otherMethod),
            SbcPdfShape(c.otherPdf));
    // Added in both cases, so a run without encoding also ends with the run's own figures text.
    return text + run.FiguresInformation();
}

std::string DctOriginalInformation(const std::string& image, const DctSettings& s) {
    return FormatText("ORIGINAL DCT COEFFS of the %s image\r\n   Number of Coefficients\t\t: %i\r\n", image.c_str(),
                      Bands(s));
}

std::string DctCodedInformation(const std::string& image, const DctSettings& s, const SbcTransformRun& run) {
    // With encoding off there are no coded coefficients to describe, so the text is empty.
    if (!s.encoding) return {};
    const SbcCodingSettings& c = s.coding;
    // The pattern takes four coefficients, three on the first row and one on the second.
    const std::string first = SbcPredictorLines(
        "   Pred. coefficients\t\t: %.3f  %.3f  %.3f\r\n\t\t\t\t   %.3f      x\r\n", c.firstMethod, run.firstCoef);
    // The label names the second coefficient because the numbers come from run.secondCoef, while
    // the method is the one set for all coefficients after the first.
    const std::string other = SbcPredictorLines(
        "   Pred. coeff. 2-nd DCT coef.\t: %.3f  %.3f  %.3f\r\n\t\t\t\t   %.3f      x\r\n", c.otherMethod,
        run.secondCoef);
    // The predictor lines are formatted beforehand and enter through two %s slots, one after the
    // first coefficient's c-value and one at the very end. The arguments must keep the order and
    // types of the specifiers.
    return FormatText(
        "ENCODED DCT COEFFS of the %s image\r\n   Number of Coefficients\t\t: %i\r\n   Target Bitrate\t\t\t: "
        "%1.2f\r\n   %s\r\n\r\n   First coeff. encoding\t\t: %s\r\n   First coeff. c-value\t\t: %1.2f\r\n%s\r\n   "
        "Other coeffs encoding\t\t: %s\r\n   Other coeffs c-value\t\t: %1.2f\r\n%s",
        image.c_str(), Bands(s), c.targetRate, SbcErrorsLine(c.errorProbability).c_str(), SbcMethodText(c.firstMethod),
        SbcPdfShape(c.firstPdf), first.c_str(), SbcMethodText(c.otherMethod), SbcPdfShape(c.otherPdf), other.c_str());
}
