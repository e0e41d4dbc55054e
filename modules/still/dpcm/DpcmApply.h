#pragma once
// The DPCM module's Apply without its window: the start picture coded by
// the DPCM chain (DpcmCode) with the tables folder's quantizer, the decoded
// picture and the prediction error with their names and titles, the report
// and both information texts, in the run record.
#include <string>

#include "modules/common/ModuleRun.h"
#include "modules/still/dpcm/DpcmSettings.h"
#include "platform/Settings.h"

class CDib;

inline constexpr const char* kDpcmNoTablesMessage = ostrel::kNoTablesFolderMessage;

// Result window 1 is the decoded grey picture (written into `decoded`),
// window 2 the prediction error as DispSubb shows it (`predictionError`).
// NeedsFolder after kDpcmNoTablesMessage when no tables folder is set;
// Failed after one message when the quantizer file or memory failed.
// Neither picture is touched unless the run is Done.
ostrel::ModuleRun<DpcmFigures> DpcmApply(const DpcmSettings& settings, const CDib& start, const std::string& tablesDir,
                                         CDib* decoded, CDib* predictionError);
