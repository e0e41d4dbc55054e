#pragma once
// The DPCM module's Apply without its window: the picture's statistics, the
// optimal predictor of the chosen model, a Lloyd-Max quantizer for a
// unit-variance pdf of shape 1.00 (mlqpw_gg100_NNNN.sqt from the tables
// folder) scaled to the prediction error, closed-loop coding with optional
// channel errors, the figures and every text. The dialog calls DpcmApply
// and shows what it returns; tests call both functions directly.
#include <string>

#include "imaging/LumImage.h"
#include "modules/still/dpcm/DpcmSettings.h"
#include "modules/still/sbc/Subb.h"

class CDib;

inline constexpr const char* kDpcmNoTablesMessage =
    "Sorry: No Tables Directory Selected.\r\nPlease set the Tables Directory path!";

// Codes the float plane of reference (single plane, FLOAT) into coded (same
// size) and writes the prediction errors into predError's plane (a float
// record of the same size). False, with nothing coded, when the pictures do
// not fit or the quantizer file cannot be read (ReadQuant has then shown its
// one message naming the file).
bool DpcmCode(const DpcmSettings& settings, const LumImage& reference, const std::string& tablesDir, LumImage* coded,
              Subb* predError, DpcmFigures* figures);

enum class DpcmApplyStatus {
    Done,
    NoTablesFolder,  // refused after kDpcmNoTablesMessage; the dialog opens the preferences
    Failed,          // the quantizer file or memory failed, after one message; no result
};

struct DpcmRun {
    DpcmApplyStatus status = DpcmApplyStatus::Failed;
    std::string report;              // replaces the dialog's report
    std::string decodedInformation;  // "DPCM ENCODED <image> image ..."
    std::string errorInformation;    // "DPCM PREDICTION ERROR of the <image> image ..."
    DpcmFigures figures;
};

// The whole Apply on the start picture: decoded receives the decoded grey
// picture (the document's first result), predictionError the prediction
// error as DispSubb shows it (the second), each with its name and title.
// Neither is touched unless the run is Done.
DpcmRun DpcmApply(const DpcmSettings& settings, const CDib& start, const std::string& tablesDir, CDib* decoded,
                  CDib* predictionError);
