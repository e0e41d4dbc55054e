/*
 * Runs a decoder through one pass and keeps its counters in step with what was decoded. Start,
 * DecodePicture and NextHeader hand control to each other through pending_: it is set when a
 * picture header has been parsed and cleared once that picture is decoded. A MpegReadError thrown
 * while parsing or decoding becomes readFailed_, which stops further parsing and the handing on of
 * the held frame. Finish ends the pass on every path, at the latest from the destructor.
 */
#include "modules/video/mpegdec/MpegFrameLoop.h"

#include "platform/MessageBox.h"

namespace ostrel::mpegdec {

CMpegFrameLoop::CMpegFrameLoop(CMpegDecoder& decoder) : d_(decoder) {}

CMpegFrameLoop::~CMpegFrameLoop() {
    if (started_ && !finished_) Finish(false);
}

bool CMpegFrameLoop::Start() {
    started_ = true;
    d_.cur = &d_.base;
    d_.frame_count = 0;
    d_.second_field = 0;
    d_.last_ref_type = kPictureI;
    d_.mv_p_select = 1;
    firstFieldType_ = 0;
    readFailed_ = false;
    bool header = false;
    try {
        d_.mpgdec_initbuffer();
        header = d_.gethdr() != 0;
    } catch (const MpegReadError&) {
        readFailed_ = true;
        Finish(false);
        return false;
    }
    if (!header) {
        ostrel::platform::ShowMessage("MpegDecoder - This is not a valid Mpeg file");
        Finish(false);
        return false;
    }
    d_.mpgdec_initdecoder();
    if (!d_.initialised) {
        Finish(false);
        return false;
    }
    pending_ = true;
    return true;
}

DecodedPicture CMpegFrameLoop::DecodePicture() {
    DecodedPicture p;
    if (!pending_) return p;
    const int handedBefore = d_.handed_frames;
    // Taken before the decode call, because second_field may differ after it.
    const bool firstOfPass = d_.frame_count == 0 && d_.second_field == 0;
    try {
        d_.mpgdec_getpicture(d_.frame_count);
    } catch (const MpegReadError&) {
        readFailed_ = true;
        pending_ = false;
        p.handedFrames = d_.handed_frames - handedBefore;
        return p;
    }
    p.type = d_.picture_coding_type;
    // After the picture: a frame picture, or a first field whose pair is
    // still open, gives the stream's figures once.
    const bool framePicture = d_.picture_structure == kFramePicture;
    p.firstPicture = firstOfPass && (framePicture || d_.second_field == 1);
    p.completesFrame = d_.second_field == 0;
    p.secondField = !framePicture && p.completesFrame;
    p.frameType = p.secondField && firstFieldType_ ? firstFieldType_ : p.type;
    firstFieldType_ = p.completesFrame ? 0 : p.type;
    // The reference type changes when its frame is complete: the second
    // field hands on the reference before it under that one's type.
    if (p.completesFrame) {
        if (p.frameType == kPictureI || p.frameType == kPictureP) d_.last_ref_type = p.frameType;
        if (p.type == kPictureP) d_.mv_p_select = d_.mv_p_select == 1 ? 0 : 1;
        ++d_.frame_count;
    }
    p.handedFrames = d_.handed_frames - handedBefore;
    pending_ = false;
    return p;
}

void CMpegFrameLoop::NextHeader() {
    if (readFailed_) return;
    try {
        pending_ = d_.gethdr() != 0;
    } catch (const MpegReadError&) {
        readFailed_ = true;
        pending_ = false;
    }
}

void CMpegFrameLoop::Finish(bool handOnLast) {
    if (finished_) return;
    // Set before any work, so that the destructor or a second call does nothing.
    finished_ = true;
    if (handOnLast && !readFailed_ && d_.initialised && (d_.frame_count || d_.second_field))
        d_.mpgdec_lastframe(d_.frame_count);
    d_.mpgdec_freedecoder();
    // Cleared so that the destructor of CMpegDecoder does not free the stores a second time.
    d_.initialised = 0;
    d_.CloseInput();
    pending_ = false;
}

}  // namespace ostrel::mpegdec
