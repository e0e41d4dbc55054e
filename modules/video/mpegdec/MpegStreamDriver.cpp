#include "modules/video/mpegdec/MpegStreamDriver.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "imaging/Dib.h"
#include "modules/video/mpegdec/MpegFrameLoop.h"
#include "modules/video/mpegdec/MpegStartCodes.h"
#include "platform/FileReading.h"
#include "platform/MessageBox.h"
#include "platform/TextFormat.h"

namespace ostrel::mpegdec {

namespace {

constexpr const char* kNotValid = "MpegDecoder - This is not a valid Mpeg file";

void Prepare(CMpegDecoder& d, const MpegDecodeOptions& options) {
    d.record_vectors = options.record_vectors;
    d.skip_b = options.skip_b;
    d.output_mode = options.output_mode;
    d.gop_started = 0;
    d.cur = &d.base;
    d.base.mpeg2 = 0;
}

// Opens the stream and reads its first 4 bytes (fewer at its end), which
// tell a system stream; the stream is read only once, so a pipe works as
// a file does. -1 when it cannot be opened; `readError` is the errno of an
// open that failed for another reason than the stream's absence, or of a
// read that failed (the descriptor is closed then).
int OpenStart(const std::string& path, uint8_t start[4], int& got, int& readError) {
    std::memset(start, 0, 4);
    got = 0;
    readError = 0;
    const int fd = ostrel::platform::OpenForReading(path);
    if (fd < 0) {
        if (errno != ENOENT && errno != ENOTDIR) readError = errno;
        return -1;
    }
    const ssize_t n = ReadStreamFile(fd, start, 4);
    if (n < 0) {
        readError = errno ? errno : EIO;
        ::close(fd);
        return -1;
    }
    got = static_cast<int>(n);
    return fd;
}

}  // namespace

bool IsSystemStream(const uint8_t* start, size_t size) {
    return size >= 4 && start[2] == 0x01 && start[3] == kPackStartByte;
}

int RunMpegDecoder(CMpegDecoder& d) {
    CMpegFrameLoop loop(d);
    if (!loop.Start()) return -1;
    const int handedBefore = d.handed_frames;
    for (; loop.HasPicture(); loop.NextHeader()) loop.DecodePicture();
    loop.Finish(true);
    if (loop.ReadFailed()) return -1;
    // The frames the display got: an incomplete last frame is not among them.
    return d.handed_frames - handedBefore;
}

namespace {

// The whole protocol on the given decoder (or a fresh one) once `open` has
// given it its input.
template <typename Open>
int Drive(CMpegDecoder* decoder, MpegFrameDisplay& display, const MpegDecodeOptions& options, bool system,
          Open open) {
    std::unique_ptr<CMpegDecoder> own;
    if (!decoder) {
        own = std::make_unique<CMpegDecoder>();
        decoder = own.get();
    }
    Prepare(*decoder, options);
    decoder->doc = &display;
    decoder->system_stream = system ? 1 : 0;
    if (!open(*decoder)) {
        ostrel::platform::ShowMessage("OnMpgdecApply: Mpeg file not found");
        return -1;
    }
    return RunMpegDecoder(*decoder);
}

}  // namespace

int DecodeMpegFile(const std::string& path, MpegFrameDisplay& display, const MpegDecodeOptions& options,
                   CMpegDecoder* decoder) {
    uint8_t start[4];
    int got = 0, readError = 0;
    const int fd = OpenStart(path, start, got, readError);
    if (readError) {
        if (decoder) decoder->read_error = readError;
        return -1;
    }
    return Drive(decoder, display, options, IsSystemStream(start, static_cast<size_t>(got)), [&](CMpegDecoder& d) {
        if (fd < 0) return false;
        d.OpenDescriptor(fd, start, got);
        return true;
    });
}

int DecodeMpegMemory(const uint8_t* data, size_t size, MpegFrameDisplay& display, const MpegDecodeOptions& options,
                     CMpegDecoder* decoder) {
    return Drive(decoder, display, options, IsSystemStream(data, size), [&](CMpegDecoder& d) {
        d.OpenMemory(data, size);
        return true;
    });
}

namespace {

void SayReadFailed(const std::string& path, int err) {
    ostrel::platform::ShowMessage(ostrel::platform::FormatText("MpegDecoder - The Mpeg file %s could not be read\r\n%s",
                                                               path.c_str(),
                                                               ostrel::platform::SystemReason(err).c_str()));
}

// The loader's short protocol: decode until the first frame in display
// order is handed on (the picture that completes a frame after frame 0),
// or, for a stream of a single frame, hand on the one reference. A read
// that fails on the way fails the loading.
int LoadFirstPicture(CMpegDecoder& d, CDib& image, const std::string& path) {
    CMpegFrameLoop loop(d);
    if (!loop.Start()) {
        if (loop.ReadFailed()) SayReadFailed(path, d.read_error);
        return -1;
    }
    // The picture as the stream shows it: the display size, not the coded one.
    if (!image.Allocate24Bit(d.horizontal_size, d.vertical_size)) {
        ostrel::platform::ShowMessage("mpgdec_initdecoder - malloc failed");
        return -1;
    }
    std::memset(image.GetBits(), 0, image.GetBitsSize());
    d.target = &image;
    bool handed = false;
    for (; loop.HasPicture() && !handed; loop.NextHeader()) handed = loop.DecodePicture().handedFrames > 0;
    if (loop.ReadFailed()) {
        SayReadFailed(path, d.read_error);
        return -1;
    }
    if (!handed && d.frame_count == 0) {
        ostrel::platform::ShowMessage(kNotValid);
        return -1;
    }
    // A stream of one frame hands it on at its end; after a field without
    // its pair that may be none.
    const int handedBefore = d.handed_frames;
    loop.Finish(!handed);
    if (!handed && d.handed_frames == handedBefore) {
        ostrel::platform::ShowMessage(kNotValid);
        return -1;
    }
    // The rate with bit_rate_extension, in kbit/s (units of 400 bit/s x 0.4).
    if (!d.vbr) image.SetMpegBitrate(static_cast<int>(static_cast<double>(d.BitRateUnits()) * 0.4));
    return static_cast<int>(image.GetStorageSize());
}

int RunLoader(CMpegDecoder& d, CDib& image, const std::string& path) {
    Prepare(d, MpegDecodeOptions{});  // no vectors, no skipping, decoded frames
    return LoadFirstPicture(d, image, path);
}

}  // namespace

int LoadMpegFirstPictureInto(CDib& image, const std::string& path, bool systemStream) {
    auto d = std::make_unique<CMpegDecoder>();
    d->system_stream = systemStream ? 1 : 0;
    if (!d->OpenFile(path.c_str())) {  // not taken for a stream that is no MPEG stream: the reason is said
        SayReadFailed(path, errno);
        return -1;
    }
    return RunLoader(*d, image, path);
}

int LoadMpegFirstPictureFromMemory(CDib& image, const uint8_t* data, size_t size) {
    auto d = std::make_unique<CMpegDecoder>();
    d->system_stream = IsSystemStream(data, size) ? 1 : 0;
    d->OpenMemory(data, size);
    return RunLoader(*d, image, "");
}

}  // namespace ostrel::mpegdec
