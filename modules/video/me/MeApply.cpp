/*
 * Runs block matching over a sequence, or replays vectors kept from an earlier run, and turns each
 * frame into three pictures and, when estimating, a line of statistics. Every frame arrives in the
 * one start picture and is copied from there into a working frame with a margin of T samples
 * before the next is loaded. The two working frames trade places after each frame, so the current
 * one becomes the previous one without a second conversion. Only the first pass of a run that is
 * not a replay searches; later passes read the session's fields. Rewind closes each pass, because
 * the next one begins by copying the start picture.
 */
#include "modules/video/me/MeApply.h"

#include <cstdio>
#include <memory>
#include <utility>

#include "imaging/Dib.h"
#include "imaging/ImageHolder.h"
#include "imaging/YUVReader.h"
#include "modules/video/me/BmHierarchy.h"
#include "modules/video/me/BmMeasures.h"
#include "modules/video/me/BmSearch.h"
#include "platform/MessageBox.h"
#include "platform/TextFormat.h"

using ostrel::platform::ShowMessage;
using ostrel::platform::ShowMessagef;

const char* const kMeInfoPrediction =
    "Motion Compensated Prediction\r\n\r\n"
    "* Black dots indicate centres of blocks used in motion estimation\r\n"
    "* Arrows point to centre of block in previous frame used for motion compensation\r\n";
const char* const kMeInfoFrameDifference =
    "Frame Difference (no motion information used)\r\n\r\n"
    "* Calculated as current frame minus previous frame\r\n"
    "* A value of 127 (gray) is added for visibility\r\n";
const char* const kMeInfoMcDifference =
    "Motion Compensated Frame Difference\r\n\r\n"
    "* Calculated as current frame minus motion compensated frame\r\n"
    "* A value of 127 (gray) is added for visibility\r\n";
// FrameRow's fixed widths line up under these columns, so change the two together.
const char* const kMeTableHeader =
    "Frame          Variances                  Vector\r\n"
    "          original       fd          mcfd      entropy\r\n";

// ------------------------------------------------------------ YUV source

struct MeYuvSource::Reader {
    CYUVReader yuv;
};

MeYuvSource::MeYuvSource(CDib& start) : start_(start), path_(start.path), reader_(new Reader) {}
MeYuvSource::~MeYuvSource() { delete reader_; }

bool MeYuvSource::First() {
    CYUVReader& r = reader_->yuv;
    if (r.ReadYUVHeader(path_) != 0 || !r.AllocateYuvFrame()) return false;
    // Conversion writes straight into the start picture's pixel memory, so the file's picture size
    // must equal it and the picture must have 24 bits; anything else is refused before a frame is
    // converted.
    if (r.width != start_.GetWidth() || r.height != start_.GetHeight() || start_.GetBitCount() != 24) {
        ShowMessagef("OnMeApply - The sequence's pictures (%d x %d) no longer match the document's picture",
                     r.width, r.height);
        return false;
    }
    return Read(1);
}

bool MeYuvSource::Read(int k) {
    CYUVReader& r = reader_->yuv;
    if (r.ReadPicture(path_, k) != 0) {
        readFailed_ = true;
        return false;
    }
    r.m_pData = start_.GetBits();
    r.ConvertYUVFrameDib();
    return true;
}

// The frame count is tested first, so running past the end returns false without setting
// readFailed_; only a failed read does that.
bool MeYuvSource::Load(int k) { return k <= reader_->yuv.frames && Read(k); }
// The result is dropped here; a failure still reaches the run through ReadFailed.
void MeYuvSource::Rewind() { Read(1); }

// ------------------------------------------------------------ the run

namespace {

struct Holder {
    CImageHolder holder;
    LumImage* operator->() const { return holder.image; }
    LumImage* get() const { return holder.image; }
};

// Frees its pyramid on every way out of MeApply, early returns included. The run swaps the bare
// pointers, so each struct still owns one pyramid; a copy of the struct would free it twice.
struct PyramidPtr {
    BmPyramid* p = nullptr;
    ~PyramidPtr() { FreeBmPyramid(p); }
};

std::string FrameRow(int k, double variance, double fd, double mcfd, double entropy) {
    return ostrel::platform::FormatText("(%.2d)   %7.2f  %7.2f  %7.2f    %6.2f\r\n", k, variance, fd, mcfd, entropy);
}

// For picture clip, frame 12 and setting BF_8x8_15 the prediction gets the title "MOT.COMP.
// (clip12): BF_8x8_15" and the name "ME_clip_BF_8x8_15_MC": the frame number goes into the title
// only.
void NameResult(CDib& result, const char* titleHead, const std::string& picture, const std::string& frameText,
                const std::string& setting, const char* suffix) {
    result.title = titleHead + picture + frameText + "): " + setting;
    result.name = "ME_" + picture + "_" + setting + suffix;
}

}  // namespace

