#pragma once
// The subband module's Apply without its window: the QMF tree from the
// tables folder's filter, the shared transform run and every text. The
// dialog calls SbcApply and shows what it returns; tests call it directly.
#include <string>

#include "modules/still/subband/SbcModuleSettings.h"
#include "modules/still/subband/SbcTransformRun.h"

class CDib;

// The run record: result windows 1 (the reconstruction), 2 (the original
// subbands) and, when encoding, 3 (the coded subbands); the pictures (with
// names and titles) are written only when the run is Done. NeedsFolder
// after kSbcNoTablesMessage when no tables folder is set. `run`, when given, receives
// the run's planes and figures (for checks against other tools).
ostrel::ModuleRun<SbcFigures> SbcApply(const SbcModuleSettings& settings, const CDib& start,
                                       const std::string& tablesDir, const SbcResults& results,
                                       SbcTransformRun* run = nullptr);
