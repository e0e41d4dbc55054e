/*
 * Holds one callable for each of the two stream kinds and forwards open requests to it, or reports
 * and returns -1 while none is set.
 */
#include "imaging/StreamOpeners.h"

#include <utility>

#include "platform/MessageBox.h"

namespace {
MpegFirstPictureLoader& MpegLoader() {
    // Built on first use, so a registration made during static initialisation elsewhere finds it
    // ready.
    static MpegFirstPictureLoader loader;
    return loader;
}
H264FirstFrameOpener& H264Opener() {
    static H264FirstFrameOpener opener;
    return opener;
}
}  // namespace

void SetMpegFirstPictureLoader(MpegFirstPictureLoader loader) { MpegLoader() = std::move(loader); }

int LoadMpegFirstPicture(CDib& dib, const std::string& path, bool systemStream) {
    // Calling an empty std::function throws, so it is tested first.
    if (!MpegLoader()) {
        ostrel::platform::ShowMessage("Sorry, MPEG streams cannot be opened: the MPEG decoder is not available.");
        return -1;
    }
    return MpegLoader()(dib, path, systemStream);
}

void SetH264FirstFrameOpener(H264FirstFrameOpener opener) { H264Opener() = std::move(opener); }

int PrepareDibforH264File(CDib* startImage, const std::string& path) {
    if (!H264Opener()) {
        ostrel::platform::ShowMessage("Sorry, H.264 streams cannot be opened: the H.264 decoder is not available.");
        return -1;
    }
    return H264Opener()(startImage, path);
}
