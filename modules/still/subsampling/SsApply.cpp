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
    const int step = factor != 0 ? factor : 1;
    if (factor < 0 || rows < 1 || cols < 1 || picture.nrow != rows / step || picture.ncol != cols / step) {
        ShowMessage("SsSpectrumPicture - picture and spectrum sizes do not match");
        return false;
    }
    Spectrum* s = nullptr;
    if (AllocSpectrum(&s, rows, cols) != 0) return false;
    // ImgFFT writes the small picture's spectrum from the planes' start.
    s->nrow = picture.nrow;
    s->ncol = picture.ncol;
    bool done = ImgFFT(&picture, s, window) == 0;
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

bool SsApply(const SsSettings& settings, const CDib& start, CDib* result, CDib* spectrum, SsRun* run) {
    *run = SsRun{};
    if (!start.GetStorage() || start.GetHeight() <= 0 || start.GetWidth() <= 0) {
        ShowMessage("Subsampling - the start image holds no picture");
        return false;
    }
    const int rows = start.GetHeight(), cols = start.GetWidth();
    const int factor = settings.factor;
    if (factor < 0 || factor > std::min(rows, cols)) {
        // The decimated picture would be empty, and so would its spectrum.
        ShowMessagef("Subsampling - factor %i is larger than the image (%i x %i)", factor, rows, cols);
        return false;
    }
    const bool wantSpectrum = settings.window != kSsNoSpectrum;
    CImageHolder reference, subsampled, spectrumHolder;
    reference.DibToLumImage(&start);
    subsampled.AllocImage(rows, cols);
    if (!HasPlane(reference) || !HasPlane(subsampled)) return false;  // AllocImg has said why

    if (factor != 0) {
        Filt* filter = MakeFilter(settings);
        if (!filter) return false;
        const int failed = DemoSsImg(reference.image, filter, factor, subsampled.image);
        FreeFilt1d(filter);
        if (failed) return false;
        run->report = SsReportText(subsampled.image->nrow, subsampled.image->ncol, settings.blowUp != 0);
    } else {
        std::memcpy(subsampled.image->plane[0], reference.image->plane[0],
                    static_cast<size_t>(rows) * cols * sizeof(float));
    }
    if (wantSpectrum) {
        if (!SsSpectrumPicture(*subsampled.image, rows, cols, factor, settings.window, &spectrumHolder)) return false;
    } else {
        spectrumHolder.AllocImage(rows, cols);  // black: the window is closed anyway
        if (!HasPlane(spectrumHolder)) return false;
        std::fill_n(spectrumHolder.image->FloatPlane(), static_cast<size_t>(rows) * cols, 0.0f);
    }
    if (factor != 0 && settings.blowUp != 0 && SsBlowUp(subsampled.image, factor) != 0) return false;

    const std::string& name = start.name;
    run->subsampled = factor != 0;
    run->spectrum = wantSpectrum;
    run->resultSummary = SsResultSummary(name, settings);
    if (wantSpectrum) run->spectrumSummary = SsSpectrumSummary(name, settings);
    subsampled.LumImageToDib(result);
    result->name = SsResultName(name, settings);
    result->title = SsResultTitle(name, settings);
    spectrumHolder.LumImageToDib(spectrum);
    spectrum->name = SsSpectrumName(name, settings);
    spectrum->title = SsSpectrumTitle(name, settings);
    return true;
}
