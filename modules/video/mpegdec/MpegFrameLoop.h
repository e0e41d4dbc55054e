#pragma once
// CMpegFrameLoop: the calling protocol of CMpegDecoder, written once. The
// module's run, the first-picture loader and the headless decoder drive a
// decoder only through it, picture by picture, so that they agree on the
// frames handed on and their labels: the loop keeps frame_count,
// last_ref_type (the type of the reference frame handed on next; a frame
// coded as two fields has the type of its first field) and mv_p_select
// (which P vector table the overlay reads).
//
//   CMpegFrameLoop loop(decoder);        // input open, options set
//   if (!loop.Start()) return;           // "not a valid Mpeg file" shown
//   while (loop.HasPicture()) {
//       ... look at the coming picture (decoder.picture_coding_type) ...
//       const DecodedPicture p = loop.DecodePicture();  // frames reach the display
//       ... report p ...
//       loop.NextHeader();
//   }
//   loop.Finish(handOnLast);             // frees the stores, closes the input
//   if (loop.ReadFailed()) ...           // the stream could not be read to its end
//
// A read of the stream that fails ends the pass where it failed: the
// picture or header it cut is dropped, no picture follows, and the frame
// still held is not handed on; decoder.read_error tells why.
#include "modules/video/mpegdec/MpegDecoder.h"

namespace ostrel::mpegdec {

// What one call of DecodePicture did.
struct DecodedPicture {
    int type = 0;                 // picture_coding_type of the picture
    int frameType = 0;            // the type of its frame: a second field's is its first field's
    bool secondField = false;     // the second field of a pair
    bool completesFrame = false;  // a frame picture or a second field: frame_count went up
    bool firstPicture = false;    // the first picture of the pass (the stream's figures are known)
    int handedFrames = 0;         // frames the call handed on (0 or 1)
};

class CMpegFrameLoop {
public:
    explicit CMpegFrameLoop(CMpegDecoder& decoder);
    ~CMpegFrameLoop();
    CMpegFrameLoop(const CMpegFrameLoop&) = delete;
    CMpegFrameLoop& operator=(const CMpegFrameLoop&) = delete;

    // Sets the pass's counters (frame_count, second_field, last_ref_type,
    // mv_p_select, cur), primes the input, parses up to the first picture
    // header and allocates the frame stores. False when the stream holds
    // no picture (after "MpegDecoder - This is not a valid Mpeg file"), a
    // read failed before it (no message: ReadFailed) or the stores could
    // not be had; the input is closed then.
    bool Start();

    // A picture header was parsed and its picture waits.
    bool HasPicture() const { return pending_; }

    // Decodes the waiting picture (mpgdec_getpicture(frame_count)), then
    // counts it as the protocol says. After a failed read nothing is
    // counted (type 0) and HasPicture is false.
    DecodedPicture DecodePicture();

    // Parses up to the next picture header; at the end of the stream
    // HasPicture becomes false.
    void NextHeader();

    // Ends the pass: with handOnLast the frame still held is handed on
    // (mpgdec_lastframe, when a frame was decoded or a field waits for its
    // pair; never after a failed read); then the stores are freed and the
    // input closed. Called by the destructor when needed.
    void Finish(bool handOnLast);

    // A read of the stream failed this pass (decoder.read_error is its errno).
    bool ReadFailed() const { return readFailed_; }

private:
    CMpegDecoder& d_;
    bool started_ = false;
    bool pending_ = false;
    bool finished_ = false;
    bool readFailed_ = false;
    int firstFieldType_ = 0;  // the type of the field waiting for its pair
};

}  // namespace ostrel::mpegdec
