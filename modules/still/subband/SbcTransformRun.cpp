/*
 * Carries one picture through the whole subband chain and measures the outcome. The start picture
 * becomes a float reference, the transform's split makes a subband record from it, that record is
 * drawn, optionally coded in place and drawn again, and then reconstructed and compared with the
 * reference. The one record passes through all stages, so their order is fixed. The status stays
 * Failed until the last step, which lets every early return simply leave. The Apply function wraps
 * this run and publishes pictures and report only when it is Done.
 */
#include "modules/still/subband/SbcTransformRun.h"

#include <algorithm>
#include <memory>

#include "imaging/Dib.h"
#include "modules/still/sbc/DispSubb.h"
#include "modules/still/sbc/SbcCodec.h"
#include "modules/still/sbc/SbcSelQuant.h"
#include "modules/still/sbc/SbcWorkArray.h"
#include "platform/MessageBox.h"
#include "platform/TextFormat.h"
#include "toolkit/Quant.h"

using ostrel::platform::FormatText;
using ostrel::platform::ShowMessage;

namespace {

// Lets a unique_ptr free the record on the early returns of the run.
struct SubbDeleter {
    void operator()(Subb* s) const { FreeSubb(s); }
};
using SubbPtr = std::unique_ptr<Subb, SubbDeleter>;

// The quantizers SbcSelQuant made, released with the run.
class QuantArray {
public:
    explicit QuantArray(size_t count) : q_(count) {
        // The destructor hands each slot to FreeQuant, so no slot may hold an indeterminate
        // pointer if the run ends before the quantizers are made.
        if (q_)
            for (size_t k = 0; k < count; ++k) q_[k] = nullptr;
        // After a failed allocation the count is 0 and the destructor's loop touches nothing.
        count_ = q_ ? count : 0;
    }
    ~QuantArray() {
        for (size_t k = 0; k < count_; ++k) FreeQuant(q_[k]);
    }
    // A copy would release the same quantizers a second time.
    QuantArray(const QuantArray&) = delete;
    QuantArray& operator=(const QuantArray&) = delete;
    explicit operator bool() const { return static_cast<bool>(q_); }
    Quant** get() const { return q_.get(); }

private:
    SbcWorkArray<Quant*> q_;
    size_t count_ = 0;
};

// Codes the record in place and fills the run's coding figures and reports.
// False after one message (nothing was written through a missing array).
bool CodeSubbands(Subb* record, const SbcCodingSettings& c, const SbcTransform& transform,
                  const std::string& tablesDir, SbcTransformRun* run) {
    const size_t k = static_cast<size_t>(run->subbands);
    // N entries, and never fewer than the record's subbands.
    const size_t n = std::max(k, static_cast<size_t>(std::max(transform.bandCount, 0)));
    // Holds pointers into the strings of c, which must outlive the array. For n, a record of 7
    // subbands with bandCount 4 gives 7, a record of 4 with bandCount 16 gives 16, and a negative
    // bandCount counts as 0.
    SbcWorkArray<const char*> pdf(n);
    if (!pdf) {
        ShowMessage(FormatText("%s - Allocate pdf: Sorry allocation problem", transform.applyName));
        return false;
    }
    SbcWorkArray<int> codmeth(n);
    if (!codmeth) {
        ShowMessage(FormatText("%s - Allocate codmeth: Sorry allocation problem", transform.applyName));
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        pdf[i] = i == 0 ? c.firstPdf.c_str() : c.otherPdf.c_str();
        codmeth[i] = i == 0 ? c.firstMethod : c.otherMethod;
    }
    QuantArray q(k);
    // Four predictor coefficients per subband lie in a row: subband index 1 owns coef[4] to
    // coef[7].
    SbcWorkArray<float> var(k), coef(4 * k), sbRate(k), sbDist(k);
    if (!q || !var || !coef || !sbRate || !sbDist) {
        ShowMessage(FormatText("%s - Allocate subband arrays: Sorry allocation problem", transform.applyName));
        return false;
    }
    std::fill_n(coef.get(), 4 * k, 0.0f);

    float expectedRate = 0, expectedDist = 0;
    if (SbcSelQuant(&expectedRate, &expectedDist, q.get(), var.get(), coef.get(), record, codmeth.get(), c.model,
                    c.CodeType(), tablesDir.c_str(), "mlqpw", pdf.get(), c.targetRate) != 0)
        return false;  // the reader or the selection has said why
    // Taken before the codec runs, because the codec changes the record in place.
    run->allocReport = SbcReportAlloc(record, q.get(), var.get());
    float totalDist = 0;
    const float p = c.errorProbability;
    if (SbcCodec(&run->codedRate, &totalDist, sbRate.get(), sbDist.get(), record, q.get(), codmeth.get(), coef.get(),
                 p) != 0)
        return false;
    // The record now holds the coded subbands, so the same call that drew the originals draws the
    // coded picture.
    if (DispSubb(&run->coded, record, transform.displayFactor) != 0) return false;
    run->codecReport = SbcReportCodec(record, q.get(), sbRate.get(), sbDist.get(), var.get());
    for (size_t i = 0; i < k; ++i) {
        run->shares.push_back(SbcShare(record, static_cast<int>(i)));
        run->bandRates.push_back(sbRate[i]);
    }
    // With fewer than two subbands the second predictor keeps the zeros of the fresh figures.
    if (k > 0) std::copy_n(coef.get(), 4, run->firstCoef);
    if (k > 1) std::copy_n(coef.get() + 4, 4, run->secondCoef);
    return true;
}

}  // namespace

