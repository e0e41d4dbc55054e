#pragma once
// Every text a PCM run shows: the dialog's report, the result's name and
// title, and its information summary.
#include <string>

#include "modules/still/pcm/PcmSettings.h"

// The settings as the name spells them ("075", "15", "005", "No", ...) and
// as the title does ("0.75", "1.5", "0.005", "No", ...).
std::string PcmDitherPart(float ditherStep, bool forTitle);
std::string PcmErrorPart(float errorProbability, bool forTitle);

// "PCM_<image>_<b>_<dither>_<errors>" and "PCM(<image>): Bitr:.. Dith:.. Errors:..".
std::string PcmResultName(const std::string& imageName, const PcmSettings& settings);
std::string PcmResultTitle(const std::string& imageName, const PcmSettings& settings);

// The report: the chosen quantizer, then "PCM CODING RESULTS:" and the figures.
std::string PcmReportText(const PcmFigures& figures);
// Its SNR and PSNR lines ("Infinite" when the MSE was below 1e-10), which
// the DPCM report shares.
std::string PcmSnrReportLines(bool infinite, float snr, float psnr);

// The figures that close the information summary of PCM and the other
// still coders: "\r\n   Coded Bitrate\t\t\t:%7.2f (bpp)..." with SNR and
// PSNR "Infinite" when the MSE was below 1e-10.
std::string CodedFiguresSummary(double rate, float mse, float snr, float psnr, bool infinite);

// The result window's "Display Image Information" text.
std::string PcmInformationText(const std::string& imageName, const PcmSettings& settings,
                               const PcmFigures& figures);
