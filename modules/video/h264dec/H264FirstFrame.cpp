/*
 * Opens a stream by decoding its first frame into the start picture. Cheap checks come first: the
 * file's head, then the two codec paths, and only then is the decoder process started. Failures
 * inside the decoding part are raised as H264Error and end in one message and -1.
 */
#include "modules/video/h264dec/H264FirstFrame.h"

#include <cerrno>

#include "imaging/Dib.h"
#include "imaging/DibYuvDrawing.h"
#include "imaging/FileHead.h"
#include "imaging/PictureLimits.h"
#include "modules/video/h264/H264CodecProcesses.h"
#include "modules/video/h264/H264Error.h"
#include "modules/video/h264dec/H264Views.h"
#include "platform/MessageBox.h"

namespace ostrel::h264dec {

using namespace ostrel::h264;
using platform::ShowMessage;

int PrepareDibforH264File(CDib* start, const std::string& path, const CodecFileBrowser& browse,
                          std::function<bool()> interrupt) {
    const FileHead head = ReadFileHead(path);
    if (!head.opened) {
        if (head.error == ENOENT) ShowMessage("Sorry, H.264 File not Found");
        else if (head.error == EACCES) ShowMessage("Sorry, Access Denied to H.264 file");
        return -1;
    }
    if (head.error != 0) {
        ShowMessage(FileHeadReadFailure(path, head.error));
        return -1;
    }
    // The size is tested first, so bytes 2 and 3 are looked at only in a file of at least four
    // bytes.
    if (head.size < 4 || head.bytes[2] != 0x00 || head.bytes[3] != 0x01) {
        ShowMessage("Selected file is not an H.264 file");
        return -1;
    }
    const std::string exe = GetCodecPath(Codec::Decoder, CodecFileKind::Executable, browse);
    if (exe.empty()) {
        ShowMessage("You must select a decoder for opening the stream.");
        return -1;
    }
    const std::string cft = GetCodecPath(Codec::Decoder, CodecFileKind::Template, browse);
    if (cft.empty()) {
        ShowMessage("You must select a configuration template for the decoder.");
        return -1;
    }
    try {
        CH264DecoderProcess decoder(exe.c_str(), cft.c_str(), path.c_str(), 1, nullptr, std::move(interrupt));
        const DEBuf& seq = decoder.SequenceHeader();
        if (seq.GetCount() < 2) throw H264Error("Buffer size doesn't fit in SEQ_HDR: it needs width and height");
        const int width = seq.GetIntItem(0), height = seq.GetIntItem(1);
        // Sizes of zero or less pass this test and are refused by CheckFrameRecords below, which
        // wants at least 2x2.
        if (width > 0 && height > 0 && !imaging::PictureWithinLimits(width, height))
            throw H264Error(imaging::PictureTooLargeText("PrepareDibforH264File", width, height));
        // The expected size comes from the same header, so the size comparison inside holds here;
        // what counts is its check of the record lengths, which the plane copy below relies on.
        CheckFrameRecords(decoder, width, height);
        // The program must have ended well, or the picture may be a wreck.
        const std::string failure = decoder.HasNextFrame() ? std::string() : decoder.ExitFailure();
        // The log goes in front of the failure text, so the message also shows what the decoder
        // printed.
        if (!failure.empty()) {
            std::string log;
            decoder.GetLog(log, true);
            throw H264Error(log + failure);
        }
        // The start picture is first touched here, after the checks, so a stream refused above
        // leaves it as it was.
        if (start->PrepareDib(path, height, width) != 1) throw H264Error("Error allocating DIB");
        StoreH264Frame(start, decoder.FindRecord("Y").GetByteBuffer(), decoder.FindRecord("U").GetByteBuffer(),
                       decoder.FindRecord("V").GetByteBuffer(), true);
    } catch (const H264Error& e) {
        ShowMessage(e.what());
        return -1;
    }
    return 1;
}

}  // namespace ostrel::h264dec
