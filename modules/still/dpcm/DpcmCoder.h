#pragma once
// The DPCM chain on float pictures: the picture's statistics, the optimal
// predictor of the chosen model, a Lloyd-Max quantizer for a unit-variance
// pdf of shape 1.00 (mlqpw_gg100_NNNN.sqt from the tables folder) scaled to
// the prediction error, closed-loop coding with optional channel errors and
// the figures. The module's Apply on the start picture is DpcmApply
// (DpcmApply.h).
#include <string>

#include "imaging/LumImage.h"
#include "modules/still/dpcm/DpcmSettings.h"
#include "modules/still/sbc/Subb.h"

// Codes the float plane of reference (single plane, FLOAT) into coded (same
// size) and writes the prediction errors into predError's plane (a float
// record of the same size). False, with nothing coded, when the pictures do
// not fit or the quantizer file cannot be read (ReadQuant has then shown its
// one message naming the file).
bool DpcmCode(const DpcmSettings& settings, const LumImage& reference, const std::string& tablesDir, LumImage* coded,
              Subb* predError, DpcmFigures* figures);
