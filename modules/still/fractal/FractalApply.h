#pragma once
// The fractal module's Apply without its window: encode the start picture
// into the shared bitstream file when needed, decode it, measure, and build
// the report, the result picture's name and title and its information text.
#include <cstdint>
#include <string>

#include "modules/common/ModuleRun.h"
#include "modules/still/fractal/FractalSettings.h"
#include "platform/Settings.h"

class CDib;
struct LumImage;

// What one dialog remembers between runs. The file in the user output
// folder is shared by every fractal dialog, so a run may skip encoding only
// when its settings, its start picture and the bytes on disk are all still
// those of this dialog's last encoding.
struct FractalModuleState {
    FractalSettings last = kFractalNoRun;
    uint64_t pictureDigest = 0;  // the start picture that was encoded
    uint64_t fileDigest = 0;     // the bytes that were written
};

using FractalRun = ostrel::ModuleRun<FractalFigures>;

inline constexpr const char* kFractalNoUserFolderMessage = ostrel::kNoUserFolderMessage;
inline constexpr const char* kFractalNoFileMessage =
    "FractalDecoder - Cannot decode image. Need to encode an image first";

// 64-bit FNV-1a of a byte run, continuing from `seed`.
uint64_t FractalDigest(const void* data, size_t size, uint64_t seed = 14695981039346656037ull);

// The run on float pictures: `input` (single-plane FLOAT) is coded and the
// file decoded into `reconstruction` (same size). `state` is the dialog's
// memory; `pending` becomes its last run's settings. The record's result
// window 1 has the name, title and information text; no bitmap is written.
// NeedsFolder after its message when no user output folder is set; Failed
// after a message when the picture or settings are unusable, or the file
// could not be written or memory ran out (nothing decoded).
FractalRun RunFractalCoding(const FractalSettings& pending, FractalModuleState* state, const LumImage& input,
                            const std::string& pictureName, const std::string& userDir, LumImage* reconstruction);

// The whole Apply on bitmaps: the reconstruction is written into `result`
// (the document's first result picture) with the run's name and title.
FractalRun FractalApply(const FractalSettings& pending, FractalModuleState* state, const CDib& start,
                        const std::string& userDir, CDib* result);
