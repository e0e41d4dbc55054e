#pragma once
// The module's Apply without its window: the start picture coded with the
// codebook of one rate, measured, and given its result name, title, report
// and information summary.
#include <string>

#include "imaging/LumImage.h"
#include "modules/still/vq/VqLayout.h"
#include "modules/still/vq/VqTexts.h"

class CDib;

// Whether a codebook of this header can code a width x height picture:
// H, V >= 1 dividing the width and the height.
bool VqCodebookFits(const VqHeader& header, int width, int height);

struct VqRun {
    std::string report;       // the dialog's report box
    std::string name;         // "VQ_<image>_<bits>_<errors>"
    std::string title;        // "VQ(<image>): Bits:%i Errors:%s"
    std::string information;  // "VECTOR QUANTIZATION ENCODED <image> image ..."
    VqFigures figures;
};

// Codes the start picture with `bits` per vector and channel error
// probability p; result receives the decoded picture with its name and
// title. False, after a message, when the codebook cannot code this rate
// or this picture, or memory ran out; result is then untouched.
bool VqApply(int bits, float p, const LumImage& codebook, const CDib& start, CDib* result, VqRun* run);
