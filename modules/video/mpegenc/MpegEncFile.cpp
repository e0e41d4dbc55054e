// A whole encoding run into its stream file: the output is never the
// input, and a run that fails leaves no partial stream behind.
#include <cerrno>
#include <cstring>

#include "imaging/YUVReader.h"
#include "modules/video/mpegenc/MpegEncoder.h"
#include "platform/FileWriting.h"
#include "platform/MessageBox.h"
#include "platform/TextFormat.h"
#include "platform/Paths.h"
#include "platform/ReplacingFile.h"

namespace ostrel::mpegenc {

using ostrel::platform::kFailureAlreadyReported;
using ostrel::platform::ShowMessagef;
using ostrel::platform::WriteErrorReason;

bool NamesTheInput(const std::string& sequencePath, const std::string& path) {
    return ostrel::platform::SameDestination(path, sequencePath) ||
           ostrel::platform::SameDestination(path, HeaderPathFor(sequencePath));
}

bool EncodeSequenceFile(MpegEncoder& encoder, const MpegEncoderSettings& settings,
                        const std::function<bool()>& finish) {
    const std::string target = settings.outFile;
    if (target.empty()) {
        ShowMessagef("MpegEncoder-init: Cannot open for write: %s", "");
        return false;
    }
    if (NamesTheInput(encoder.sequencePath, target)) {
        ShowMessagef("MpegEncoder: output file %s is the input sequence or its header", target.c_str());
        return false;
    }
    encoder.streamName = target;
    bool opened = false;
    const int result = ostrel::platform::WriteFileReplacing(target, [&](const std::string& temporary) {
        MpegEncoderSettings s = settings;
        s.outFile = temporary;
        opened = true;
        bool ok = encoder.SetParameters(s);
        encoder.LoadQuantMatrices();
        ok = encoder.init() && ok;
        ok = encoder.EncodeSequence() && ok;
        ok = encoder.Close() && ok;
        if (!ok || (finish && !finish())) return kFailureAlreadyReported;
        return 0;
    });
    if (result == 0 || result == kFailureAlreadyReported) return result == 0;
    if (result == ostrel::platform::kFolderDeniesReplacing)  // the file may be written: say why it is not
        ShowMessagef("MpegEncoder-init: Cannot open for write: %s: %s", target.c_str(), WriteErrorReason(result).c_str());
    else if (!opened) ShowMessagef("MpegEncoder-init: Cannot open for write: %s", target.c_str());
    else ShowMessagef("MpegEncoder: Could not write mpeg file %s: %s", target.c_str(), WriteErrorReason(result).c_str());
    return false;
}

}  // namespace ostrel::mpegenc
