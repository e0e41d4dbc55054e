/*
 * Builds the strings of a PCM run from its settings and figures. Dither step and error probability
 * go through a spelling table, which gives one form for names and another for titles. The report
 * and the information summary are put together from formatted lines, and both replace the SNR and
 * PSNR numbers by a word when the run is marked infinite. Nothing is kept between calls except the
 * constant tables.
 */
#include "modules/still/pcm/PcmTexts.h"

#include <vector>

#include "platform/TextFormat.h"

using ostrel::platform::FormatText;

namespace {

// One offered value with its two spellings; the name form has no decimal point.
struct Spelling {
    float value;
    const char* name;
    const char* title;
};

// Only these values are offered; anything else is spelled plainly (and
// without its decimal point in the name), so no run is left unnamed.
std::string Spell(float value, const std::vector<Spelling>& table, bool forTitle) {
    // Exact comparison works for values set from the same float literals as the table. A value
    // that was computed may miss its entry and take the plain form below.
    for (const auto& s : table)
        if (value == s.value) return forTitle ? s.title : s.name;
    // For example 0.25 becomes "0.25" in a title and "025" in a name.
    std::string plain = FormatText("%g", value);
    if (!forTitle) std::erase(plain, '.');
    return plain;
}

}  // namespace

std::string PcmDitherPart(float ditherStep, bool forTitle) {
    static const std::vector<Spelling> table = {
        {0.0f, "No", "No"}, {0.75f, "075", "0.75"}, {1.0f, "1", "1"}, {1.5f, "15", "1.5"}, {2.0f, "2", "2"}};
    return Spell(ditherStep, table, forTitle);
}

std::string PcmErrorPart(float errorProbability, bool forTitle) {
    // The name forms drop the leading "0.", so 0.005 gives "005". Merely erasing the point would
    // give "0005", which is the name of 0.0005, and two different runs would share a name.
    static const std::vector<Spelling> table = {{0.0f, "No", "No"},
                                                {0.005f, "005", "0.005"},
                                                {0.001f, "001", "0.001"},
                                                {0.0005f, "0005", "0.0005"},
                                                {0.0001f, "0001", "0.0001"}};
    return Spell(errorProbability, table, forTitle);
}

std::string PcmResultName(const std::string& imageName, const PcmSettings& settings) {
    // For an image "x" with 3 bits, dither 0.75 and error probability 0.005 this gives
    // "PCM_x_3_075_005".
    return "PCM_" + imageName +
           FormatText("_%i_%s_%s", settings.bits, PcmDitherPart(settings.ditherStep, false).c_str(),
                  PcmErrorPart(settings.errorProbability, false).c_str());
}

std::string PcmResultTitle(const std::string& imageName, const PcmSettings& settings) {
    return "PCM(" + imageName + "): " +
           FormatText("Bitr:%i Dith:%s Errors:%s", settings.bits, PcmDitherPart(settings.ditherStep, true).c_str(),
                  PcmErrorPart(settings.errorProbability, true).c_str());
}

// Lines end in "\r\n". The rate has one decimal here but two in CodedFiguresSummary.
std::string PcmReportText(const PcmFigures& f) {
    std::string text = "Selected Uniform Quantizer:\r\n";
    text += FormatText("   Quantizer #levels                : %i \r\n", f.levels);
    text += FormatText("   Quantizer stepsize               : %i \r\n", f.step);
    text += "\r\n";
    text += "PCM CODING RESULTS:\r\n";
    text += FormatText("   Coded bitrate \t\t: %.1f (bpp)\r\n", f.rate);
    text += FormatText("   Mean square error\t\t: %.1f \r\n", f.mse);
    return text + PcmSnrReportLines(f.infinite, f.snr, f.psnr);
}

std::string PcmSnrReportLines(bool infinite, float snr, float psnr) {
    // The numeric arguments are ignored in this case.
    if (infinite) return "   Signal-to-noise ratio\t: Infinite (dB)\r\n   PSNR\t\t\t: Infinite (dB)\r\n";
    return FormatText("   Signal-to-noise ratio\t: %.1f (dB)\r\n", snr) +
           FormatText("   PSNR\t\t\t: %.1f (dB)\r\n", psnr);
}

std::string PcmInformationText(const std::string& imageName, const PcmSettings& s, const PcmFigures& f) {
    const bool dithered = s.ditherStep != 0.0f;
    const std::string ditherLine =
        dithered ? FormatText("Dithering Stepsize\t\t: %1.2f", s.ditherStep) : "No Dithering applied";
    // Depends on dither first, since subtractDither can still be 1 while dither is off. The text
    // is then empty, but its line stays in the summary.
    const std::string subtractLine = !dithered              ? ""
                                     : s.subtractDither == 1 ? "Dithering is subtracted from encoded image"
                                                             : "Dithering not subtracted from encoded image";
    const std::string errorsLine = s.errorProbability != 0.0f
                                       ? FormatText("Channel Errors Probability\t: %1.4f", s.errorProbability)
                                       : "No Channel Errors Simulated";
    std::string text = FormatText("PCM ENCODED %s image\r\n   Bitrate\t\t\t\t: %i\r\n   %s\r\n   %s\r\n\r\n   %s\r\n",
                              imageName.c_str(), s.bits, ditherLine.c_str(), errorsLine.c_str(),
                              subtractLine.c_str());
    return text + CodedFiguresSummary(f.rate, f.mse, f.snr, f.psnr, f.infinite);
}

// Takes plain numbers instead of PcmFigures, so that coders with their own figures can call it.
std::string CodedFiguresSummary(double rate, float mse, float snr, float psnr, bool infinite) {
    const std::string snrText = infinite ? std::string(" Infinite") : FormatText("%7.1f", snr);
    const std::string psnrText = infinite ? std::string(" Infinite") : FormatText("%7.1f", psnr);
    return FormatText(
        "\r\n   Coded Bitrate\t\t\t:%7.2f (bpp)\r\n   Mean Square Error\t\t:%7.1f\r\n   Signal-to-Noise "
        "Ratio\t\t:%s (dB)\r\n   PSNR\t\t\t\t:%s (dB)",
        rate, mse, snrText.c_str(), psnrText.c_str());
}
