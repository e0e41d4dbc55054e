// ostrel_mpegdec_bench [repeats]: CPU time (user + system) of the headless
// decoder (tools/ ostrel_mpeg_decode) against `ffmpeg -threads 1` decoding
// the same streams to raw 4:2:0 frames, whole process against whole
// process, the two alternating on every repeat. Each stream is made with
// 200 and with 1000 frames; the per-frame figure comes from the difference
// of the two lengths, so start-up costs do not hide the decoders. Prints
// medians with the fastest and slowest run and the ratios (ours / ffmpeg's).
// Both write their frames to /dev/null.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/jpeg/bench_timing.h"
#include "bench/support/BenchArgs.h"
#include "bench/support/BenchScratch.h"
#include "bench/support/ChildCpu.h"

namespace {

struct Stream {
    const char* name;
    std::string encode;  // ffmpeg arguments after the input and before -frames:v
};

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? int(ostrel::bench::WholeArgument(argv[0], "the repeat count", argv[1], 1, 1000)) : 3;
    const ostrel::bench::ScratchFolder scratch("ostrel_mpegdec_bench_");
    const std::filesystem::path& folder = scratch.Path();
    const Stream streams[] = {
        {"mpeg2_720x576_6M",
         "-f lavfi -i testsrc2=size=720x576:rate=25 -c:v mpeg2video -b:v 6M -maxrate 6M -bufsize 1835008 -bf 2 "
         "-g 12 -flags +ilme+ildct"},
        {"mpeg1_cif", "-f lavfi -i testsrc2=size=352x288:rate=25 -c:v mpeg1video -b:v 1150k -bf 2 -g 12"},
    };
    std::printf("CPU ms per run: median (fastest-slowest); per frame from (1000 - 200 frames) / 800\n");
    std::printf("%-18s %6s %26s %26s %7s\n", "stream", "frames", "ours", "ffmpeg -threads 1", "ratio");
    for (const Stream& s : streams) {
        double perFrame[2][2] = {};  // [ours, ffmpeg][200, 1000]
        for (int f = 0; f < 2; ++f) {
            const int frames = f ? 1000 : 200;
            const std::string path = (folder / (std::string(s.name) + "_" + std::to_string(frames) + ".m2v")).string();
            std::vector<std::string> make = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
            for (const std::string& word : ostrel::bench::Words(s.encode)) make.push_back(word);
            make.insert(make.end(), {"-threads", "1", "-frames:v", std::to_string(frames), path});
            if (!ostrel::bench::RunChild(make).ok) {
                std::fprintf(stderr, "cannot make %s with ffmpeg\n", s.name);
                return 1;
            }
            std::vector<double> ours, theirs;
            for (int r = 0; r < repeats; ++r) {
                const ChildUsage a = MeasureChild({OSTREL_MPEG_DECODE, path, "/dev/null"});
                const ChildUsage b = MeasureChild({"ffmpeg", "-nostdin", "-v", "error", "-y", "-threads", "1", "-i",
                                                   path, "-f", "rawvideo", "-pix_fmt", "yuv420p", "/dev/null"});
                ours.push_back(a.cpuMs);
                theirs.push_back(b.cpuMs);
                if (!a.ok || !b.ok) {
                    std::fprintf(stderr, "a decoder failed on %s\n", path.c_str());
                    return 1;
                }
            }
            const Spread a = Summary(ours), b = Summary(theirs);
            perFrame[0][f] = a.median;
            perFrame[1][f] = b.median;
            std::printf("%-18s %6d %9.1f (%7.1f-%7.1f) %9.1f (%7.1f-%7.1f) %7.2f\n", s.name, frames, a.median, a.low,
                        a.high, b.median, b.low, b.high, a.median / b.median);
            std::fflush(stdout);
        }
        const double ours = (perFrame[0][1] - perFrame[0][0]) / 800.0, theirs = (perFrame[1][1] - perFrame[1][0]) / 800.0;
        std::printf("%-18s %6s %26.3f %26.3f %7.2f\n", s.name, "/frame", ours, theirs, ours / theirs);
    }
    return 0;
}
