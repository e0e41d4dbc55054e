/*
 * Composes the names, titles and information texts of a subband run's pictures from the image
 * name, the module settings and, for two of the information texts, the figures of the finished
 * run. Small helpers turn the settings into subband and tap counts, and one shared settings line
 * closes the titles. The encoding flag decides how much is said: without it rate, errors and
 * coding choices are left out, since no subband was coded. No state is kept between calls, but the
 * texts that take a run read figures that are there only once it has finished.
 */
#include "modules/still/subband/SbcModuleTexts.h"

#include "platform/TextFormat.h"

using ostrel::platform::FormatText;

namespace {

int Subbands(const SbcModuleSettings& s) { return SbcDecompositionOf(s.decomposition).subbands; }
int Taps(const SbcModuleSettings& s) { return SbcFilterTaps(s.filter); }

// The rate gets two decimals and the error probability four, so 0.75 bpp with 0.005 reads
// "Bitr:0.75 Errors:0.0050".
std::string SettingsText(const SbcModuleSettings& s) {
    if (!s.encoding) return FormatText("Subs:%i Taps:%i", Subbands(s), Taps(s));
    return FormatText("Subs:%i Taps:%i Bitr:%1.2f Errors:%1.4f", Subbands(s), Taps(s), s.coding.targetRate,
                      s.coding.errorProbability);
}

}  // namespace

std::string SbcReconstructionName(const std::string& image, const SbcModuleSettings& s) {
    if (!s.encoding) return "SBC_" + image + FormatText("_%i_%i", Subbands(s), Taps(s));
    // With 16 subbands, 8 taps, 0.25 bpp and no channel errors, image "x" becomes
    // "SBC_x_16_8_025_No". The temporary strings behind the c_str() calls live until FormatText
    // has returned.
    return "SBC_" + image +
           FormatText("_%i_%i_%s_%s", Subbands(s), Taps(s), SbcRateText(s.coding.targetRate).c_str(),
                      SbcErrorsText(s.coding.errorProbability).c_str());
}

std::string SbcReconstructionTitle(const std::string& image, const SbcModuleSettings& s) {
    return "SBC(" + image + "): " + SettingsText(s);
}

// Holds no settings, so two runs on one image share this name and only the title tells them apart.
std::string SbcOriginalName(const std::string& image) { return "SBC_" + image + "_osub"; }

std::string SbcOriginalTitle(const std::string& image, const SbcModuleSettings& s) {
    return "SBC: ORIGINAL SUBS(" + image + ") " + SettingsText(s);
}

std::string SbcCodedName(const std::string& image) { return "SBC_" + image + "_csub"; }

std::string SbcCodedTitle(const std::string& image, const SbcModuleSettings& s) {
    return "SBC: CODED SUBS(" + image + ")" + SettingsText(s);
}

std::string SbcReconstructionInformation(const std::string& image, const SbcModuleSettings& s,
                                         const SbcTransformRun& run) {
    const SbcCodingSettings& c = s.coding;
    std::string text;
    if (!s.encoding)
        text = FormatText(
            "SUBBAND ENCODED %s image\r\n   Number of Subbands\t\t: %i\r\n   Number of Filter Taps\t\t: %i\r\n   No "
            "encoding of the Subbands applied\r\n",
            image.c_str(), Subbands(s), Taps(s));
    else
        text = FormatText(
            "SUBBAND ENCODED %s image\r\n   Number of Subbands\t\t: %i\r\n   Number of Filter Taps\t\t: %i\r\n   "
            "Target Bitrate\t\t\t: %1.2f (bpp)\r\n   %s\r\n\r\n   First Subband Encoding\t: %s\r\n   First Subband "
            "C-Value\t\t: %1.2f\r\n\r\n   Other Subbands Encoding\t: %s\r\n   Other Subbands C-Value\t: %1.2f\r\n",
            image.c_str(), Subbands(s), Taps(s), c.targetRate, SbcErrorsLine(c.errorProbability).c_str(),
            SbcMethodText(c.firstMethod), SbcPdfShape(c.firstPdf), SbcMethodText(c.otherMethod),
            SbcPdfShape(c.otherPdf));
    // The figures start with a line break of their own, which leaves one blank line after either
    // text above.
    return text + run.FiguresInformation();
}

std::string SbcOriginalInformation(const std::string& image, const SbcModuleSettings& s) {
    return FormatText("ORIGINAL SUBBANDS of the %s image\r\n   Number of Subbands\t: %i\r\n   Number of Filter Taps\t: %i",
                      image.c_str(), Subbands(s), Taps(s));
}

std::string SbcCodedInformation(const std::string& image, const SbcModuleSettings& s, const SbcTransformRun& run) {
    // Without encoding there are no coded subbands to describe, so a caller may ask for this text
    // in either case and gets an empty one.
    if (!s.encoding) return {};
    const SbcCodingSettings& c = s.coding;
    // Empty for PCM, which leaves just the blank line before the next block; for DPCM the two
    // predictor lines bring their own line ends.
    const std::string first = SbcPredictorLines(
        "   Pred. coefficients\t\t: %.3f  %.3f  %.3f\r\n\t\t\t\t   %.3f      x\r\n", c.firstMethod, run.firstCoef);
    // The other subbands share one method, but only the coefficients of the second subband are
    // listed.
    const std::string other = SbcPredictorLines(
        "   Pred. coeff. 2-nd Subband\t: %.3f  %.3f  %.3f\r\n\t\t\t\t   %.3f      x\r\n", c.otherMethod,
        run.secondCoef);
    return FormatText(
        "ENCODED SUBBANDS of the %s image\r\n   Number of Subbands\t\t: %i\r\n   Number of Filter Taps\t\t: %i\r\n   "
        "Target Bitrate\t\t\t: %1.2f (bpp)\r\n   %s\r\n\r\n   First Subband Encoding\t: %s\r\n   First Subband "
        "C-Value\t\t: %1.2f\r\n%s\r\n   Other Subbands Encoding\t: %s\r\n   Other Subbands C-Value\t: %1.2f\r\n%s",
        image.c_str(), Subbands(s), Taps(s), c.targetRate, SbcErrorsLine(c.errorProbability).c_str(),
        SbcMethodText(c.firstMethod), SbcPdfShape(c.firstPdf), first.c_str(), SbcMethodText(c.otherMethod),
        SbcPdfShape(c.otherPdf), other.c_str());
}
