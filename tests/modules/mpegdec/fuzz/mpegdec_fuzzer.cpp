// libFuzzer target: any byte sequence through the decoder as a video
// elementary stream or (bytes 3 and 4 equal to 01 BA) a system stream, and
// through the first-picture loader as an MPEG document opens it (a file,
// the opener's own check of the first bytes). The first byte picks the
// options (output mode, skip_b, vector recording, the decode from a file
// as the module runs it, a decoder of the driver's own, the loader on
// memory), so every path is reached.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/Dib.h"
#include "imaging/StreamOpeners.h"
#include "modules/video/mpegdec/MpegStreamDriver.h"
#include "tests/support/FuzzInput.h"

namespace {

using namespace ostrel::mpegdec;

// Checks that every frame handed on has the decoder's sizes readable.
class Sink : public MpegFrameDisplay {
public:
    explicit Sink(const CMpegDecoder& d) : d_(d) {}
    void DisplayFrame(const YuvPlanes& p, int, const char* typeText, int) override {
        if (!p.Y || !p.U || !p.V || !typeText) std::abort();
        if (unchecked_) return;
        const size_t luma = static_cast<size_t>(d_.coded_width) * d_.coded_height;
        const size_t chroma = static_cast<size_t>(d_.chroma_width) * d_.chroma_height;
        unsigned sum = p.Y[luma - 1] + p.U[chroma - 1] + p.V[chroma - 1];
        checksum += sum;
    }
    // The frames come from a decoder the sink does not see.
    void Unchecked() { unchecked_ = true; }
    unsigned checksum = 0;

private:
    const CMpegDecoder& d_;
    bool unchecked_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ostrel::test::QuietMessages();
    if (size < 1) return 0;
    const int choice = data[0];
    const uint8_t* stream = data + 1;
    const size_t length = size - 1;

    MpegDecodeOptions options;
    options.output_mode = choice % 3;
    options.skip_b = (choice >> 2) & 1;
    options.record_vectors = (choice >> 3) & 1;
    std::vector<MotionVector> tables(4 * kMotionTableEntries);
    CMpegDecoder decoder;
    decoder.mv_i = &tables[0];
    decoder.mv_p0 = &tables[kMotionTableEntries];
    decoder.mv_p1 = &tables[2 * kMotionTableEntries];
    decoder.mv_b = &tables[3 * kMotionTableEntries];
    Sink sink(decoder);
    // Without a decoder of the caller's the driver makes its own (no vectors to record then).
    CMpegDecoder* given = (choice & 128) && !options.record_vectors ? nullptr : &decoder;
    if (!given) sink.Unchecked();
    if (choice & 32)  // the module's way: the stream's file
        DecodeMpegFile(ostrel::test::WriteFuzzFile("input.m2v", stream, length), sink, options, given);
    else
        DecodeMpegMemory(stream, length, sink, options, given);

    if (choice & 16) {
        // The program's way in: the document's file through the registered loader.
        static const bool registered = (SetMpegFirstPictureLoader(LoadMpegFirstPictureInto), true);
        (void)registered;
        CDib image;
        const int loaded = image.PrepareDibforMpegFile(ostrel::test::WriteFuzzFile("input.mpg", stream, length));
        if (loaded > 0 && (image.GetWidth() <= 0 || image.GetHeight() <= 0)) std::abort();
    }
    if (choice & 64) {
        CDib image;
        const int loaded = LoadMpegFirstPictureFromMemory(image, stream, length);
        if (loaded > 0 && (image.GetWidth() <= 0 || image.GetHeight() <= 0)) std::abort();
    }
    return 0;
}
