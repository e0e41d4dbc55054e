#pragma once
// MpgencApply: one Apply of the MPEG encoder module without a window. It
// codes the start picture's raw YUV sequence into settings.outFile with
// MpegEncoder, builds each picture's statistics text for the report box
// and writes each reconstructed frame into the start picture. The dialog
// gives it its hooks to the report box, the start window and the keyboard,
// and shows the run record it returns.
#include <functional>
#include <string>

#include "imaging/YuvPlanes.h"
#include "modules/common/ModuleRun.h"
#include "modules/video/mpegenc/MpegEncoder.h"

class CDib;

namespace ostrel::mpegenc {

struct MpgencHooks {
    // The report box: the latest picture's statistics.
    std::function<void(const std::string& text)> showReport;
    // The start window after a coded frame was written into the start
    // picture: its information text and caption suffix.
    std::function<void(const std::string& info, const std::string& suffix)> showFrame;
    // One pending key press taken, if there was one.
    std::function<bool()> keyPressed;
};

struct MpgencFigures {
    int pictures = 0;          // frames coded
    bool stoppedByUser = false;
};

// The report box's text for one coded picture (field -1 frame, 0 top / first,
// 1 bottom / second). PSNR = 10 log10(65025 / MSE); a component coded
// without error reads "exact" for its SNR and PSNR, any other value that is
// not a number "-".
std::string DecodingInfoText(int coded, int field, int frame, char type, const float mse[3], const float snr[3],
                             const std::string& pictureReport, float bitsPerPixel);

// The reconstructed frame (coded size codedWidth x codedHeight, 4:2:0) into
// the start picture's 24-bit bits: the picture's own size is kept, so a
// frame padded to whole macroblocks is cropped and nothing is read or
// written outside either.
void StoreCodedFrame(CDib& image, const YuvPlanes& planes, int codedWidth, int codedHeight);

// Done when the sequence was coded (a run stopped by the user too); Failed
// after the encoder's message.
ModuleRun<MpgencFigures> MpgencApply(CDib& image, const MpegEncoderSettings& settings, const MpgencHooks& hooks);

}  // namespace ostrel::mpegenc
