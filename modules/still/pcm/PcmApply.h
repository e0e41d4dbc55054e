#pragma once
// The PCM module's Apply without its window: the start picture coded by the
// PCM chain (PcmCode), the decoded picture with its name and title, the
// report and the information summary, in the run record.
#include "modules/common/ModuleRun.h"
#include "modules/still/pcm/PcmSettings.h"

class CDib;

// Result window 1 is the decoded grey picture, written into `result` with
// its name "PCM_<image>_<b>_<dither>_<errors>" and title "PCM(<image>):
// Bitr:%i Dith:%s Errors:%s". Failed (after a message) when the bit count
// is outside 1..7 or the start picture is empty, or when memory ran out;
// `result` is then untouched.
ostrel::ModuleRun<PcmFigures> PcmApply(const PcmSettings& settings, const CDib& start, CDib* result);
