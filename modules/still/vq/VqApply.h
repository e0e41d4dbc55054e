#pragma once
// The module's Apply without its window: the start picture coded with the
// codebook of one rate, measured, and given its result name, title, report
// and information summary, in the run record.
#include "imaging/LumImage.h"
#include "modules/common/ModuleRun.h"
#include "modules/still/vq/VqLayout.h"
#include "modules/still/vq/VqTexts.h"

class CDib;

// Whether a codebook of this header can code a width x height picture:
// H, V >= 1 dividing the width and the height.
bool VqCodebookFits(const VqHeader& header, int width, int height);

// Codes the start picture with `bits` per vector and channel error
// probability p. Result window 1 is the decoded picture, written into
// `result` with its name "VQ_<image>_<bits>_<errors>" and title
// "VQ(<image>): Bits:%i Errors:%s". Failed, after a message, when the
// codebook cannot code this rate or this picture, or memory ran out;
// `result` is then untouched. The report is this run's lines only.
ostrel::ModuleRun<VqFigures> VqApply(int bits, float p, const LumImage& codebook, const CDib& start, CDib* result);
