#pragma once
// The DCT module's Apply without its window: the block DCT of the start
// picture as a subband record, the shared transform run and every text.
#include <string>

#include "modules/still/dct/DctSettings.h"
#include "modules/still/subband/SbcApply.h"

// As SbcApply: the results (with names and titles) are written only when
// the run is Done, the third only when encoding.
ostrel::ModuleRun<SbcFigures> DctApply(const DctSettings& settings, const CDib& start,
                                       const std::string& tablesDir, const SbcResults& results,
                                       SbcTransformRun* run = nullptr);
