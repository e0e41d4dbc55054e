// libFuzzer target on what the decoder module does with a frame's records:
// the count checks, the views, the statistics and the frame text. Records
// that pass the checks must never be read out of bounds; failures are
// raised texts.
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "imaging/Dib.h"
#include "modules/video/h264/H264Error.h"
#include "modules/video/h264/H264Process.h"
#include "modules/video/h264dec/H264DecStatistics.h"
#include "modules/video/h264dec/H264Views.h"
#include "tests/support/FuzzMemoryFile.h"

using namespace ostrel::h264dec;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = ostrel::test::FuzzMemoryFile("records", data, size);
    if (fd < 0) return 0;
    try {
        ostrel::h264::CH264Process p;
        p.StartOnOutput(fd);
        const auto& seq = p.SequenceHeader();
        if (seq.GetCount() < 2) throw ostrel::h264::H264Error("no size");
        const int w = seq.GetIntItem(0), h = seq.GetIntItem(1);
        if (w < 1 || h < 1 || w > 512 || h > 512) throw ostrel::h264::H264Error("size");
        CDib start, stream, vectors, division, bits;
        for (CDib* d : {&start, &stream, &vectors, &division, &bits}) {
            d->Allocate24Bit(w, h);
            d->SetValid(true);
        }
        H264DecOptions o;
        o.intraShown = o.vectorsShown = o.divisionShown = o.bitsShown = o.streamShown = true;
        o.bitsOverlay = BitsOverlay::Vectors;
        CH264DecStatistics stats;
        for (int frame = 0; frame < 8; ++frame) {
            try {
                CheckFrameRecords(p, w, h);
                ViewPictures v{&stream, &vectors, &division, &bits, nullptr};
                DrawDecodedFrame(p, &start, v, o, nullptr);
                stats.Accumulate(p);
                (void)stats.FormatDecodedFrame(p);
            } catch (const ostrel::h264::H264Error&) {
            }
            if (!p.HasNextFrame()) break;
            p.ReadNextFrame();
        }
    } catch (const ostrel::h264::H264Error&) {
    }
    close(fd);
    return 0;
}
