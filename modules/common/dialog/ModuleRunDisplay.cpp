/*
 * Turns a finished run record into what the dialog shows: the report first, then either the
 * preferences callback or the result windows, depending on the status.
 */
#include "modules/common/dialog/ModuleRunDisplay.h"

#include "doc/DibDoc.h"
#include "doc/DocRegistry.h"
#include "ui/ModuleDialog.h"

namespace ostrel {

void ShowModuleRun(CModuleDialog* dialog, CDibDoc* doc, const ModuleRunBase& run) {
    // Comes before the status switch, so a failed run can still replace the report.
    if (run.report) dialog->SetReport(QString::fromStdString(*run.report));
    switch (run.status) {
        case RunStatus::NeedsFolder:
            if (const auto& preferences = doc::DocumentHost().settings) preferences();
            return;
        case RunStatus::Failed:
            return;
        case RunStatus::Done:
            break;
    }
    if (!doc || run.shownDuringRun) return;
    const auto info = [&](int k) { return QString::fromStdString(run.Result(k).information); };
    doc->DisplayResults(run.Result(1).shown, run.Result(2).shown, run.Result(3).shown, info(1), info(2), info(3));
}

}  // namespace ostrel