void MeSession::ReleaseFields() {
    for (VF* f : fields_) FreeVF(f);
    fields_.clear();
    stored_ = 0;
}

ostrel::ModuleRun<MeFigures> MeApply(MeSession* session, const MeSettings& s, CDib& start, CDib* results[3],
                                     MeFrameSource& source, const MeHooks& hooks) {
    ostrel::ModuleRun<MeFigures> run;
    // Every frame's windows are shown as the frame is done.
    run.shownDuringRun = true;
    std::string report;
    std::vector<VF*>& fields = session->fields_;
    int& stored = session->stored_;
    if (s.searchMethod < 0 || s.searchMethod > 2) {
        ShowMessage("OnMeApply - Error: Incorrect value of newSettings.SearchMethod");
        return run;
    }
    // The sizes come from the first frame, which the source puts into the
    // start picture.
    if (!source.First()) return run;
    const int rows = start.GetHeight(), cols = start.GetWidth();
    // Blocks must tile the picture exactly: 352 x 288 gives 22 x 18 blocks of 16, while a width of
    // 360 leaves 8 samples over and is refused. The block size is tested before the remainders,
    // which would otherwise divide by zero.
    if (rows <= 0 || cols <= 0 || s.blockSize <= 0 || rows % s.blockSize || cols % s.blockSize) {
        ShowMessagef("OnMeApply - The picture (%d x %d) is not made of %dx%d blocks", cols, rows, s.blockSize,
                     s.blockSize);
        return run;
    }
    MeLevelTable table;
    if (!MeMakeLevelTable(s, &table)) return run;
    // T is the farthest a vector can reach over all levels together, so a margin of T leaves room
    // for a grid block displaced that far. For 352 x 288 and T = 15 the working frames are 382 x
    // 318.
    const int T = table.total;
    PyramidPtr currentLevels, previousLevels;
    if (s.levels > 1) {
        if (AllocBmPyramid(&currentLevels.p, rows + 2 * T, cols + 2 * T, FLOAT, SEQ_LUM, table.radiusCount) ||
            AllocBmPyramid(&previousLevels.p, rows + 2 * T, cols + 2 * T, FLOAT, SEQ_LUM, table.radiusCount))
            return run;
        report += MeLevelReport(table, s.searchMethod);
    }

    Holder current, previous, prediction, difference, mcDifference;
    current.holder.AllocImage(rows + 2 * T, cols + 2 * T);
    previous.holder.AllocImage(rows + 2 * T, cols + 2 * T);
    prediction.holder.AllocImage(rows, cols);
    difference.holder.AllocImage(rows, cols);
    mcDifference.holder.AllocImage(rows, cols);
    for (const Holder* h : {&current, &previous, &prediction, &difference, &mcDifference})
        if (!h->get() || !h->get()->plane[0]) return run;

    const bool replayOnly = s.showAgain != 0;
    // Frame-by-frame runs make a single pass; otherwise a loop count below 1 still gives one.
    const int passes = s.frameByFrame ? 1 : std::max(s.loops, 1);
    const std::string setting = MeSettingText(s);
    bool longSequenceTold = false;
    Holder* cur = &current;
    Holder* prev = &previous;

    // A frame of another size than the first ends the pass: its samples
    // would not fit the working frames.
    auto load = [&](int k) {
        if (!source.Load(k)) return false;
        if (start.GetWidth() == cols && start.GetHeight() == rows) return true;
        ShowMessagef("OnMeApply - Frame %d (%d x %d) is not as large as the first frame (%d x %d); the pass ends there", k,
                     start.GetWidth(), start.GetHeight(), cols, rows);
        return false;
    };
    auto smooth = [&](const LumImage* frame, BmPyramid* levels) {
        // One image per distinct radius, not per level; levels with equal radii share theirs
        // through table.image.
        for (int j = 0; j < table.radiusCount; ++j) BoxSmoothImg(frame, levels->images[j], table.radii[j]);
    };

    for (int pass = 0; pass < passes; ++pass) {
        const bool computing = pass == 0 && !replayOnly;
        if (computing) {
            session->ReleaseFields();
            // A step count does not show the reach, so the report spells it out: 4 steps on one
            // level give 15.
            if (s.searchMethod == kBmNStepSearch) {
                char line[64];
                std::snprintf(line, sizeof line, "Maximum displacement\t: %d\r\n\r\n", T);
                report += line;
            }
            report += kMeTableHeader;
        }
        // First, or Rewind after an earlier pass, has put frame 1 into the start picture. It does
        // not matter which buffer prev points at after earlier swaps, as it is refilled here.
        prev->holder.DibToSubLumImage(&start, T);
        if (computing && s.levels > 1) smooth(prev->get(), previousLevels.p);
        int k = 2;
        int estimated = 0;
        bool more = load(k);
        while (more) {
            // A replay ends with the stored fields even if the sequence goes on: 9 fields cover
            // frames 2 to 10, and frame 11 stops here. This also keeps the index k - 2 below in
            // range.
            if (!computing && k - 2 >= stored) break;
            if (s.frameByFrame) ShowMessagef("Click OK to process frame %d", k);
            cur->holder.DibToSubLumImage(&start, T);
            VF* field = nullptr;
            if (computing) {
                if (k > kMeFieldTableSize && !longSequenceTold) {
                    // Told once; the fields of later frames are kept all the same.
                    ShowMessagef("Maximum of frames supported is %d\nPlease truncated length of your sequence",
                                 kMeFieldTableSize);
                    longSequenceTold = true;
                }
                if (AllocVF(&field, rows / s.blockSize, cols / s.blockSize, s.blockSize, s.blockSize, 0)) break;
                // The session owns the field before the search fills it, so ReleaseFields frees it
                // however the run ends.
                fields.push_back(field);
                stored = static_cast<int>(fields.size());
                if (s.levels == 1) {
                    BmSearchArgs args;
                    args.current = cur->get();
                    args.previous = prev->get();
                    args.out = field;
                    args.blockHeight = args.blockWidth = s.blockSize;
                    args.criterion = kBmCriterionSAD;
                    args.margin = T;
                    args.subsample = 1;
                    if (s.searchMethod == kBmFullSearch) BmBruteForceSearch(args, table.range[0]);
                    else if (s.searchMethod == kBmOneTimeSearch) BmOneTimeSearch(args, table.range[0]);
                    else BmNStepSearch(args, table.range[0]);
                } else {
                    smooth(cur->get(), currentLevels.p);
                    const BmLevelParams params{table.range, table.block, table.window, table.image, table.subsample};
                    BmHierBlockMatch(currentLevels.p, previousLevels.p, field, s.searchMethod, s.levels, params, T);
                    // The smoothed current frame serves as the previous one next time, which saves
                    // smoothing it twice. This must keep step with the swap of cur and prev at the
                    // end of the loop.
                    std::swap(currentLevels.p, previousLevels.p);
                }
                ++estimated;
            } else {
                field = fields[k - 2];
            }
            const double fd = BmFrameDiff(cur->get(), prev->get(), difference.get(), T);
            const double mcfd = BmMcFrameDiff(cur->get(), prev->get(), field, prediction.get(), mcDifference.get(), T);
            // The vectors go in last: they mark the prediction picture, and the motion-compensated
            // difference has been computed by then.
            BmDrawVectors(prediction.get(), field);
            if (computing) {
                report += FrameRow(k, BmVariance(cur->get(), T), fd, mcfd, BmVectorEntropy(field));
                if (hooks.showReport) hooks.showReport(report);
            }
            const std::string picture = start.name;
            const std::string frameText = source.IsYuv() ? std::to_string(k) : std::string();
            difference.holder.LumImageToDib(results[1]);
            mcDifference.holder.LumImageToDib(results[2]);
            prediction.holder.LumImageToDib(results[0]);
            NameResult(*results[0], "MOT.COMP. (", picture, frameText, setting, "_MC");
            NameResult(*results[1], "FRAME DIFF. (", picture, frameText, setting, "_FD");
            NameResult(*results[2], "MC FRAME DIFF. (", picture, frameText, setting, "_MCFD");
            if (hooks.display) hooks.display(kMeInfoPrediction, kMeInfoFrameDifference, kMeInfoMcDifference);
            ostrel::PublishResult(&run, 1, results[0], results[0]->name, results[0]->title, kMeInfoPrediction);
            ostrel::PublishResult(&run, 2, results[1], results[1]->name, results[1]->title, kMeInfoFrameDifference);
            ostrel::PublishResult(&run, 3, results[2], results[2]->name, results[2]->title, kMeInfoMcDifference);

            std::swap(cur, prev);
            ++k;
            more = load(k);
            // The order of the tests matters: a key press is taken only when another YUV frame is
            // waiting, and the question follows only a key. Answering no ends this pass, not the
            // loops, which go on to replay the frames estimated so far.
            if (more && source.IsYuv() && hooks.keyPressed && hooks.keyPressed() &&
                !ostrel::platform::AskYesNo("Motion estimation interrupted by User\nContinue with rest of sequence?"))
                more = false;
        }
        source.Rewind();
        if (computing) {
            stored = estimated;
            run.figures.framesEstimated = estimated;
        }
        // The frame would fail again, with its message, in every later pass.
        if (source.ReadFailed()) break;
    }
    // Show Again leaves the report as the estimating run wrote it.
    if (!replayOnly) run.report = report;
    run.status = ostrel::RunStatus::Done;
    return run;
}
