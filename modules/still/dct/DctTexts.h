#pragma once
// Every text of a DCT run besides the library's reports: the result
// pictures' names, titles and information texts.
#include <string>

#include "modules/still/dct/DctSettings.h"
#include "modules/still/subband/SbcTransformRun.h"

// "DCT_<image>_<M>_<rate>_<errors>" (encoding) or "DCT_<image>_<M>".
std::string DctReconstructionName(const std::string& image, const DctSettings& s);
// "DCT(<image>): Coeffs:.. Bitr:.. Errors:.." (or "Coeffs:..").
std::string DctReconstructionTitle(const std::string& image, const DctSettings& s);
std::string DctOriginalName(const std::string& image);  // "DCT_<image>_ocoef"
std::string DctOriginalTitle(const std::string& image, const DctSettings& s);
std::string DctCodedName(const std::string& image);     // "DCT_<image>_ccoef"
std::string DctCodedTitle(const std::string& image, const DctSettings& s);

std::string DctReconstructionInformation(const std::string& image, const DctSettings& s, const SbcTransformRun& run);
std::string DctOriginalInformation(const std::string& image, const DctSettings& s);
std::string DctCodedInformation(const std::string& image, const DctSettings& s, const SbcTransformRun& run);
