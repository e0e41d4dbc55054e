#pragma once
// The PCM chain: a uniform quantizer of 2^b levels, optional dither (which
// may be subtracted again after decoding), optional bit errors on the code
// words, and the distortion figures. The module's Apply on the start
// picture is PcmApply (PcmApply.h).

#include "imaging/LumImage.h"
#include "modules/still/pcm/PcmSettings.h"
#include "toolkit/Quant.h"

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
