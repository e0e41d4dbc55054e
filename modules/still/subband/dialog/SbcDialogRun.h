#pragma once
// The Apply of the subband and DCT dialogs around their core: the tables
// folder from the settings, the wait cursor, the document's three result
// pictures, the Preferences after an unset folder, and the result windows.
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "modules/still/subband/SbcTransformRun.h"

class CDib;
class CDibDoc;

using SbcApplyFunction = std::function<SbcApplyOutcome(const CDib& start, const std::string& tablesDir,
                                                       const SbcResults& results)>;

// The report to show, or nothing when the run ended without a result (the
// report then stays as it was).
std::optional<QString> SbcRunAndShow(CDibDoc* doc, bool encoding, const SbcApplyFunction& apply);
