#pragma once
// The subband module's Apply without its window: the QMF tree from the
// tables folder's filter, the shared transform run and every text. The
// dialog calls SbcApply and shows what it returns; tests call it directly.
#include <string>

#include "modules/still/subband/SbcModuleSettings.h"
#include "modules/still/subband/SbcTransformRun.h"

class CDib;

// The result pictures (with names and titles) are written only when the
// run is Done; the third only when encoding. `run`, when given, receives
// the run's planes and figures (for checks against other tools).
SbcApplyOutcome SbcApply(const SbcModuleSettings& settings, const CDib& start, const std::string& tablesDir,
                         const SbcResults& results, SbcTransformRun* run = nullptr);
