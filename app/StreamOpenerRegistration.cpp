#include "app/StreamOpenerRegistration.h"

#include "imaging/StreamOpeners.h"
#include "modules/video/h264/dialog/H264CodecFiles.h"
#include "modules/video/h264dec/H264FirstFrame.h"
#include "modules/video/mpegdec/MpegStreamDriver.h"

void RegisterStreamOpeners() {
    SetMpegFirstPictureLoader(ostrel::mpegdec::LoadMpegFirstPictureInto);
    SetH264FirstFrameOpener([](CDib* start, const std::string& path) {
        return ostrel::h264dec::PrepareDibforH264File(
            start, path, [](ostrel::h264::CodecFileKind kind, const std::string& initial) {
                return ostrel::h264::BrowseCodecFile(nullptr, kind, initial);
            });
    });
}
