#pragma once
// MpgdecApply: one Apply of the MPEG decoder module without a window. It
// decodes the stream of the start picture loop by loop through the core's
// frame loop, writes every frame into the start picture as the stream shows
// it (display size; colour or grey; the motion-vector overlay), builds the
// stream report and the picture-type list with a line on stream damage,
// paces the frames, asks the questions, and saves the first pass as a raw
// YUV sequence. The dialog gives it its hooks to the document and the
// keyboard and shows the run record it returns.
#include <functional>
#include <string>

#include "modules/common/ModuleRun.h"
#include "modules/video/mpegdec/MpegDecoder.h"

class CDib;

namespace ostrel::mpegdec {

// The decoding options (the defaults the dialog opens with).
struct MpgdecOptions {
    int outputMode = kOutputDecoded;
    int frameByFrame = 0;
    int loops = 1;
    int vectorOverlay = 0;
    int noBFrames = 0;
    int colourDisplay = 1;
    int saveRequest = 0;
    std::string saveFile;
};

struct MpgdecHooks {
    // The report box while the run goes on: the text so far, scrolled to its end.
    std::function<void(const std::string& report)> showReport;
    // The start window after a frame was written into the start picture:
    // its information text and caption suffix (the frame label).
    std::function<void(const std::string& info, const std::string& label)> showFrame;
    // One pending key press taken, if there was one.
    std::function<bool()> keyPressed;
};

struct MpgdecFigures {
    int frames = 0;           // frames handed on in the last pass
    int damagedSlices = 0;       // slices abandoned at an invalid code, the last pass
    int damagedPictures = 0;     // pictures with such a slice
    int missingMacroblocks = 0;  // macroblocks no slice decoded, the last pass
    int missingPictures = 0;     // pictures with such macroblocks
    int systemFaults = 0;        // system-layer faults the last pass resynchronised after
    bool saved = false;          // a save was asked and the sequence with its header is in place
    int readError = 0;           // errno of the read of the stream that failed (the run failed)
    std::string windowInfo;   // the start window's information text
};

// Decodes the stream at image.path `options.loops` times into `image`;
// with options.saveRequest the first pass goes to options.saveFile. The
// run is Done when at least one pass started (a stopped run too), Failed
// after "OnMpgdecApply: Mpeg file not found" or "MpegDecoder - This is not
// a valid Mpeg file" on the first pass, and before any frame when the save
// file cannot be made (the writer's message); its report is the stream
// report. A read of the stream that fails ends the run there, Failed with
// its report (a "Read error" line, then the frames decoded before it and
// whether the save was left out) and the message "OnMpgdecApply: Mpeg file
// ... could not be read to its end"; the frames shown so far stay, the
// pass's saving is discarded. figures.saved tells whether anything was
// saved, whatever the status.
ModuleRun<MpgdecFigures> MpgdecApply(CDib& image, const MpgdecOptions& options, const MpgdecHooks& hooks);

// The report's line on damage in the pictures: damaged slices, missing
// macroblocks, what was not decoded as coded (slices before any picture
// header, pictures from a missing reference, same-parity second fields)
// and the first fault ("" when there was none).
std::string DamageLine(const CMpegDecoder::StreamDamage& damage);
// The report's line on system-layer faults ("" when there were none).
std::string SystemDamageLine(const CMpegDecoder::StreamDamage& damage);
// Both lines, as the report ends with them, after the line on video
// before the sequence header where decoding began and before the line on
// video after the sequence end code that ended it.
std::string DamageLines(const CMpegDecoder::StreamDamage& damage);

// Draws a macroblock's vector from (x0, y0) to (x1, y1) on 24-bit bottom-up
// bits of width x height (coordinates in bit rows): white along the line,
// the start red; nothing when either end lies outside the picture.
void DrawMbVector(uint8_t* bits, int width, int height, int x0, int y0, int x1, int y1);

}  // namespace ostrel::mpegdec
