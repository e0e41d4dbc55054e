#pragma once
// lencod84's configuration as the encoder module would write it for three
// pictures of 176 x 144 (B pictures, CABAC), with `changes` over those keys,
// for the suites that run the codec programs directly.
#include <map>
#include <string>

namespace ostrel::test {

inline std::string H264EncoderConfig(const std::string& programDir, const std::map<std::string, std::string>& changes) {
    std::map<std::string, std::string> keys = {
        {"FramesToBeEncoded", "3"}, {"SourceWidth", "176"}, {"SourceHeight", "144"}, {"IntraPeriod", "0"},
        {"QPFirstFrame", "28"}, {"QPRemainingFrame", "28"}, {"FrameSkip", "0"}, {"UseHadamard", "1"},
        {"SearchRange", "16"}, {"NumberReferenceFrames", "1"}, {"RandomIntraMBRefresh", "0"},
        {"InterSearch16x16", "1"}, {"InterSearch16x8", "1"}, {"InterSearch8x16", "1"}, {"InterSearch8x8", "1"},
        {"InterSearch8x4", "1"}, {"InterSearch4x8", "1"}, {"InterSearch4x4", "1"}, {"NumberBFrames", "1"},
        {"QPBPicture", "30"}, {"DirectModeType", "1"}, {"SPPicturePeriodicity", "0"}, {"QPSPPicture", "28"},
        {"QPSP2Picture", "27"}, {"SymbolMode", "1"}, {"UseConstrainedIntraPred", "0"},
        {"LeakyBucketRateFile", programDir + "/leakybucketrate.cfg"}};
    for (const auto& [k, v] : changes) keys[k] = v;
    std::string text;
    for (const auto& [k, v] : keys) text += k + " = " + v + "\n";
    return text;
}

}  // namespace ostrel::test
