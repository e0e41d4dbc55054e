#pragma once
// Helpers of the MPEG encoder's suites: a synthetic raw sequence with its
// header, a run of the encoder over it, and a reader of the stream's start
// codes and picture headers.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "modules/video/mpegenc/MpegEncoder.h"
#include "tests/support/TestSupport.h"

namespace ostrel::test::mpegenc {

// Writes DIR/NAME.yuv (4:2:0) and DIR/NAME.hdr: a moving textured picture
// of cols x rows, `frames` long. Returns the .yuv path.
std::string WriteSequence(const std::string& dir, const std::string& name, int cols, int rows, int frames,
                          int progressive = 1);

// One coded picture as the hooks saw it.
struct CodedPicture {
    int coded, field, display;
    char type;
    float mseY;
};

struct RunResult {
    bool ok = false;
    std::vector<CodedPicture> pictures;
    // Reconstructed frames (4:2:0, sequence size) by display number - 1.
    std::vector<std::vector<uint8_t>> recon;
};

// The module's run on a fresh encoder: SetParameters, LoadQuantMatrices,
// init, EncodeSequence and Close into a stream put in place only when the
// run ends well.
RunResult Encode(const std::string& sequence, const ostrel::mpegenc::MpegEncoderSettings& settings,
                 std::function<bool()> keyPressed = {});

// The names in a folder, sorted (to see that a run left no file behind).
using ostrel::test::FolderEntries;

ostrel::mpegenc::MpegEncoderSettings Settings(const std::string& out, int mpeg1, int N, int M);

// Start codes of a stream in order (the byte after 00 00 01) and, for each
// picture header, its temporal_reference and picture_coding_type; for each
// group header its closed_gop flag.
struct StreamScan {
    std::vector<int> codes;
    std::vector<int> temporalReference;
    std::vector<int> pictureType;
    std::vector<int> vbvDelay;
    std::vector<int> closedGop;
};
StreamScan ScanStream(const std::vector<uint8_t>& bytes);

}  // namespace ostrel::test::mpegenc
