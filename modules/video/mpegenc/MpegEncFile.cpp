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

using ostrel::platform::FormatText;
using ostrel::platform::ShowMessagef;
using ostrel::platform::WriteErrorReason;

bool NamesTheInput(const std::string& sequencePath, const std::string& path) {
    return ostrel::platform::SameDestination(path, sequencePath) ||
           ostrel::platform::SameDestination(path, HeaderPathFor(sequencePath));
}

bool EncodeSequenceFile(MpegEncoder& encoder, const MpegEncoderSettings& settings,
                        const std::function<bool()>& finish, ostrel::platform::ReplacingFile* companion) {
    // Whatever ends the run early, the companion does not outlive it.
    struct DiscardUnlessCommitted {
        ostrel::platform::ReplacingFile* file;
        ~DiscardUnlessCommitted() {
            if (file) file->Discard();
        }
    } companionGuard{companion};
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
    ostrel::platform::ReplacingFile stream;
    if (const int err = stream.Open(target)) {
        // Why: a folder that is not there or may not be written, one that
        // takes no new file, a full disk.
        ShowMessagef("MpegEncoder-init: Cannot open for write: %s: %s", target.c_str(), WriteErrorReason(err).c_str());
        return false;
    }
    MpegEncoderSettings s = settings;
    s.outFile = stream.WritingPath();
    bool ok = encoder.SetParameters(s);
    encoder.LoadQuantMatrices();
    ok = encoder.init() && ok;
    ok = encoder.EncodeSequence() && ok;
    ok = encoder.Close() && ok;
    if (!ok || (finish && !finish())) return false;  // the temporaries go with their objects
    // The stream's own bytes are on the disk before the pair is put in
    // place, so that a failure of its flush is told as the stream's.
    if (const int err = stream.Prepare()) {
        ShowMessagef("MpegEncoder: Could not write mpeg file %s: %s", target.c_str(), WriteErrorReason(err).c_str());
        return false;
    }
    if (!companion) {
        if (const int err = stream.Commit()) {
            ShowMessagef("MpegEncoder: Could not write mpeg file %s: %s", target.c_str(), WriteErrorReason(err).c_str());
            return false;
        }
        return true;
    }
    companionGuard.file = nullptr;
    const std::string other = companion->TargetPath();
    std::string oldLeft;
    const int err = ostrel::platform::CommitBoth(stream, *companion, &oldLeft);
    if (err) {
        std::string text = FormatText("MpegEncoder: Could not put %s and %s in place: %s", target.c_str(),
                                      other.c_str(), WriteErrorReason(err).c_str());
        if (!oldLeft.empty()) text += "; " + ostrel::platform::OldFileLeftText(target, oldLeft, false);
        ostrel::platform::ShowMessage(text);
        return false;
    }
    // The run succeeded; an old file that stays under another name is said.
    if (!oldLeft.empty())
        ShowMessagef("MpegEncoder: %s", ostrel::platform::OldFileLeftText(target, oldLeft, true).c_str());
    return true;
}

}  // namespace ostrel::mpegenc
