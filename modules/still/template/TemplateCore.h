#pragma once
// The template module's run, without windows: inverts the grey intensities
// and mirrors the picture horizontally, working on the bitmap's bytes with
// integer buffers. It is the example new modules are built from.
#include <string>

class CDib;

inline constexpr int kTemplateYes = 1;  // invert / mirror
inline constexpr int kTemplateNo = 2;   // leave as it is

struct TemplateRun {
    std::string report;  // the report box's text
    int processed = 0;   // pixels processed
};

// Writes the result into `result` (a grey copy of the start picture,
// processed) with its title; messages as the module shows them.
TemplateRun TemplateApply(const CDib& start, int invert, int mirror, CDib& result);

inline constexpr const char* kTemplateResultTitle = "The name of the image window";
inline constexpr const char* kTemplateResultInfo = "This information shows up in the Image Information pane";
