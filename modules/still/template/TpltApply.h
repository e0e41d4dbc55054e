#pragma once
// The template module's Apply without its window: inverts the grey
// intensities and mirrors the picture horizontally, working on the bitmap's
// bytes with integer buffers. It is the example new modules are built from:
// a core entry <Prefix>Apply that returns the run record.
#include "modules/common/ModuleRun.h"

class CDib;

// What the run counted.
struct TpltFigures {
    int processed = 0;  // pixels processed: H·W per pass over the picture
};

// Writes the result into `result` (a grey copy of the start picture,
// processed) with its title; result window 1 carries the information text.
// Messages as the module shows them. Failed (after a message or with an
// empty start picture) leaves `result` untouched.
ostrel::ModuleRun<TpltFigures> TpltApply(const CDib& start, bool invert, bool mirror, CDib* result);

inline constexpr const char* kTemplateResultTitle = "The name of the image window";
inline constexpr const char* kTemplateResultInfo = "This information shows up in the Image Information pane";
