#pragma once
// The MPEG decoder module's run without a window: decodes the stream of
// the start picture loop by loop through CMpegDecoder, turns every frame
// into the start picture (colour or grey, with the motion-vector overlay),
// writes the stream and picture-type texts, paces the frames, asks the
// questions, and saves the first pass as a raw YUV sequence. The dialog
// gives it its hooks to the document and the keyboard.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modules/video/mpegdec/MpegDecoder.h"

class CDib;
class CYUVWriter;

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
    // The report box: the text so far, scrolled to its end.
    std::function<void(const std::string& report)> showReport;
    // The start window after a frame was written into the start picture:
    // its information text and caption suffix (the frame label).
    std::function<void(const std::string& info, const std::string& label)> showFrame;
    // One pending key press taken, if there was one.
    std::function<bool()> keyPressed;
};

class CMpgdecRun : public MpegFrameDisplay {
public:
    CMpgdecRun();
    ~CMpgdecRun() override;
    CMpgdecRun(const CMpgdecRun&) = delete;
    CMpgdecRun& operator=(const CMpgdecRun&) = delete;

    // Decodes the stream at image.path `options.loops` times into `image`;
    // with options.saveRequest the first pass goes to options.saveFile.
    void Apply(CDib& image, const MpgdecOptions& options, const MpgdecHooks& hooks);

    // Called by the decoder for every frame in display order.
    void DisplayFrame(const YuvPlanes& planes, int frame, const char* typeText, int typeCode) override;

    const std::string& Report() const { return report_; }
    const std::string& WindowInfo() const { return windowInfo_; }

private:
    enum class Pass { Finished, Stopped, Failed };
    Pass DecodePass(int pass);
    void WriteStreamInfo(const char* streamType);
    void NotePictureType();
    bool AskFrame();
    void AllocateVectorTables();
    void FreeVectorTables();

    CMpegDecoder* decoder_ = nullptr;  // the decoder of the running Apply
    CDib* image_ = nullptr;
    MpgdecOptions options_;
    MpgdecHooks hooks_;
    std::unique_ptr<CYUVWriter> writer_;
    std::vector<MotionVector> tables_[4];  // mv_i, mv_p0, mv_p1, mv_b
    bool continueAutomatically_ = false;
    std::string report_;
    std::string windowInfo_;
};

// Draws a macroblock's vector from (x0, y0) to (x1, y1) on 24-bit bottom-up
// bits of width x height (coordinates in bit rows): white along the line,
// the start red; nothing when either end lies outside the picture.
void DrawMbVector(uint8_t* bits, int width, int height, int x0, int y0, int x1, int y1);

// Writes a decoded frame into 24-bit bottom-up bits of width x height:
// colour for 4:2:0 chroma when asked, else grey.
void FrameToBits(const YuvPlanes& planes, int width, int height, int chromaWidth, bool colour, uint8_t* bits);

}  // namespace ostrel::mpegdec
