#pragma once
// A module dialog's Apply after its core has run: the one place that turns
// a ModuleRun into what the user sees.
#include "modules/common/ModuleRun.h"

class CDibDoc;
class CModuleDialog;

namespace ostrel {

// NeedsFolder opens the Preferences (the next Apply reads the folder the
// user sets now); Failed shows nothing more; Done shows the result windows
// the run marked, with their information texts (unless the run showed
// them itself, frame by frame). In every case a report the
// run gave replaces the dialog's report.
void ShowModuleRun(CModuleDialog* dialog, CDibDoc* doc, const ModuleRunBase& run);

// Runs `apply` under the wait cursor.
template <class Apply>
auto RunWithWaitCursor(Apply&& apply) -> decltype(apply());

}  // namespace ostrel

#include "modules/common/dialog/ModuleRunDisplay.inl"
