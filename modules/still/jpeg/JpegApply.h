#pragma once
// The JPEG module's Apply without its window: code the start picture at a
// quality (or at the quality closest to a bit rate), decode the file back
// through the simulated channel, measure, and build the report, the result
// picture's name and title and its information text. The dialog calls this
// and shows what it returns; tests call it directly.
#include <string>

#include "modules/common/ModuleRun.h"
#include "modules/still/jpeg/JpegEncoder.h"
#include "platform/Settings.h"

class CDib;
struct LumImage;

struct JpegModuleSettings {
    int table = 0;  // 0 Standard Y, 1 Standard UV, 2 Flat, 3 High-Emphasis
    int huffman = kJpegHuffmanStandard;  // 0 FLC, 1 standard VLC, 2 optimal VLC
    int restartUnit = kJpegRestartBlocks;  // 1 rows, 0 blocks
    int restartCount = 0;  // 0 (no markers), 1 or 10
    int smoothing = 0;
    float targetBitrate = -1.0f;  // bits per pixel (mode 0)
    int quality = 75;  // mode 1
    int mode = 1;  // 1 fixed quality, 0 target bit rate
    float errorProbability = 0.0f;
};

// What a run measured.
struct JpegFigures {
    int codedQuality = 0;  // mode 0: the search's result
    float bitRate = 0.0f;
    int bitErrors = 0;
    float mse = 0.0f, snr = 0.0f, psnr = 0.0f;
    bool infinite = false;  // MSE below 1e-10
};

using JpegRun = ostrel::ModuleRun<JpegFigures>;

inline constexpr const char* kJpegNoUserFolderMessage = ostrel::kNoUserFolderMessage;

// "Currently selected Quantization Table:" with the table's entries, as the
// report shows it until the first Apply and after each change of table.
std::string JpegTableText(int table);

// Codes `input` (a FLOAT single-plane picture) and decodes into
// `reconstruction`, which must have the same size; it is filled with 128
// first, so a missing file or a stream the decoder gave up on shows (and is
// measured as) a defined picture. The record's result window 1 has the
// name, title and information text; no bitmap is written.
JpegRun RunJpegCoding(const JpegModuleSettings& settings, const LumImage& input, const std::string& pictureName,
                      const std::string& userDir, LumImage* reconstruction);

// The whole Apply on bitmaps: the start picture's grey values are coded and
// the reconstruction is written into `result` (the document's first result
// picture) with the run's name and title. NeedsFolder after its message
// when no user output folder is set; Failed when the encoder reported its
// failure (nothing was decoded) or memory ran out.
JpegRun JpegApply(const JpegModuleSettings& settings, const CDib& start, const std::string& userDir, CDib* result);

// The pieces, for the dialog and for tests.
std::string JpegResultName(const JpegModuleSettings& settings, const std::string& pictureName);
std::string JpegResultTitle(const JpegModuleSettings& settings, const std::string& pictureName);
