#pragma once
// Every text a fractal run shows: the report, the result picture's name and
// title, and the result window's information text.
#include <string>

#include "modules/still/fractal/FractalEncoder.h"
#include "modules/still/fractal/FractalSettings.h"

std::string FractalReportText(const FractalFigures& figures);
std::string FractalInformationText(const std::string& imageName, const FractalSettings& settings,
                                   const FractalFigures& figures);
// "FIC_<image>_<min>_<max>_<threshold>_<scale>_<offset>_<iterations>", or
// "FIC_<image>" when the run decoded the existing file.
std::string FractalResultName(const std::string& imageName, const FractalSettings& settings, bool encoded);
// "FIC(<image>): MinSz:.. MaxSz:.. Acc:.. Scal:.. Off:.. Iter:..", or
// "FIC(<image>): " when the run decoded the existing file.
std::string FractalResultTitle(const std::string& imageName, const FractalSettings& settings, bool encoded);
// Why the file at `path` could not be written, for FractalEncoder's
// CannotOpen ("FractalEncoder - Cannot open output file for write: PATH."
// and the reason on a line of its own) and CannotWrite ("FractalEncoder -
// Cannot write PATH: REASON" and "Sorry, Disk Full" or the like).
std::string FractalFileErrorText(FractalEncodeStatus status, const std::string& path, int error);
