// libFuzzer target on what the decoder module does with a frame's records,
// in the order its run does it: the count checks, the views, the names,
// the statistics, the frame text, the step to the next frame and the
// totals. Records that pass the checks must never be read out of bounds;
// failures are raised texts. The view options change from frame to frame
// (overlays on and off, each kind of bits overlay), so a few frames reach
// every drawing; the legend is built for each set as the dialog builds it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "imaging/Dib.h"
#include "modules/video/h264/H264Error.h"
#include "modules/video/h264/H264Process.h"
#include "modules/video/h264dec/H264DecStatistics.h"
#include "modules/video/h264dec/H264Views.h"
#include "tests/support/FuzzMemoryFile.h"

using namespace ostrel::h264dec;

namespace {

H264DecOptions OptionsOfFrame(int frame) {
    H264DecOptions o;
    o.intraShown = o.vectorsShown = o.divisionShown = o.bitsShown = o.streamShown = true;
    switch (frame % 3) {
        case 0: o.bitsOverlay = BitsOverlay::Vectors; break;
        case 1:
            o.bitsOverlay = BitsOverlay::Division;
            o.intraColoured = o.vectorsOverPicture = o.divisionOverPicture = true;
            break;
        default:
            o.bitsOverlay = BitsOverlay::None;
            o.intraShown = o.divisionShown = false;
            break;
    }
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool legends = [] {
        for (int k = 0; k < 3; ++k) {
            CDib legend;
            (void)BuildLegend(&legend, OptionsOfFrame(k));
        }
        return true;
    }();
    (void)legends;
    const int fd = ostrel::test::FuzzMemoryFile("records", data, size);
    if (fd < 0) return 0;
    CH264DecStatistics stats;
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
        const ViewPictures v{&stream, &vectors, &division, &bits, nullptr};
        std::string log, report;
        for (int frame = 0; frame < 8; ++frame) {
            try {
                CheckFrameRecords(p, w, h);
                DrawDecodedFrame(p, &start, v, OptionsOfFrame(frame), nullptr);
                NameViews(v, "records", p.FindRecord("FRM_HDR").GetIntItem(0), p.GetPictureTypeText());
                stats.Accumulate(p);
                (void)stats.FormatDecodedFrame(p);
            } catch (const ostrel::h264::H264Error&) {
            }
            // Without a child the last step raises the codec's failure, as an early end does.
            if (!p.AdvanceFrame(log, report)) break;
        }
    } catch (const ostrel::h264::H264Error&) {
    }
    (void)stats.FormatTotals();
    close(fd);
    return 0;
}
