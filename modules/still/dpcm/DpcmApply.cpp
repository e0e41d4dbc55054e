/*
 * Codes the start picture with DPCM and gathers the decoded picture, the prediction error, their
 * texts and the figures in one run record. The work happens in local holders, and the caller's
 * pictures are written only after coding and display conversion have succeeded. An early return
 * leaves the status at Failed, or at NeedsFolder when the tables folder is unset.
 */
#include "modules/still/dpcm/DpcmApply.h"

#include <memory>

#include "imaging/Dib.h"
#include "imaging/ImageHolder.h"
#include "modules/still/dpcm/DpcmCoder.h"
#include "modules/still/dpcm/DpcmTexts.h"
#include "modules/still/sbc/DispSubb.h"

ostrel::ModuleRun<DpcmFigures> DpcmApply(const DpcmSettings& settings, const CDib& start, const std::string& tablesDir,
                                         CDib* decoded, CDib* predictionError) {
    ostrel::ModuleRun<DpcmFigures> run;
    // The folder is never guessed: the run ends and the user sets it.
    if (!ostrel::RequireFolder(tablesDir, kDpcmNoTablesMessage, &run)) return run;
    CImageHolder reference, coded, error;
    if (!ostrel::StartPictureToLum(start, "DPCM", &reference) || !ostrel::AllocPictureLike(reference, &coded))
        return run;
    Subb* subb = nullptr;
    if (AllocSubb(&subb, reference.image->nrow, reference.image->ncol, FLOAT, 1) != 0) {
        // The guard takes ownership only after a successful allocation, so this path frees the
        // record itself.
        FreeSubb(subb);
        return run;
    }
    std::unique_ptr<Subb, void (*)(Subb*)> subbGuard(subb, FreeSubb);

    if (!DpcmCode(settings, *reference.image, tablesDir, coded.image, subb, &run.figures)) return run;
    if (DispSubb(&error, subb, 0) != 0) return run;

    const std::string& name = start.name;
    ostrel::PublishResult(&run, 1, coded, decoded, DpcmDecodedName(name, settings), DpcmDecodedTitle(name, settings),
                          DpcmDecodedInformation(name, settings, run.figures));
    ostrel::PublishResult(&run, 2, error, predictionError, DpcmErrorName(name), DpcmErrorTitle(name, settings),
                          DpcmErrorInformation(name, settings));
    run.report = DpcmReportText(run.figures);
    // Set last, once both results and the report are in the record.
    run.status = ostrel::RunStatus::Done;
    return run;
}
