/*
 * Carries a start picture through decimation, spectrum and optional magnification to two published
 * results. SsApply converts the start picture to luminance, lets DemoSsImg fill the subsampled
 * record, and passes that record to SsSpectrumPicture while it still has its reduced size.
 * Magnification comes afterwards, in place. Results are published after the last step that can end
 * the run early, so a failed run leaves both output pictures alone.
 */
#include "modules/still/subsampling/SsApply.h"

#include <algorithm>
#include <cstring>

#include "imaging/Dib.h"
#include "imaging/ImageHolder.h"
#include "modules/still/sbc/DispSubb.h"
#include "modules/still/subsampling/DemoSsImg.h"
#include "modules/still/subsampling/SsMakeFIR.h"
#include "modules/still/subsampling/SsTexts.h"
#include "modules/still/subsampling/SsTileSpectrum.h"
#include "platform/MessageBox.h"
#include "toolkit/Filt.h"
#include "toolkit/Spectrum.h"
#include "toolkit/Tapering.h"

using ostrel::platform::ShowMessage;
using ostrel::platform::ShowMessagef;

namespace {

bool HasPlane(const CImageHolder& holder) { return holder.image && holder.image->plane[0]; }

// The prefilter, or a single tap of 1 (plain decimation) without one.
Filt* MakeFilter(const SsSettings& s) {
    Filt* filter = nullptr;
    // The return code is not needed: SsMakeFIR leaves the pointer null on failure, and the caller
    // tests for that.
    if (s.taps != 0) {
        SsMakeFIR(&filter, s.taps, SsCutoff(s.factor), TAPER_HAMMING);
    } else if (AllocFilt1d(&filter, 1, 1, FIR) == 0) {
        filter->numCoef[0] = 1.0f;
        filter->denCoef[0] = 1.0f;
    }
    return filter;
}

}  // namespace

bool SsSpectrumPicture(const LumImage& picture, int rows, int cols, int factor, int window, CImageHolder* out) {
    // Factor 0 means no subsampling, so the size check divides by 1 instead.
    const int step = factor != 0 ? factor : 1;
    if (factor < 0 || rows < 1 || cols < 1 || picture.nrow != rows / step || picture.ncol != cols / step) {
        ShowMessage("SsSpectrumPicture - picture and spectrum sizes do not match");
        return false;
    }
    // Allocated at full size although the transform may fill just a part of it, since tiling needs
    // the whole grid. For 512 x 512 and factor 4 the transform covers 128 x 128.
    Spectrum* s = nullptr;
    if (AllocSpectrum(&s, rows, cols) != 0) return false;
    // ImgFFT writes the small picture's spectrum from the planes' start.
    s->nrow = picture.nrow;
    s->ncol = picture.ncol;
    bool done = ImgFFT(&picture, s, window) == 0;
    // Back to the full size even when the transform failed; the tiling and the logarithm below
    // work on the full grid.
    s->nrow = rows;
    s->ncol = cols;
    if (done) {
        if (factor != 0) done = SsTileSpectrum(s, factor) == 0;
        else SwapQuadrants(s);
    }
    if (done) done = LogSpectrum(out, s) == 0;
    FreeVF(s);
    return done;
}

ostrel::ModuleRun<> SsApply(const SsSettings& settings, const CDib& start, CDib* result, CDib* spectrum) {
    ostrel::ModuleRun<> run;
    if (!start.GetStorage() || start.GetHeight() <= 0 || start.GetWidth() <= 0) {
        ShowMessage("Subsampling - the start image holds no picture");
        return run;
    }
    const int rows = start.GetHeight(), cols = start.GetWidth();
    const int factor = settings.factor;
    // A factor no larger than the smaller side leaves at least one row and one column. The lower
    // bound also keeps negative factors out of the divisions.
    if (factor < 0 || factor > std::min(rows, cols)) {
        // The decimated picture would be empty, and so would its spectrum.
        ShowMessagef("Subsampling - factor %i is larger than the image (%i x %i)", factor, rows, cols);
        return run;
    }
    const bool wantSpectrum = settings.window != kSsNoSpectrum;
    CImageHolder reference, subsampled, spectrumHolder;
    if (!ostrel::StartPictureToLum(start, "Subsampling", &reference) ||
        !ostrel::AllocPictureLike(reference, &subsampled))
        return run;

    std::string report;
    if (factor != 0) {
        Filt* filter = MakeFilter(settings);
        if (!filter) return run;
        const int failed = DemoSsImg(reference.image, filter, factor, subsampled.image);
        FreeFilt1d(filter);
        if (failed) return run;
        // Built before the magnification, so the text gets the reduced size and not the enlarged
        // one.
        report = SsReportText(subsampled.image->nrow, subsampled.image->ncol, settings.blowUp != 0);
    } else {
        // Without subsampling the record keeps the start picture's size, so the samples are copied
        // whole as floats.
        std::memcpy(subsampled.image->plane[0], reference.image->plane[0],
                    static_cast<size_t>(rows) * cols * sizeof(float));
    }
    // Must precede SsBlowUp, because SsSpectrumPicture rejects a picture that is not rows / factor
    // by cols / factor.
    if (wantSpectrum) {
        if (!SsSpectrumPicture(*subsampled.image, rows, cols, factor, settings.window, &spectrumHolder)) return run;
    } else {
        spectrumHolder.AllocImage(rows, cols);  // black: the window is closed anyway
        if (!HasPlane(spectrumHolder)) return run;
        std::fill_n(spectrumHolder.image->FloatPlane(), static_cast<size_t>(rows) * cols, 0.0f);
    }
    // Magnifying never exceeds the start size: 10 rows at factor 4 become 2 and then 8.
    if (factor != 0 && settings.blowUp != 0 && SsBlowUp(subsampled.image, factor) != 0) return run;

    const std::string& name = start.name;
    ostrel::PublishResult(&run, 1, subsampled, result, SsResultName(name, settings), SsResultTitle(name, settings),
                          SsResultSummary(name, settings));
    ostrel::PublishResult(&run, 2, spectrumHolder, spectrum, SsSpectrumName(name, settings),
                          SsSpectrumTitle(name, settings), wantSpectrum ? SsSpectrumSummary(name, settings) : "");
    // Without subsampling the first picture is the start picture's copy, and
    // without a spectrum the second is black: neither window is shown.
    run.Result(1).shown = factor != 0;
    run.Result(2).shown = wantSpectrum;
    if (factor != 0) run.report = report;  // other runs keep the last report
    run.status = ostrel::RunStatus::Done;
    return run;
}
