#pragma once
// Drivers of CMpegDecoder without a window: the whole calling protocol for
// the headless decoder, tests and fuzzing, and the first-picture loader
// that opens MPEG documents.
#include <cstddef>
#include <cstdint>
#include <string>

#include "modules/video/mpegdec/MpegDecoder.h"

class CDib;

namespace ostrel::mpegdec {

struct MpegDecodeOptions {
    int record_vectors = 0;
    int skip_b = 0;
    int output_mode = kOutputDecoded;
};

// True when bytes 3 and 4 of the stream are 01 BA (a pack header).
bool IsSystemStream(const uint8_t* start, size_t size);

// Runs the calling protocol on a decoder whose input is open and whose
// options, display and system_stream are set: every frame reaches the
// display in display order, the last one through mpgdec_lastframe. Keeps
// last_ref_type and mv_p_select as the module does. Returns the number of
// frames handed on, or -1 after "MpegDecoder - This is not a valid Mpeg
// file", or -1 without a message when a read of the stream failed
// (decoder.read_error is its errno; the frame held last is not handed on).
int RunMpegDecoder(CMpegDecoder& decoder);

// The same on a file or on bytes in memory; `decoder`, when given, is the
// object used (so that a caller can read its sequence fields afterwards,
// and read_error after -1). A file that is not there gives -1 after
// "OnMpgdecApply: Mpeg file not found"; one that cannot be opened for
// another reason gives -1 without a message, its errno in read_error.
int DecodeMpegFile(const std::string& path, MpegFrameDisplay& display, const MpegDecodeOptions& options,
                   CMpegDecoder* decoder = nullptr);
int DecodeMpegMemory(const uint8_t* data, size_t size, MpegFrameDisplay& display, const MpegDecodeOptions& options,
                     CMpegDecoder* decoder = nullptr);

// The first-picture loader of MPEG documents (registered with
// SetMpegFirstPictureLoader): sizes `image` as a 24-bit picture of the
// coded size, stores the first frame in display order, and records the bit
// rate unless the stream declares a variable one. Returns the image's
// storage size, or -1 after a message (a read of the file that failed on
// the way is one: "MpegDecoder - The Mpeg file ... could not be read").
int LoadMpegFirstPictureInto(CDib& image, const std::string& path, bool systemStream);
// The same from bytes in memory (tests, fuzzing).
int LoadMpegFirstPictureFromMemory(CDib& image, const uint8_t* data, size_t size);

}  // namespace ostrel::mpegdec
