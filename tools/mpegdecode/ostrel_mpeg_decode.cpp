// ostrel_mpeg_decode STREAM OUT.yuv: decodes an MPEG-1/2 video or system
// stream and writes every frame in display order as planar 4:2:0 at the
// display size (4:2:2 and 4:4:4 chroma reduced as for saving). Prints the
// frame count and each frame's picture type, and on standard error the
// module report's lines on damage the stream held. A stream that cannot be
// opened (but for its absence) or read to its end fails the run ("cannot
// read STREAM: reason", exit 1) and leaves OUT as it was; so does a
// transport stream, which the decoder does not unwrap.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "modules/video/mpegdec/MpegChroma.h"
#include "modules/video/mpegdec/MpegStreamDriver.h"
#include "modules/video/mpegdec/MpgdecApply.h"
#include "platform/FileWriting.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/ReplacingFile.h"
#include "platform/StandardOutput.h"
#include "platform/TextFormat.h"
#include "tools/mpegdecode/StreamSource.h"
#include "tools/mpegdecode/TransportStream.h"

using namespace ostrel::mpegdec;
using ostrel::mpegdecode::StreamSource;

namespace {

class FileWriter : public MpegFrameDisplay {
public:
    // The writes go to `out`, which keeps the reason of the first that fails.
    FileWriter(ostrel::platform::ReplacingFile& out, CMpegDecoder& decoder) : out_(out), decoder_(decoder) {}
    void DisplayFrame(const YuvPlanes& planes, int, const char* typeText, int) override {
        const CMpegDecoder& d = decoder_;
        if (d.chroma_format == 1) {
            // 4:2:0 goes out straight from the decoder's planes.
            const int width = std::clamp(d.horizontal_size, 0, d.coded_width);
            const int height = std::clamp(d.vertical_size, 0, d.coded_height);
            WritePlane(planes.Y, d.coded_width, width, height);
            WritePlane(planes.U, d.coded_width / 2, (width + 1) / 2, (height + 1) / 2);
            WritePlane(planes.V, d.coded_width / 2, (width + 1) / 2, (height + 1) / 2);
        } else {
            DisplayFrame420(planes, d.coded_width, d.coded_height, d.chroma_format, d.progressive_sequence != 0,
                            d.horizontal_size, d.vertical_size, cropped_);
            for (const std::vector<uint8_t>* plane : {&cropped_.y, &cropped_.u, &cropped_.v})
                out_.Put(plane->data(), plane->size());
        }
        types += typeText[0];
    }
    std::string types;

private:
    // `width` x `height` of a plane `stride` wide: one write when the rows
    // are whole.
    void WritePlane(const uint8_t* plane, int stride, int width, int height) {
        if (out_.WriteFailure()) return;
        if (width == stride) {
            // Straight from the plane to the file: through the stream's
            // buffer every byte would be copied once more.
            out_.Write(plane, static_cast<size_t>(width) * static_cast<size_t>(height));
            return;
        }
        for (int r = 0; r < height && !out_.WriteFailure(); ++r)
            out_.Put(plane + static_cast<size_t>(r) * stride, static_cast<size_t>(width));
    }

    ostrel::platform::ReplacingFile& out_;
    CMpegDecoder& decoder_;
    Frame420 cropped_;
};

// The module report's lines on damage the decoder met, if any, on
// standard error.
void PrintDamage(const CMpegDecoder::StreamDamage& damage) {
    std::string lines = DamageLines(damage);
    for (size_t at; (at = lines.find("\r\n")) != std::string::npos;) lines.erase(at, 1);
    std::fputs(lines.c_str(), stderr);
}

}  // namespace

