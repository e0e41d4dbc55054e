/*
 * Builds the wording of the vector quantizer: progress lines, error messages, file and result
 * names, the report and the information summary. It also holds two small rules for the settings,
 * which vector sizes get a bits label and which rate is proposed for a range. The functions keep
 * no state, and line ends are written as \r\n throughout.
 */
#include "modules/still/vq/VqTexts.h"

#include <array>

#include "modules/still/pcm/PcmTexts.h"
#include "platform/TextFormat.h"

using ostrel::platform::FormatText;

std::string VqRateHeading(int rate, int codevectors) {
    return FormatText(" Bitrate :%d\tNumber of vectors :%d\r\n\r\n", rate, codevectors);
}

// The share is a percentage: 3 unassigned codevectors out of 8 show as 37.50.
std::string VqPassLine(int pass, double distortion, double percentUnassigned) {
    return FormatText(" Iteration :(%d)\tMean Square Error :%.2f\tVectors not Assigned :%.2f\r\n", pass, distortion,
                  percentUnassigned);
}

std::string VqIterationLimitLine(int rate) {
    return FormatText("\r\n Number of iteration reached maximum for bitrate %d\r\n", rate);
}

std::string VqDesignCompleted() {
    return " New Codebook creation completed\r\n Save the new Codebook and push the OK button to use it to encode the "
           "current image";
}

std::string VqDamagedCodebookText(const std::string& problem) {
    return "The selected Codebook file is damaged and can't be used:\r\n" + problem +
           "\r\n\r\nPlease Select another Codebook!";
}

std::string VqUnreadableCodebookText(const std::string& path, const std::string& reason) {
    // Path and reason are joined as plain strings, not passed as a format, so a percent sign in
    // them is kept as it is.
    return "The selected Codebook file " + path + " can't be read: " + reason + "\r\n\r\nPlease Select another Codebook!";
}

// A picture "boat" with 4x4 vectors and rates 1..8 gives "boat_4x4_min1_max8.cbk".
std::string VqCodebookFileName(const std::string& pictureName, int h, int v, int minRate, int maxRate) {
    return pictureName + FormatText("_%ix%i_min%i_max%i.cbk", h, v, minRate, maxRate);
}

// Two families of sizes have a label: both sides even from 2 to 10, or a width of 32 with a power
// of two up to 32 as height. So 4x6 and 32x8 get one, while 8x32 and 32x6 give nullopt.
std::optional<std::string> VqBitsLabel(int h, int v) {
    const auto even = [](int n) { return n == 2 || n == 4 || n == 6 || n == 8 || n == 10; };
    const bool wideRow = h == 32 && (v == 1 || v == 2 || v == 4 || v == 8 || v == 16 || v == 32);
    if (!(even(h) && even(v)) && !wideRow) return std::nullopt;
    return FormatText("Set Bits per %ix%i Vector", h, v);
}

int VqDefaultRate(int minRate, int maxRate) {
    // Row min - 1 lists the rate for max = min, min + 1, .., 12.
    static constexpr std::array<std::array<int, 12>, 12> kDefaults = {{
        {1, 2, 2, 2, 3, 3, 4, 4, 5, 5, 5, 5},
        {2, 2, 2, 3, 3, 4, 4, 5, 5, 5, 5},
        {3, 3, 4, 4, 5, 5, 6, 6, 6, 6},
        {4, 4, 5, 5, 6, 7, 7, 7, 7},
        {5, 5, 6, 6, 7, 7, 7, 7},
        {6, 6, 7, 7, 8, 8, 8},
        {7, 7, 8, 8, 8, 8},
        {8, 8, 9, 9, 9},
        {9, 9, 9, 9},
        {10, 10, 10},
        {11, 11},
        {12},
    }};
    // These bounds keep the lookup on the listed entries; the shorter rows are filled up with
    // zeros behind them. 0 tells the caller that the range is not valid.
    if (minRate < 1 || maxRate > 12 || minRate > maxRate) return 0;
    // For rates 3..7 this reads row 2, entry 4, which is 5.
    return kDefaults[minRate - 1][maxRate - minRate];
}

std::string VqReportText(const VqFigures& f) {
    // When `infinite` is set, the word takes the place of both ratios and the numbers in `snr` and
    // `psnr` are not shown.
    const std::string snr = f.infinite ? std::string(" Infinite") : FormatText("%5.1f", f.snr);
    const std::string psnr = f.infinite ? std::string(" Infinite") : FormatText("%5.1f", f.psnr);
    return std::string(67, '-') +
           FormatText("\r\n  Coded Bitrate\t\t:%5.2f (bpp)\r\n  Mean Square Error\t\t:%6.1f\r\n  Signal-to-Noise Ratio\t:%s "
                  "(dB)\r\n  PSNR\t\t\t:%s (dB)\r\n\r\n",
                  f.rate, f.mse, snr.c_str(), psnr.c_str());
}

std::string VqInformationText(const std::string& pictureName, int bits, float p, const VqFigures& f) {
    // Exactly zero means that no channel was simulated; any other value is printed with four
    // decimals.
    const std::string errors =
        p != 0.0f ? FormatText("Channel Errors Probability\t: %1.4f", p) : std::string("No Channel Errors Simulated");
    return "VECTOR QUANTIZATION ENCODED " + pictureName + " image\r\n" +
           FormatText("   Number of Bits per Vector\t: %i\r\n", bits) + "   " + errors + "\r\n" +
           CodedFiguresSummary(f.rate, f.mse, f.snr, f.psnr, f.infinite);
}

// The error parts are the PCM module's: the same probabilities, spelled alike.
std::string VqResultName(const std::string& pictureName, int bits, float p) {
    // %s needs a C string, and the temporary behind c_str() lives until the whole expression has
    // been evaluated.
    return "VQ_" + pictureName + FormatText("_%i_%s", bits, PcmErrorPart(p, false).c_str());
}

std::string VqResultTitle(const std::string& pictureName, int bits, float p) {
    return "VQ(" + pictureName + "): " + FormatText("Bits:%i Errors:%s", bits, PcmErrorPart(p, true).c_str());
}
