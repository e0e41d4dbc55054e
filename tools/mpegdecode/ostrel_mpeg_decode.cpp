// ostrel_mpeg_decode STREAM OUT.yuv: decodes an MPEG-1/2 video or system
// stream and writes every frame in display order as planar 4:2:0 at the
// display size (4:2:2 and 4:4:4 chroma reduced as for saving). Prints the
// frame count and each frame's picture type.
#include <cstdio>
#include <memory>
#include <string>

#include "modules/video/mpegdec/MpegChroma.h"
#include "modules/video/mpegdec/MpegStreamDriver.h"

using namespace ostrel::mpegdec;

namespace {

class FileWriter : public MpegFrameDisplay {
public:
    FileWriter(std::FILE* out, CMpegDecoder& decoder) : out_(out), decoder_(decoder) {}
    void DisplayFrame(const YuvPlanes& planes, int, const char* typeText, int) override {
        const CMpegDecoder& d = decoder_;
        DisplayFrame420(planes, d.coded_width, d.coded_height, d.chroma_format, d.progressive_sequence != 0,
                        d.horizontal_size, d.vertical_size, cropped_);
        bool ok = std::fwrite(cropped_.y.data(), 1, cropped_.y.size(), out_) == cropped_.y.size();
        ok = ok && std::fwrite(cropped_.u.data(), 1, cropped_.u.size(), out_) == cropped_.u.size();
        ok = ok && std::fwrite(cropped_.v.data(), 1, cropped_.v.size(), out_) == cropped_.v.size();
        if (!ok) failed = true;
        types += typeText[0];
    }
    std::string types;
    bool failed = false;

private:
    std::FILE* out_;
    CMpegDecoder& decoder_;
    Frame420 cropped_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s STREAM OUT.yuv\n", argv[0]);
        return 2;
    }
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::fprintf(stderr, "%s: cannot create %s\n", argv[0], argv[2]);
        return 1;
    }
    static char buffer[1 << 20];
    std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
    auto decoder = std::make_unique<CMpegDecoder>();
    FileWriter writer(out, *decoder);
    const int frames = DecodeMpegFile(argv[1], writer, MpegDecodeOptions{}, decoder.get());
    const bool closed = std::fclose(out) == 0;
    if (frames < 0) return 1;
    if (writer.failed || !closed) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    std::printf("frames: %d\ntypes: %s\n", frames, writer.types.c_str());
    return 0;
}
