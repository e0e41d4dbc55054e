/*
 * Turns the settings and figures of a run into text and keeps no state of its own. The decoded and
 * prediction-error titles share one settings line, and the two information summaries share one
 * settings block, so a change in either helper shows in both pictures. The wording for channel
 * errors and the report's closing SNR lines come from the PCM module's helpers. Lines end in \r\n
 * and are lined up with tabs and fixed field widths, which the literals must keep.
 */
#include "modules/still/dpcm/DpcmTexts.h"

#include "modules/still/pcm/PcmTexts.h"
#include "platform/TextFormat.h"

using ostrel::platform::FormatText;

namespace {

// The temporary string behind c_str() lives until the whole call has finished, so the pointer is
// valid while FormatText reads it.
std::string SettingsText(const DpcmSettings& s) {
    return FormatText("Bitr:%i Levels:%i Errors:%s", s.bits, s.levels, PcmErrorPart(s.errorProbability, true).c_str());
}

// The settings block both summaries start with.
std::string SummaryHead(const char* heading, const std::string& imageName, const DpcmSettings& s) {
    // Exactly 0 is the "no channel" setting, so it is compared without a tolerance. Four decimals
    // are needed for the small choices: 0.0005 prints as "0.0005".
    const std::string errorsLine = s.errorProbability != 0.0f
                                       ? FormatText("Channel Errors Probability\t: %1.4f", s.errorProbability)
                                       : "No Channel Errors Simulated";
    // The heading is itself the format string, so it must hold exactly one %s and no other
    // conversion.
    return FormatText(heading, imageName.c_str()) +
           FormatText("\r\n   Bitrate\t\t\t\t: %i\r\n   Number of Levels\t\t: %i\r\n   %s\r\n", s.bits, s.levels,
                      errorsLine.c_str());
}

}  // namespace

std::string DpcmDecodedName(const std::string& imageName, const DpcmSettings& s) {
    // For a picture "boat" with b = 2 and L = 4 this gives "DPCM_boat_2_4_" and then the error
    // part, which is asked for with false here and with true in the titles.
    return "DPCM_" + imageName +
           FormatText("_%i_%i_%s", s.bits, s.levels, PcmErrorPart(s.errorProbability, false).c_str());
}

std::string DpcmDecodedTitle(const std::string& imageName, const DpcmSettings& s) {
    return "DPCM(" + imageName + ") " + SettingsText(s);
}

std::string DpcmErrorName(const std::string& imageName) { return "DPCM_" + imageName + "_pred"; }

std::string DpcmErrorTitle(const std::string& imageName, const DpcmSettings& s) {
    return "DPCM: PRED.ERROR(" + imageName + ") " + SettingsText(s);
}

std::string DpcmReportText(const DpcmFigures& f) {
    std::string text = FormatText("  Variance of original image        :%7.1f \r\n", f.variance);
    text += "  Normalized Autocorrelation matrix:\r\n";
    for (int k = 0; k < 5; ++k) {
        text += "     |";
        // Both arms of the choice must be std::string. A number takes 7 characters and " undefined
        // " takes 11, so the columns are wider for a constant picture.
        for (int l = 0; l < 5; ++l)
            text += f.Normalizable() ? FormatText(" %5.3f ", f.normalized[k][l]) : std::string(" undefined ");
        text += "|\r\n";
    }
    text += "\r\n";
    text += "  Optimal Prediction Coefficients:\r\n";
    // The coefficients are laid out like the pixels they weight: NW, N and NE on this line, then W
    // to the left of the current pixel x on the next.
    text += FormatText("     %6.3f    %6.3f    %6.3f\r\n", f.coef[0], f.coef[1], f.coef[2]);
    text += FormatText("     %6.3f       x \r\n", f.coef[3]);
    text += "\r\n";
    text += FormatText("  Variance of prediction error\t:%7.1f\r\n", f.errorVariance);
    // The constant picture has to be tested first, since its prediction error may have variance 0
    // too and would then print "Infinite". The last branch therefore divides by a positive number;
    // the gain is a plain ratio, not dB: 2000 over 100 prints 20.0.
    if (!f.Normalizable()) text += "  Prediction gain\t\t: undefined\r\n";
    else if (f.errorVariance <= 0.0f) text += "  Prediction gain\t\t: Infinite\r\n";
    else text += FormatText("  Prediction gain\t\t:%7.1f\r\n", f.variance / f.errorVariance);
    text += "\r\n";
    text += "DPCM CODING RESULTS:\r\n";
    text += FormatText("   Coded bitrate\t\t: %.1f (bpp)\r\n", f.rate);
    text += FormatText("   Est. entropy-coded bitrate\t: %.1f (bpp)\r\n", f.entropy);
    text += FormatText("   Mean square error\t\t: %.1f \r\n", f.mse);
    return text + PcmSnrReportLines(f.infinite, f.snr, f.psnr);
}

std::string DpcmDecodedInformation(const std::string& imageName, const DpcmSettings& s, const DpcmFigures& f) {
    std::string text = SummaryHead("DPCM ENCODED %s image", imageName, s);
    // The two formats differ just in their SNR and PSNR lines, so a change to another label or
    // width must be made in both.
    if (f.infinite)
        text += FormatText(
            "\r\n   Coded Bitrate\t\t\t:%7.2f (bpp)\r\n   Est. entropy-coded Bitrate\t:%7.2f (bpp)\r\n   Mean Square "
            "Error\t\t:%7.1f\r\n   Signal-to-Noise Ratio\t\t: Infinite (dB)\r\n   PSNR\t\t\t\t: Infinite (dB)",
            f.rate, f.entropy, f.mse);
    else
        text += FormatText(
            "\r\n   Coded Bitrate\t\t\t:%7.2f (bpp)\r\n   Est. entropy-coded Bitrate\t:%7.2f (bpp)\r\n   Mean Square "
            "Error\t\t:%7.1f\r\n   Signal-to-Noise Ratio\t\t:%7.1f (dB)\r\n   PSNR\t\t\t\t:%7.1f (dB)",
            f.rate, f.entropy, f.mse, f.snr, f.psnr);
    return text;
}

std::string DpcmErrorInformation(const std::string& imageName, const DpcmSettings& s) {
    // The prediction-error picture gets the settings block alone, without figures.
    return SummaryHead("DPCM PREDICTION ERROR of the %s image", imageName, s);
}
