#pragma once
// The opener of ".264" documents: checks the file's start, decodes its
// first frame with the decoder program and makes it the start picture.
#include <functional>
#include <string>

#include "modules/video/h264/H264CodecPaths.h"

class CDib;

namespace ostrel::h264dec {

// 1 when the first frame is in `start`, -1 after a message. Only bytes 2
// and 3 of the file are compared (00 01), so a stream that starts with a
// three-byte start code is refused. `browse` asks for a codec file the
// profile does not name. `interrupt` is asked while the decoder keeps
// silent; true gives the opening up (a decoder that stalls without closing
// its output).
int PrepareDibforH264File(CDib* start, const std::string& path, const ostrel::h264::CodecFileBrowser& browse,
                          std::function<bool()> interrupt = {});

}  // namespace ostrel::h264dec
