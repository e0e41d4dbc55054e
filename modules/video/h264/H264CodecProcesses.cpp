/*
 * Turns run parameters into a filled configuration file and starts a codec program on it. Both
 * constructors keep one order: the template is loaded in the initializer list, the interrupt is
 * set, placeholders are replaced, the file is written, and Start gets the executable and that
 * file's path. Start reads the output up to the end of the first frame, so a constructed object
 * already has a current frame. A failed step leaves the constructor as an exception.
 */
#include "modules/video/h264/H264CodecProcesses.h"

#include "modules/video/h264/H264CodecPaths.h"
#include "modules/video/h264/H264Error.h"
#include "platform/Paths.h"
#include "platform/TextFormat.h"

namespace ostrel::h264 {

void FillEncoderTemplate(CConfigTemplate& c, const H264EncoderParams& p, const std::string& programDir) {
    c.ReplacePath("%InputFile%", p.inputFile);
    c.ReplaceInt("%FramesToBeEncoded%", p.framesToBeEncoded);
    c.ReplaceInt("%SourceWidth%", p.sourceWidth);
    c.ReplaceInt("%SourceHeight%", p.sourceHeight);
    c.ReplacePath("%OutputFile%", p.outputFile);
    c.ReplaceInt("%IntraPeriod%", p.intraPeriod);
    c.ReplaceInt("%QPFirstFrame%", p.qpFirstFrame);
    c.ReplaceInt("%QPRemainingFrame%", p.qpRemainingFrame);
    c.ReplaceInt("%FrameSkip%", p.frameSkip);
    // The uint8_t fields widen to int32_t in this call, so they are passed as numbers and not as
    // characters.
    c.ReplaceInt("%UseHadamard%", p.useHadamard);
    c.ReplaceInt("%SearchRange%", p.searchRange);
    c.ReplaceInt("%NumberReferenceFrames%", p.numberReferenceFrames);
    c.ReplaceInt("%RandomIntraMBRefresh%", p.randomIntraMBRefresh);
    static const char* const kSearch[7] = {"%InterSearch16x16%", "%InterSearch16x8%", "%InterSearch8x16%",
                                           "%InterSearch8x8%",   "%InterSearch8x4%",  "%InterSearch4x8%",
                                           "%InterSearch4x4%"};
    // Names and values are matched by index, for example interSearch[3] fills %InterSearch8x8%, so
    // both arrays must keep the same order.
    for (int i = 0; i < 7; ++i) c.ReplaceInt(kSearch[i], p.interSearch[i]);
    c.ReplaceInt("%NumberBFrames%", p.numberBFrames);
    c.ReplaceInt("%QPBPicture%", p.qpBPicture);
    c.ReplaceInt("%DirectModeType%", p.directModeType);
    c.ReplaceInt("%SPPicturePeriodicity%", p.spPicturePeriodicity);
    c.ReplaceInt("%QPSPPicture%", p.qpSPPicture);
    c.ReplaceInt("%QPSP2Picture%", p.qpSP2Picture);
    c.ReplaceInt("%SymbolMode%", p.symbolMode);
    c.ReplaceInt("%UseConstrainedIntraPred%", p.useConstrainedIntraPred);
    c.ReplacePath("%LeakyBucketRateFile%", platform::JoinPath(programDir, "leakybucketrate.cfg"));
    c.ReplacePath("%LeakyBucketParamFile%", platform::JoinPath(programDir, "leakybucketparam.cfg"));
}

CH264EncoderProcess::CH264EncoderProcess(const char* executable, const char* templatePath,
                                         const H264EncoderParams* params, std::function<bool()> interrupt)
    : m_config(templatePath, nullptr) {
    // Set before Start, because Start already reads and may have to wait on a silent program.
    SetInterrupt(std::move(interrupt));
    // A null params pointer fills the template from the struct's default values, for example 28
    // for %QPFirstFrame% and 16 for %SearchRange%.
    const H264EncoderParams none;
    FillEncoderTemplate(m_config, params ? *params : none, GetProgramDir());
    m_config.WriteTempFile();
    Start({executable ? executable : "", m_config.GetTempFilePath()});
}

CH264DecoderProcess::CH264DecoderProcess(const char* executable, const char* templatePath, const char* streamPath,
                                         int framesToDecode, const char* referenceYuv,
                                         std::function<bool()> interrupt)
    : m_config(templatePath, nullptr) {
    SetInterrupt(std::move(interrupt));
    const std::string stream = streamPath ? streamPath : "";
    const std::string reference = referenceYuv ? referenceYuv : "";
    // Full paths are passed as they stand; a path that cannot be examined
    // fails here, where the short-name lookup used to fail, with the path
    // and the reason (missing, or there but not to be examined).
    for (const std::string* path : {&stream, &reference}) {
        // Comparing addresses tells the two apart even when both strings are empty, so an empty
        // stream path is still examined and only the reference may be left out.
        if (path == &reference && reference.empty()) continue;
        if (const int err = platform::ExamineError(*path))
            throw H264Error("Can't get short name of input file\r\n" + *path + ": " + platform::SystemReason(err));
    }
    m_config.ReplacePath("%Path%", stream);
    m_config.ReplaceInt("%FramesToDecode%", framesToDecode);
    if (reference.empty()) m_config.ReplaceString("%InRefYUV%", "none");
    else m_config.ReplacePath("%InRefYUV%", reference);
    // The file has to be written before Start, since the program is given only its path.
    m_config.WriteTempFile();
    Start({executable ? executable : "", m_config.GetTempFilePath()});
}

}  // namespace ostrel::h264
