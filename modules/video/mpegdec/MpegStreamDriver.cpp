#include "modules/video/mpegdec/MpegStreamDriver.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "imaging/Dib.h"
#include "platform/MessageBox.h"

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
    d.frame_count = 0;
    d.second_field = 0;
    d.last_ref_type = 1;
}

// After a picture: the type of the last reference, as the module keeps it.
void NotePicture(CMpegDecoder& d) {
    if (d.picture_coding_type == kPictureI) {
        d.last_ref_type = 1;
    } else if (d.picture_coding_type == kPictureP) {
        d.last_ref_type = 2;
        if (!d.second_field) d.mv_p_select = d.mv_p_select == 1 ? 0 : 1;
    }
}

void Finish(CMpegDecoder& d) {
    d.mpgdec_freedecoder();
    d.initialised = 0;
    d.CloseInput();
}

bool ReadStart(const std::string& path, uint8_t start[4]) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    std::memset(start, 0, 4);
    const ssize_t got = ::read(fd, start, 4);
    ::close(fd);
    if (got < 4) std::memset(start, 0, 4);
    return true;
}

}  // namespace

bool IsSystemStream(const uint8_t* start, size_t size) {
    return size >= 4 && start[2] == 0x01 && start[3] == 0xBA;
}

int RunMpegDecoder(CMpegDecoder& d) {
    d.mpgdec_initbuffer();
    if (!d.gethdr()) {
        ostrel::platform::ShowMessage(kNotValid);
        Finish(d);
        return -1;
    }
    d.mpgdec_initdecoder();
    if (!d.initialised) {
        Finish(d);
        return -1;
    }
    do {
        d.mpgdec_getpicture(d.frame_count);
        if (!d.second_field) ++d.frame_count;
        NotePicture(d);
    } while (d.gethdr());
    if (d.frame_count) d.mpgdec_lastframe(d.frame_count);
    const int frames = d.frame_count;
    Finish(d);
    return frames;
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
    const bool readable = ReadStart(path, start);
    return Drive(decoder, display, options, readable && IsSystemStream(start, 4),
                 [&](CMpegDecoder& d) { return readable && d.OpenFile(path.c_str()); });
}

int DecodeMpegMemory(const uint8_t* data, size_t size, MpegFrameDisplay& display, const MpegDecodeOptions& options,
                     CMpegDecoder* decoder) {
    return Drive(decoder, display, options, IsSystemStream(data, size), [&](CMpegDecoder& d) {
        d.OpenMemory(data, size);
        return true;
    });
}

namespace {

// The loader's short protocol: decode until the first frame is handed on.
int LoadFirstPicture(CMpegDecoder& d, CDib& image) {
    d.mpgdec_initbuffer();
    if (!d.gethdr()) {
        ostrel::platform::ShowMessage(kNotValid);
        return -1;
    }
    d.mpgdec_initdecoder();
    if (!d.initialised) return -1;
    if (!image.Allocate24Bit(d.coded_width, d.coded_height)) {
        ostrel::platform::ShowMessage("mpgdec_initdecoder - malloc failed");
        return -1;
    }
    std::memset(image.GetBits(), 0, image.GetBitsSize());

    // A frame counts only when no second field is pending; the loader stops
    // at the first hand-off (the frame that is first in display order),
    // which comes from the picture that completes a frame after frame 0.
    d.target = &image;
    int handed = 0;
    d.mpgdec_getpicture(0);
    if (!d.second_field) d.frame_count = 1;
    NotePicture(d);
    for (;;) {
        if (!d.gethdr()) break;
        const bool completes = d.frame_count != 0 &&
                               (d.picture_structure == kFramePicture || d.second_field == 1);
        d.mpgdec_getpicture(d.frame_count);
        if (completes) {
            handed = 1;
            break;
        }
        if (!d.second_field) ++d.frame_count;
        NotePicture(d);
    }
    if (!handed) {
        // A stream of a single frame: its picture is the last reference.
        if (d.frame_count == 0 || d.second_field) {
            ostrel::platform::ShowMessage(kNotValid);
            return -1;
        }
        d.mpgdec_lastframe(d.frame_count);
    }
    if (!d.vbr) image.SetMpegBitrate(static_cast<int>(d.bit_rate_value * 0.4));
    return static_cast<int>(image.GetStorageSize());
}

int RunLoader(CMpegDecoder& d, CDib& image) {
    Prepare(d, MpegDecodeOptions{});  // no vectors, no skipping, decoded frames
    const int result = LoadFirstPicture(d, image);
    d.mpgdec_freedecoder();
    d.initialised = 0;
    d.CloseInput();
    return result;
}

}  // namespace

int LoadMpegFirstPictureInto(CDib& image, const std::string& path, bool systemStream) {
    auto d = std::make_unique<CMpegDecoder>();
    d->system_stream = systemStream ? 1 : 0;
    if (!d->OpenFile(path.c_str())) {
        ostrel::platform::ShowMessage(kNotValid);
        return -1;
    }
    return RunLoader(*d, image);
}

int LoadMpegFirstPictureFromMemory(CDib& image, const uint8_t* data, size_t size) {
    auto d = std::make_unique<CMpegDecoder>();
    d->system_stream = IsSystemStream(data, size) ? 1 : 0;
    d->OpenMemory(data, size);
    return RunLoader(*d, image);
}

}  // namespace ostrel::mpegdec