int main(int argc, char** argv) {
    ostrel::platform::OpenStandardDescriptors();
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s STREAM OUT.yuv\n", argv[0]);
        return 2;
    }
    ostrel::platform::RemoveTemporariesOnSignals();
    if (ostrel::platform::SameDestination(argv[1], argv[2])) {
        std::fprintf(stderr, "%s: OUT %s is the stream itself; nothing written\n", argv[0], argv[2]);
        return 2;
    }
    // The stream is read once from its start, so a pipe decodes as the file
    // would; a device such as /dev/zero has no end and is refused. A stream
    // that is not there is reported when it is opened.
    bool pipe = false;
    if (struct stat st {}; ::stat(argv[1], &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
            std::fprintf(stderr, "%s: cannot read %s: %s; nothing written\n", argv[0], argv[1],
                         ostrel::platform::SystemReason(errno).c_str());
            return 1;
        }
    } else if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) {
        std::fprintf(stderr, "%s: %s is not a regular file or a pipe; nothing written\n", argv[0], argv[1]);
        return 2;
    } else {
        pipe = S_ISFIFO(st.st_mode);
    }
    if (ostrel::platform::StandardOutputIsOneOf(std::vector<std::string>{argv[1]})) {
        std::fprintf(stderr, "%s: standard output is the stream %s; nothing written\n", argv[0], argv[1]);
        return 2;
    }
    // The stream's kind is told from its first bytes, before OUT is touched.
    StreamSource source;
    if (const int err = source.Open(argv[1], pipe, ostrel::mpegdecode::kTransportHeadSize)) {
        std::fprintf(stderr, "%s: cannot read %s: %s; nothing written\n", argv[0], argv[1],
                     ostrel::platform::SystemReason(err).c_str());
        return 1;
    }
    if (ostrel::mpegdecode::IsTransportStream(source.Head().data(), source.Head().size())) {
        std::fprintf(stderr,
                     "%s: %s is a transport stream: not read, only elementary and program streams are; "
                     "nothing written\n",
                     argv[0], argv[1]);
        return 1;
    }
    // OUT takes the place of an existing file only when the run ends well.
    ostrel::platform::ReplacingFile output;
    std::FILE* out = nullptr;
    if (const int err = output.Open(argv[2]); err || !(out = output.Stream())) {
        std::fprintf(stderr, "%s: cannot create %s: %s\n", argv[0], argv[2],
                     ostrel::platform::WriteErrorReason(err ? err : errno).c_str());
        return 1;
    }
    // Cropped rows gather in the buffer; whole planes are written directly.
    static char buffer[1 << 22];
    std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
    auto decoder = std::make_unique<CMpegDecoder>();
    FileWriter writer(output, *decoder);
    const std::string decoderPath = source.DecoderPath();
    if (decoderPath.empty()) {
        std::fprintf(stderr, "%s: cannot read %s: %s\n", argv[0], argv[1],
                     ostrel::platform::SystemReason(errno).c_str());
        return 1;
    }
    // A pipe whose read fails ends early for the decoder: what it says of
    // that end is no damage of the stream and is left out. Until then its
    // messages go out as it meets what they tell, in the order a file gives.
    if (pipe)
        ostrel::platform::SetMessageHandler([&source](const ostrel::platform::MessageRequest& request) {
            if (!source.Failed()) std::fprintf(stderr, "%s\n", request.text.c_str());
            return ostrel::platform::DefaultAnswer(request.buttons);
        });
    const int frames = DecodeMpegFile(decoderPath, writer, MpegDecodeOptions{}, decoder.get());
    decoder->CloseInput();
    const int relayError = source.Finish();
    ostrel::platform::SetMessageHandler(nullptr);
    if (!relayError) PrintDamage(decoder->damage);
    // An open or a read that failed is no end of the stream: OUT stays as it was.
    if (const int err = relayError ? relayError : decoder->read_error) {
        std::fprintf(stderr, "%s: cannot read %s: %s\n", argv[0], argv[1],
                     ostrel::platform::SystemReason(err).c_str());
        return 1;
    }
    if (frames < 0) return 1;
    if (const int err = output.WriteFailure()) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], argv[2], std::strerror(err));
        return 1;
    }
    // The figures are the run's result too: when standard output cannot
    // take them, OUT stays as it was.
    std::printf("frames: %d\ntypes: %s\n", frames, writer.types.c_str());
    if (!ostrel::platform::FinishStandardOutput(argv[0])) return 1;
    if (const int committed = output.Commit()) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], argv[2], std::strerror(committed));
        return 1;
    }
    return 0;
}
