#pragma once
// Every text a DPCM run shows: the dialog's report, the two result
// pictures' names and titles, and their information summaries.
#include <string>

#include "modules/still/dpcm/DpcmSettings.h"

// "DPCM_<image>_<b>_<L>_<errors>" and "DPCM(<image>) Bitr:<b> Levels:<L> Errors:<p>".
std::string DpcmDecodedName(const std::string& imageName, const DpcmSettings& settings);
std::string DpcmDecodedTitle(const std::string& imageName, const DpcmSettings& settings);
// "DPCM_<image>_pred" and "DPCM: PRED.ERROR(<image>) Bitr:.. Levels:.. Errors:..".
std::string DpcmErrorName(const std::string& imageName);
std::string DpcmErrorTitle(const std::string& imageName, const DpcmSettings& settings);

// The report: the picture's variance and normalised autocorrelation, the
// predictor, the prediction gain, then "DPCM CODING RESULTS:" and the
// figures. A constant picture prints "undefined" for the matrix and the
// gain; a prediction error of variance 0 prints an "Infinite" gain.
std::string DpcmReportText(const DpcmFigures& figures);

// "Display Image Information" of the decoded and the prediction-error picture.
std::string DpcmDecodedInformation(const std::string& imageName, const DpcmSettings& settings,
                                   const DpcmFigures& figures);
std::string DpcmErrorInformation(const std::string& imageName, const DpcmSettings& settings);
