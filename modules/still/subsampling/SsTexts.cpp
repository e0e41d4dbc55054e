/*
 * Builds the strings a subsampling run shows from an SsSettings record and the image's name;
 * nothing is kept between calls. Both summaries test the factor before the tap count, so a tap
 * count set without subsampling does not show there. The names and the result's title print factor
 * and taps as they are, zeros included.
 */
#include "modules/still/subsampling/SsTexts.h"

#include "platform/TextFormat.h"

using ostrel::platform::FormatText;

namespace {

// Shared by the result's and the spectrum's name, so both end alike: factor 4 with 5 taps gives
// "_4_5".
std::string Suffix(const SsSettings& s) { return FormatText("_%i_%i", s.factor, s.taps); }

}  // namespace

std::string SsWindowName(int window) {
    if (window == 0) return "NONE";
    if (window == 1) return "TRIANGULAR";
    // The Spectrum page's Hamming value, 3, ends here, as does any number other than 0 and 1.
    return "HAMMING";
}

std::string SsReportText(int rows, int cols, bool blownUp) {
    std::string text = FormatText("  New image dimensions : %d x %d\r\n", rows, cols);
    if (blownUp) text += "  Subsampled image is magnified by pixel\r\n  repeating\r\n";
    return text + "\r\n";
}

std::string SsResultSummary(const std::string& imageName, const SsSettings& s) {
    const char* name = imageName.c_str();
    if (s.factor == 0) return "No subsampling applied\r\n";
    if (s.taps != 0)
        return FormatText("SUBSAMPLED %s image\r\n   Subsampling factor\t\t: %i\r\n   Anti-alias filter number of taps\t: %i\r\n",
                      name, s.factor, s.taps);
    return FormatText("Subsampled %s image\r\n   Subsampling factor\t: %i\r\n   No anti-alias filter applied\r\n", name,
                  s.factor);
}

std::string SsSpectrumSummary(const std::string& imageName, const SsSettings& s) {
    const char* name = imageName.c_str();
    // A named string keeps the characters alive for the c_str() calls in the three returns below.
    const std::string window = SsWindowName(s.window);
    if (s.factor == 0)
        return FormatText("SPECTRUM of the %s image\r\n   Window type\t\t: %s\r\n   No subsampling\r\n", name,
                      window.c_str());
    if (s.taps != 0)
        return FormatText("SPECTRUM of the %s image\r\n   Window type\t\t\t: %s\r\n   Subsampling factor\t\t: %i\r\n"
                      "   Anti-alias filter number of taps\t: %i\r\n",
                      name, window.c_str(), s.factor, s.taps);
    return FormatText("SPECTRUM of the %s image\r\n   Window type\t\t\t: %s\r\n   Subsampling factor\t\t: %i\r\n"
                  "   No anti-alias filter used\r\n",
                  name, window.c_str(), s.factor);
}

std::string SsResultName(const std::string& imageName, const SsSettings& s) {
    return "SS_" + imageName + Suffix(s);
}

std::string SsResultTitle(const std::string& imageName, const SsSettings& s) {
    return "SS(" + imageName + "): " + FormatText("Factor:%i Taps:%i", s.factor, s.taps);
}

std::string SsSpectrumName(const std::string& imageName, const SsSettings& s) {
    return "SPEC_" + imageName + Suffix(s);
}

std::string SsSpectrumTitle(const std::string& imageName, const SsSettings& s) {
    // kSsNoSpectrum has to be caught first, since SsWindowName returns some window name for every
    // number.
    return "SPECTRUM(" + imageName + ") Window: " + (s.window == kSsNoSpectrum ? "" : SsWindowName(s.window));
}
