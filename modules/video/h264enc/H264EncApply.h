#pragma once
// H264EncApply: one Apply of the H.264 encoder module without a window. It
// runs the encoder program on the document's raw YUV sequence with the
// parameter record, shows every reconstructed frame in the start picture and
// builds the report of frame texts and the encoder's log. The rules the
// InterFrame page's values obey live here too.
#include <functional>
#include <string>

#include "modules/common/ModuleRun.h"
#include "modules/video/h264/H264CodecPaths.h"
#include "modules/video/h264/H264CodecProcesses.h"

class CDib;

namespace ostrel::h264 {
class CH264Process;
}

namespace ostrel::h264enc {

// Coded frames of a sequence of `frames` with `skip` frames left out
// between coded ones.
inline int FramesToEncode(int frames, int skip) { return (frames - 1) / (skip + 1) + 1; }

// The InterFrame page's values into the record, in order: forced intra
// macroblocks and skip; B frames cut to the skip ("Number of B Frames
// Changed - Cannot exceed number of skipped frames !"); the intra period cut
// to the frames to encode - 1 ("Period of I-Frames Changed"); reference
// frames. Tells which of the two were cut.
struct InterFrameChange {
    bool bFramesCut = false;
    bool intraPeriodCut = false;
};
InterFrameChange ApplyInterFrame(h264::H264EncoderParams& params, int totalFrames, int intraMbs, int skip,
                                 int referenceFrames);

// The frame text: orders, type, bits, QP, time and SNR; "Intra MBs" when
// above 0; "Field Picture." for a field.
std::string FormatEncodedFrame(const h264::CH264Process& frame);

struct H264EncHooks {
    std::function<std::string(h264::Codec, h264::CodecFileKind)> codecPath;
    // The start window after a frame was written into the start picture
    // (0, 0, "" resets it).
    std::function<void(int displayOrder, int streamOrder, const std::string& typeText)> showFrame;
    std::function<void(const std::string& report)> showReport;
    std::function<bool()> keyPressed;
};

struct H264EncFigures {
    int frames = 0;  // frames shown
    bool stoppedByUser = false;
    std::string failure;
};

// params.framesToBeEncoded holds the sequence's total frames on entry and
// again on return. outputName: the stream's file name for the report.
ModuleRun<H264EncFigures> H264EncApply(CDib& start, h264::H264EncoderParams& params, const std::string& outputName,
                                       const H264EncHooks& hooks);

}  // namespace ostrel::h264enc
