#pragma once
// Every text of a subband run besides the library's reports: the result
// pictures' names, titles and information texts.
#include <string>

#include "modules/still/subband/SbcModuleSettings.h"
#include "modules/still/subband/SbcTransformRun.h"

// "SBC_<image>_<N>_<T>_<rate>_<errors>" (encoding) or "SBC_<image>_<N>_<T>".
std::string SbcReconstructionName(const std::string& image, const SbcModuleSettings& s);
// "SBC(<image>): Subs:.. Taps:.. Bitr:.. Errors:.." (or "Subs:.. Taps:..").
std::string SbcReconstructionTitle(const std::string& image, const SbcModuleSettings& s);
std::string SbcOriginalName(const std::string& image);  // "SBC_<image>_osub"
std::string SbcOriginalTitle(const std::string& image, const SbcModuleSettings& s);
std::string SbcCodedName(const std::string& image);     // "SBC_<image>_csub"
std::string SbcCodedTitle(const std::string& image, const SbcModuleSettings& s);

// The three information texts; the first ends with the run's figures.
std::string SbcReconstructionInformation(const std::string& image, const SbcModuleSettings& s,
                                         const SbcTransformRun& run);
std::string SbcOriginalInformation(const std::string& image, const SbcModuleSettings& s);
std::string SbcCodedInformation(const std::string& image, const SbcModuleSettings& s, const SbcTransformRun& run);
