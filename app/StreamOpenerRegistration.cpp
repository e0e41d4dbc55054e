/*
 * Connects the picture core to the MPEG and H.264 decoders by handing it one function for each
 * kind of stream.
 */
#include "app/StreamOpenerRegistration.h"

#include <memory>

#include "imaging/StreamOpeners.h"
#include "modules/video/h264/dialog/H264CodecFiles.h"
#include "modules/video/h264dec/H264FirstFrame.h"
#include "modules/video/mpegdec/MpegStreamDriver.h"
#include "ui/KeyPoll.h"

void RegisterStreamOpeners() {
    SetMpegFirstPictureLoader(ostrel::mpegdec::LoadMpegFirstPictureInto);
    SetH264FirstFrameOpener([](CDib* start, const std::string& path) {
        // A key gives the opening up while the decoder keeps silent.
        auto keys = std::make_shared<ostrel::ui::CKeyPoll>();
        // Both callbacks are built anew for every opening; copies of the second share one key poll
        // through the shared pointer, which lives as long as they do.
        return ostrel::h264dec::PrepareDibforH264File(
            start, path,
            [](ostrel::h264::CodecFileKind kind, const std::string& initial) {
                return ostrel::h264::BrowseCodecFile(nullptr, kind, initial);
            },
            [keys] { return keys->TakeKeyPress(); });
    });
}
