/*
 * Builds the texts of a fractal run from its settings and measured figures, without keeping any
 * state. Two flags steer the wording: `encoded` decides whether coding results and settings
 * appear, and `infinite` replaces the decibel values by a word. File errors take a separate path,
 * where the status picks the sentence and the error number supplies the reason.
 */
#include "modules/still/fractal/FractalTexts.h"

#include "platform/FileWriting.h"
#include "platform/TextFormat.h"

using ostrel::platform::FormatText;

std::string FractalReportText(const FractalFigures& f) {
    std::string text;
    // A run that decoded an existing file measured no bit rate, so `text` stays empty here and the
    // report starts with the error figures.
    if (f.encoded)
        text = FormatText("  Coded Bitrate\t\t:%6.2f (bpp)\r\n  Fitting Blocks\t\t:%6.2f\r\n", f.bitRate, f.fittingPercent);
    // The ratios have no finite value in this case, so `snr` and `psnr` are not read; the error
    // itself still prints, as 0.0.
    if (f.infinite)
        text += FormatText("  Mean Square Error\t\t:%6.1f\r\n  Signal-to-Noise Ratio\t: Infinite (dB)\r\n  PSNR\t\t\t: "
                           "Infinite (dB)\r\n\r\n",
                           f.mse);
    else
        text += FormatText("  Mean Square Error\t\t:%6.1f\r\n  Signal-to-Noise Ratio\t:%6.1f (dB)\r\n  PSNR\t\t\t:%6.1f "
                           "(dB)\r\n\r\n",
                           f.mse, f.snr, f.psnr);
    return text;
}

std::string FractalInformationText(const std::string& imageName, const FractalSettings& s, const FractalFigures& f) {
    // The order of the arguments must follow the format string, where the minimum block size comes
    // before the maximum.
    std::string text = FormatText(
        "FRACTAL ENCODED %s image\r\n   Minimum Block Size\t\t:  %i\r\n   Maximum Block Size\t\t:  %i\r\n   "
        "Threshold\t\t\t:  %i\r\n   Bits for Scaling\t\t\t:  %i\r\n   Bits for Offset\t\t\t:  %i\r\n   Number of "
        "Iterations\t\t:  %i\r\n\r\n",
        imageName.c_str(), s.minBlock, s.maxBlock, s.threshold, s.scaleBits, s.offsetBits, s.iterations);
    if (f.encoded)
        text += FormatText("   Coded Bitrate\t\t\t: %7.2f (bpp)\r\n   Percentage of Fitting Blocks\t: %7.2f\r\n", f.bitRate,
                           f.fittingPercent);
    if (f.infinite)
        text += FormatText("\r\n   Mean Square Error\t\t:%7.1f\r\n   Signal-to-Noise Ratio\t\t: Infinite (dB)\r\n   "
                           "PSNR\t\t\t\t: Infinite (dB)",
                           f.mse);
    else
        text += FormatText("\r\n   Mean Square Error\t\t:%7.1f\r\n   Signal-to-Noise Ratio\t\t:%7.1f (dB)\r\n   "
                           "PSNR\t\t\t\t:%7.1f (dB)",
                           f.mse, f.snr, f.psnr);
    return text;
}

std::string FractalResultName(const std::string& imageName, const FractalSettings& s, bool encoded) {
    std::string name = "FIC_" + imageName;
    // The settings did not shape an existing file, so they join the name just for a coded run: the
    // defaults append _4_16_8_4_6_8.
    if (encoded)
        name += FormatText("_%i_%i_%i_%i_%i_%i", s.minBlock, s.maxBlock, s.threshold, s.scaleBits, s.offsetBits,
                           s.iterations);
    return name;
}

std::string FractalResultTitle(const std::string& imageName, const FractalSettings& s, bool encoded) {
    std::string title = "FIC(" + imageName + "): ";
    if (encoded)
        title += FormatText("MinSz:%i MaxSz:%i Acc:%i Scal:%i Off:%i Iter:%i", s.minBlock, s.maxBlock, s.threshold,
                            s.scaleBits, s.offsetBits, s.iterations);
    return title;
}

// Meant for CannotOpen and CannotWrite: any status other than CannotOpen gets the write wording.
// `error` is the value that FractalEncoder left in `fileError`.
std::string FractalFileErrorText(FractalEncodeStatus status, const std::string& path, int error) {
    namespace platform = ostrel::platform;
    if (status == FractalEncodeStatus::CannotOpen)
        return "FractalEncoder - Cannot open output file for write: " + path + ".\n" +
               platform::WriteErrorReason(error);
    return "FractalEncoder - Cannot write " + path + ": " + platform::WriteErrorReason(error) + "\n" +
           platform::SaveErrorText(platform::ClassifyFileError(error));
}
