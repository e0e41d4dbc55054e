#pragma once
// The encoder and decoder runs: the template filled and written, the program
// started with (executable, configuration file) and its first frame made
// current, all in the constructor. Teardown deletes the configuration file
// first and then stops the program, also when the constructor raised.
// `interrupt` is the process's (SetInterrupt): asked while the program
// sends nothing, true gives the run up.
#include <cstdint>
#include <functional>
#include <string>

#include "modules/video/h264/ConfigTemplate.h"
#include "modules/video/h264/H264Process.h"

namespace ostrel::h264 {

// The encoder's parameters, each named by the placeholder it fills.
struct H264EncoderParams {
    int32_t randomIntraMBRefresh = 0;  // %RandomIntraMBRefresh%
    int32_t frameSkip = 1;             // %FrameSkip%
    int32_t numberReferenceFrames = 1; // %NumberReferenceFrames%
    uint8_t useHadamard = 1;           // %UseHadamard%
    uint8_t useConstrainedIntraPred = 0;  // %UseConstrainedIntraPred%
    int32_t qpRemainingFrame = 28;     // %QPRemainingFrame%
    int32_t qpFirstFrame = 28;         // %QPFirstFrame%
    int32_t intraPeriod = 0;           // %IntraPeriod% (0: only the first frame is intra)
    int32_t symbolMode = 1;            // %SymbolMode% (0 UVLC, 1 CABAC)
    int32_t qpSP2Picture = 27;         // %QPSP2Picture%
    int32_t qpSPPicture = 28;          // %QPSPPicture%
    int32_t spPicturePeriodicity = 0;  // %SPPicturePeriodicity%
    int32_t directModeType = 1;        // %DirectModeType% (0 temporal, 1 spatial)
    int32_t qpBPicture = 30;           // %QPBPicture%
    int32_t numberBFrames = 1;         // %NumberBFrames%
    int32_t searchRange = 16;          // %SearchRange%
    // %InterSearch16x16%, 16x8, 8x16, 8x8, 8x4, 4x8, 4x4
    uint8_t interSearch[7] = {1, 1, 1, 1, 1, 1, 1};
    std::string inputFile;             // %InputFile%
    int32_t sourceWidth = 0;           // %SourceWidth%
    int32_t sourceHeight = 0;          // %SourceHeight%
    std::string outputFile;            // %OutputFile%
    int32_t framesToBeEncoded = 0;     // %FramesToBeEncoded%
};

// Fills a template with the encoder's thirty placeholders, in their order;
// the leaky-bucket files are looked for in programDir.
void FillEncoderTemplate(CConfigTemplate& config, const H264EncoderParams& params, const std::string& programDir);

class CH264EncoderProcess : public CH264Process {
public:
    CH264EncoderProcess(const char* executable, const char* templatePath, const H264EncoderParams* params,
                        std::function<bool()> interrupt = {});
    ~CH264EncoderProcess() override = default;
    const CConfigTemplate& Config() const { return m_config; }

private:
    CConfigTemplate m_config;
};

class CH264DecoderProcess : public CH264Process {
public:
    // framesToDecode -1: all frames. referenceYuv null or empty: no reference
    // ("none"). A stream or reference that does not exist raises "Can't get
    // short name of input file".
    CH264DecoderProcess(const char* executable, const char* templatePath, const char* streamPath,
                        int framesToDecode, const char* referenceYuv, std::function<bool()> interrupt = {});
    ~CH264DecoderProcess() override = default;
    const CConfigTemplate& Config() const { return m_config; }

private:
    CConfigTemplate m_config;
};

}  // namespace ostrel::h264
