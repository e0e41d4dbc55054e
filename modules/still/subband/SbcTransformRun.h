#pragma once
// The run the subband and DCT modules share around their decomposition:
// the start picture as floats, the split, the display of the original
// subbands, optionally the coding of every subband (quantizer selection, bit
// allocation, codec, both reports, the display of the coded subbands), the
// in-place reconstruction and the figures. The modules differ only in the
// decomposition, the display factor and their texts.
#include <functional>
#include <string>
#include <vector>

#include "imaging/ImageHolder.h"
#include "modules/common/ModuleRun.h"
#include "modules/still/sbc/Subb.h"
#include "modules/still/subband/SbcCodingSettings.h"
#include "platform/Settings.h"

class CDib;

inline constexpr const char* kSbcNoTablesMessage = ostrel::kNoTablesFolderMessage;

struct SbcTransform {
    // Makes the record from the reference (which must stay unchanged), 0 on
    // success, else 1 after the routine's message. Runs after the tables
    // folder was checked, so it may read tables.
    std::function<int(Subb** out, LumImage* reference)> split;
    // Reconstructs in place (the record is released on success), 0 or 1.
    std::function<int(LumImage** out, Subb* record)> reconstruct;
    int displayFactor = 0;        // DispSubb's factor for both subband pictures
    int bandCount = 0;            // N: entries of the pdf and codmeth arrays
    const char* applyName = "";   // "OnSbcApply": the allocation messages' prefix
};

// What a run measured: the figures of the modules' run record.
struct SbcFigures {
    int subbands = 0;                    // K: what the record held
    float codedRate = 8.0f;              // bits per pixel; 8 without encoding
    std::string allocReport, codecReport;  // empty without encoding
    float firstCoef[4] = {0, 0, 0, 0};   // predictor of subband 1 (a_NW, a_N, a_NE, a_W)
    float secondCoef[4] = {0, 0, 0, 0};  // and of subband 2
    std::vector<float> shares, bandRates;  // per subband, when encoding
    float mse = 0, snr = 0, psnr = 0;
    bool infinite = false;               // MSE below 1e-10

    // "  Coded Bitrate\t\t:..." with the figures, for the dialog's report.
    std::string FiguresReport() const;
    // "\r\n   Coded Bitrate\t\t\t:..." for the first result's information.
    std::string FiguresInformation() const;
    // The report: allocation, coding, figures.
    std::string Report() const { return allocReport + codecReport + FiguresReport(); }
};

// What a run measured and the pictures it made.
struct SbcTransformRun : SbcFigures {
    // Done; NeedsFolder after kSbcNoTablesMessage; Failed after one message
    // when a table file, the decomposition or memory failed.
    ostrel::RunStatus status = ostrel::RunStatus::Failed;
    CImageHolder reference, original, coded, reconstruction;
};

// The document's result pictures a run writes.
struct SbcResults {
    CDib* reconstruction = nullptr;  // the first result
    CDib* original = nullptr;        // second: the original subbands
    CDib* coded = nullptr;           // third: the coded subbands (encoding only)
};

// Names and titles of the three results, in their order.
struct SbcResultLabels {
    std::string name[3], title[3];
};

// Runs the whole chain. The holders of `run` are filled only as far as the
// run came; callers show them only when status is Done.
void SbcRunTransform(const CDib& start, bool encoding, const SbcCodingSettings& coding, const SbcTransform& transform,
                     const std::string& tablesDir, SbcTransformRun* run);

// What a module says of a finished run: its information texts and the
// results' names and titles.
struct SbcRunDescription {
    std::string information[3];
    SbcResultLabels labels;
};

// A module's whole Apply: the run (into `run` when given), then, when it is
// Done, the report, the module's description and the result pictures
// (windows 1 and 2, and 3 when encoding; a missing target is left out, the
// record names it all the same).
ostrel::ModuleRun<SbcFigures> SbcApplyTransform(const CDib& start, bool encoding, const SbcCodingSettings& coding,
                                  const SbcTransform& transform, const std::string& tablesDir,
                                  const SbcResults& results, SbcTransformRun* run,
                                  const std::function<SbcRunDescription(const SbcTransformRun&)>& describe);

// The predictor lines of an information text: the format with the four
// coefficients (a_NW, a_N, a_NE, a_W), or empty for a PCM row.
std::string SbcPredictorLines(const char* format, int method, const float coef[4]);
