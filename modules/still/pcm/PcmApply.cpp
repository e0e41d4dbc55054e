/*
 * Turns one start picture and one set of settings into a run record. The picture is converted to
 * luminance, coded into a second picture of the same kind, and published with its texts. The
 * status becomes Done as the last step, so an early return hands back the record without it.
 */
#include "modules/still/pcm/PcmApply.h"

#include "imaging/Dib.h"
#include "imaging/ImageHolder.h"
#include "modules/still/pcm/PcmCoder.h"
#include "modules/still/pcm/PcmTexts.h"
#include "platform/MessageBox.h"

ostrel::ModuleRun<PcmFigures> PcmApply(const PcmSettings& settings, const CDib& start, CDib* result) {
    ostrel::ModuleRun<PcmFigures> run;
    // PcmCode refuses the same range silently; testing here first gives the user a message.
    if (settings.bits < 1 || settings.bits > 7) {
        ostrel::platform::ShowMessagef("PCM: Bitrate must be 1 to 7 bits (not %i)", settings.bits);
        return run;
    }
    CImageHolder reference, coded;
    if (!ostrel::StartPictureToLum(start, "PCM", &reference) || !ostrel::AllocPictureLike(reference, &coded))
        return run;
    if (!PcmCode(settings, *reference.image, coded.image, &run.figures)) return run;

    ostrel::PublishResult(&run, 1, coded, result, PcmResultName(start.name, settings),
                          PcmResultTitle(start.name, settings),
                          PcmInformationText(start.name, settings, run.figures));
    run.report = PcmReportText(run.figures);
    run.status = ostrel::RunStatus::Done;
    return run;
}
