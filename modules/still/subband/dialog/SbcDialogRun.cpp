#include "modules/still/subband/dialog/SbcDialogRun.h"

#include <QApplication>

#include "doc/DibDoc.h"
#include "doc/DocRegistry.h"
#include "platform/Settings.h"

std::optional<QString> SbcRunAndShow(CDibDoc* doc, bool encoding, const SbcApplyFunction& apply) {
    if (!doc || !doc->StartImage()) return std::nullopt;
    const std::string tablesDir = ostrel::Settings().tableDir;  // the run's own copy
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const SbcApplyOutcome outcome =
        apply(*doc->StartImage(), tablesDir, {&doc->ResultImage(1), &doc->ResultImage(2), &doc->ResultImage(3)});
    QApplication::restoreOverrideCursor();
    switch (outcome.status) {
        case SbcRunStatus::NoTablesFolder:
            // The run ends; the next Apply reads the folder the user sets now.
            if (const auto& preferences = ostrel::doc::DocumentHost().settings) preferences();
            return std::nullopt;
        case SbcRunStatus::Failed:
            return std::nullopt;  // the reader or the routine has said why; no result
        case SbcRunStatus::Done:
            break;
    }
    doc->DisplayResults(true, true, encoding, QString::fromStdString(outcome.information[0]),
                        QString::fromStdString(outcome.information[1]), QString::fromStdString(outcome.information[2]));
    return QString::fromStdString(outcome.report);
}
