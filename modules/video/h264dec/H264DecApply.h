#pragma once
// H264DecApply: one Apply of the H.264 decoder module without a window. It
// runs the decoder program on the document's stream, draws every frame
// into the start picture and the views the options show, reports each
// frame and the totals, saves the decoded sequence and reads the reference
// picture of each frame. The dialog gives it hooks to the codec paths, the
// document's windows and the keyboard.
#include <functional>
#include <string>

#include "modules/common/ModuleRun.h"
#include "modules/video/h264/H264CodecPaths.h"
#include "modules/video/h264dec/H264DecOptions.h"
#include "modules/video/h264dec/H264DecStatistics.h"
#include "modules/video/h264dec/H264Views.h"

class CDib;

namespace ostrel::h264dec {

struct H264DecHooks {
    // The path of a codec file to run with; "" when the user cancelled.
    std::function<std::string(h264::Codec, h264::CodecFileKind)> codecPath;
    // Opens this run's view windows (the previous ones are gone) and
    // returns their pictures.
    std::function<ViewPictures()> prepareViews;
    // The start window and the views after a frame was drawn.
    std::function<void(int displayOrder, int streamOrder, const std::string& typeText)> showFrame;
    std::function<void(const std::string& report)> showReport;
    std::function<bool()> keyPressed;
};

struct H264DecFigures {
    CH264DecStatistics statistics;
    bool stoppedByUser = false;
    std::string failure;  // the raised text that ended the run, if any
    std::string streamReadFailure;  // why the stream could not be read to its end, if it could not
};

// Done after the last frame or the user's stop; Failed when a codec path
// is missing, the reference does not fit, or a failure ended the run (its
// text is in the report).
ModuleRun<H264DecFigures> H264DecApply(CDib& start, const H264DecOptions& options, const H264DecHooks& hooks);

}  // namespace ostrel::h264dec
