#pragma once
// Every text a subsampling run shows: the report, the two summaries of
// "Display Image Information", and the names and titles of its pictures.
#include <string>

#include "modules/still/subsampling/SsSettings.h"

// "NONE" (0), "TRIANGULAR" (1), "HAMMING" (any other window).
std::string SsWindowName(int window);

// "  New image dimensions : <rows> x <cols>", the magnification line when
// the picture is blown up, and an empty line.
std::string SsReportText(int rows, int cols, bool blownUp);

// The first picture's summary: subsampled with or without prefilter, or
// "No subsampling applied".
std::string SsResultSummary(const std::string& imageName, const SsSettings& settings);
// The spectrum's summary (settings.window is not kSsNoSpectrum).
std::string SsSpectrumSummary(const std::string& imageName, const SsSettings& settings);

// "SS_<image>_<factor>_<taps>" and "SS(<image>): Factor:<factor> Taps:<taps>".
std::string SsResultName(const std::string& imageName, const SsSettings& settings);
std::string SsResultTitle(const std::string& imageName, const SsSettings& settings);
// "SPEC_<image>_<factor>_<taps>" and "SPECTRUM(<image>) Window: <window name>",
// the window name empty when no spectrum was computed.
std::string SsSpectrumName(const std::string& imageName, const SsSettings& settings);
std::string SsSpectrumTitle(const std::string& imageName, const SsSettings& settings);