void SbcRunTransform(const CDib& start, bool encoding, const SbcCodingSettings& coding, const SbcTransform& transform,
                     const std::string& tablesDir, SbcTransformRun* run) {
    // A run may be reused: its figures start afresh, its holders are refilled.
    run->status = ostrel::RunStatus::Failed;
    // Assigns only the figures part and leaves the picture holders alone. It also empties shares
    // and bandRates, which would otherwise grow with each reuse, and puts codedRate back to the 8
    // bpp that stands for a run without encoding.
    static_cast<SbcFigures&>(*run) = SbcFigures{};
    if (!start.GetStorage() || start.GetHeight() <= 0 || start.GetWidth() <= 0) {
        ShowMessage("The start image holds no picture");
        return;
    }
    run->reference.DibToLumImage(&start);
    if (!run->reference.image || !run->reference.image->plane[0]) return;  // AllocImg has said why
    // Checked without encoding too, since the split that follows may read tables.
    if (tablesDir.empty()) {
        // The folder is never guessed: the run ends and the user sets it.
        ShowMessage(kSbcNoTablesMessage);
        run->status = ostrel::RunStatus::NeedsFolder;
        return;
    }
    Subb* made = nullptr;
    if (transform.split(&made, run->reference.image) != 0 || !made) return;
    // From here the record is freed on every return until the reconstruction takes it over.
    SubbPtr record(made);
    run->subbands = record->nSubb ? record->nSubb[0] : 0;
    // Must come before the coding, which overwrites the subbands shown here.
    if (DispSubb(&run->original, record.get(), transform.displayFactor) != 0) return;

    if (encoding && !CodeSubbands(record.get(), coding, transform, tablesDir, run)) return;

    LumImage* recon = nullptr;
    if (transform.reconstruct(&recon, record.get()) != 0 || !recon) return;
    record.release();  // the reconstruction took its plane and released it
    // A reused run may still hold the picture of its last reconstruction, which would leak if the
    // pointer were just replaced.
    FreeImg(run->reconstruction.image);
    run->reconstruction.image = recon;

    float mse[3] = {0, 0, 0}, snr[3] = {0, 0, 0};
    // Compares against the untouched reference; only the first entry of mse and snr is kept.
    run->infinite = MseSnrImg(mse, snr, &run->psnr, run->reference.image, recon, 0) != 0;
    run->mse = mse[0];
    run->snr = snr[0];
    // Set last, so a caller that sees Done can rely on all the figures and pictures.
    run->status = ostrel::RunStatus::Done;
}

std::string SbcFigures::FiguresReport() const {
    // An infinite ratio is written as a word, and the snr and psnr fields are not read. The error
    // is still printed as a number.
    if (infinite)
        return FormatText(
            "  Coded Bitrate\t\t:%6.2f (bpp)\r\n  Mean Square Error\t\t:%6.1f\r\n  Signal-to-Noise Ratio\t: Infinite "
            "(dB)\r\n  PSNR\t\t\t: Infinite (dB)\r\n\r\n",
            codedRate, mse);
    return FormatText(
        "  Coded Bitrate\t\t:%6.2f (bpp)\r\n  Mean Square Error\t\t:%6.1f\r\n  Signal-to-Noise Ratio\t:%6.1f "
        "(dB)\r\n  PSNR\t\t\t:%6.1f (dB)\r\n\r\n",
        codedRate, mse, snr, psnr);
}

std::string SbcFigures::FiguresInformation() const {
    if (infinite)
        return FormatText(
            "\r\n   Coded Bitrate\t\t\t:%7.2f (bpp)\r\n   Mean Square Error\t\t:%7.1f\r\n   Signal-to-Noise "
            "Ratio\t\t: Infinite (dB)\r\n   PSNR\t\t\t\t: Infinite (dB)",
            codedRate, mse);
    return FormatText(
        "\r\n   Coded Bitrate\t\t\t:%7.2f (bpp)\r\n   Mean Square Error\t\t:%7.1f\r\n   Signal-to-Noise "
        "Ratio\t\t:%7.1f (dB)\r\n   PSNR\t\t\t\t:%7.1f (dB)",
        codedRate, mse, snr, psnr);
}

ostrel::ModuleRun<SbcFigures> SbcApplyTransform(const CDib& start, bool encoding, const SbcCodingSettings& coding,
                                                const SbcTransform& transform, const std::string& tablesDir,
                                                const SbcResults& results, SbcTransformRun* keep,
                                                const std::function<SbcRunDescription(const SbcTransformRun&)>& describe) {
    SbcTransformRun local;
    // Without a run to keep, the local one holds the pictures until they have been published at
    // the end of this function.
    SbcTransformRun& run = keep ? *keep : local;
    ostrel::ModuleRun<SbcFigures> record;
    SbcRunTransform(start, encoding, coding, transform, tablesDir, &run);
    record.status = run.status;
    if (run.status != ostrel::RunStatus::Done) return record;
    // Takes only the figures part of the run; the picture holders stay behind.
    record.figures = run;
    // Called only for a finished run, so the module may read any figure in it.
    const SbcRunDescription d = describe(run);
    const CImageHolder* holders[3] = {&run.reconstruction, &run.original, &run.coded};
    CDib* pictures[3] = {results.reconstruction, results.original, results.coded};
    // The coded subbands exist only when encoding.
    for (int i = 0; i < (encoding ? 3 : 2); ++i)
        ostrel::PublishResult(&record, i + 1, *holders[i], pictures[i], d.labels.name[i], d.labels.title[i],
                              d.information[i]);
    record.report = run.Report();
    return record;
}

// The format must take exactly four floating-point values, in the order of coef: three for the row
// above the pixel and one for its left neighbour.
std::string SbcPredictorLines(const char* format, int method, const float coef[4]) {
    if (method != 1) return {};
    return FormatText(format, coef[0], coef[1], coef[2], coef[3]);
}
