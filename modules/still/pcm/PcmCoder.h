#pragma once
// The PCM chain: a uniform quantizer of 2^b levels, optional dither (which
// may be subtracted again after decoding), optional bit errors on the code
// words, and the distortion figures. PcmApply is the module's Apply without
// the window: it takes the start picture and gives the result picture with
// its name and title, the report and the information summary.
#include <string>

#include "imaging/LumImage.h"
#include "modules/still/pcm/PcmSettings.h"
#include "toolkit/Quant.h"

class CDib;

// The uniform quantizer of 2^bits levels, step 256 / 2^bits: levels
// i*step + step/2, thresholds i*step (t[0] = 0), b-bit code words. The
// table keeps AllocQuant's (variable-length) code type, so the rate is the
// mean code length, b. 0 on success; 1 after AllocQuant's message.
int PcmMakeQuantizer(Quant** out, int bits);

// Codes the float plane of reference into coded (same size, both single-
// plane FLOAT) and measures it. Dither seeds the process-wide generator with
// the time in seconds; channel errors draw from it. False, with nothing
// coded, when the bit count is outside 1..7 or the pictures are not of that
// kind, or (after a message) when memory runs out.
bool PcmCode(const PcmSettings& settings, const LumImage& reference, LumImage* coded, PcmFigures* figures);

struct PcmRun {
    std::string report;       // the dialog's report box
    std::string name;         // "PCM_<image>_<b>_<dither>_<errors>"
    std::string title;        // "PCM(<image>): Bitr:%i Dith:%s Errors:%s"
    std::string information;  // "PCM ENCODED <image> image ..."
    PcmFigures figures;
};

// The whole Apply on the start picture: result receives the decoded grey
// picture, its name and title. False (after a message) when the bit count is
// outside 1..7 or the start picture is empty, or when memory ran out.
bool PcmApply(const PcmSettings& settings, const CDib& start, CDib* result, PcmRun* run);
