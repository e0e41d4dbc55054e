// ostrel_mpegdec_bench [repeats]: decode time of the headless decoder
// (tools/ ostrel_mpeg_decode) against `ffmpeg -threads 1` decoding the same
// streams to raw 4:2:0 frames, each timed as a whole process. Prints the
// median, the spread (fastest and slowest run) and the ratio of medians
// (ours / ffmpeg's; below 2 meets the goal of half of ffmpeg's speed).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/jpeg/bench_timing.h"

namespace {

struct Stream {
    const char* name;
    std::string encode;  // ffmpeg arguments after the input, before the output
};

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(3, std::atoi(argv[1])) : 9;
    const std::filesystem::path folder = MakeBenchFolder("ostrel_mpegdec_bench_");
    const Stream streams[] = {
        {"mpeg2_720x576_6M.m2v",
         "-f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 200 -c:v mpeg2video -b:v 6M -maxrate 6M "
         "-bufsize 1835008 -bf 2 -g 12 -flags +ilme+ildct"},
        {"mpeg1_cif.m1v",
         "-f lavfi -i testsrc2=size=352x288:rate=25 -frames:v 200 -c:v mpeg1video -b:v 1150k -bf 2 -g 12"},
        {"system_cif.mpg",
         "-f lavfi -i testsrc2=size=352x288:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 "
         "-frames:v 200 -map 0:v -map 1:a -shortest -c:v mpeg1video -b:v 1150k -bf 2 -c:a mp2 -f mpeg"},
    };
    std::printf("%-22s %10s %17s %10s %17s %7s\n", "stream (200 frames)", "ours ms", "ours min..max", "ffmpeg ms",
                "ffmpeg min..max", "ratio");
    for (const Stream& s : streams) {
        const std::string path = (folder / s.name).string();
        if (!Run("ffmpeg -nostdin -v error -y " + s.encode + " " + path)) {
            std::fprintf(stderr, "cannot make %s with ffmpeg\n", s.name);
            return 1;
        }
        const std::string out = (folder / "out.yuv").string();
        const auto ours = ProgramTimes({OSTREL_MPEG_DECODE, path, out}, repeats, true);
        const auto theirs = ProgramTimes({"ffmpeg", "-nostdin", "-v", "error", "-y", "-threads", "1", "-i", path,
                                          "-map", "0:v", "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt",
                                          "yuv420p", out},
                                         repeats, true);
        if (ours.empty() || theirs.empty()) {
            std::fprintf(stderr, "a decoder failed on %s\n", s.name);
            return 1;
        }
        const double a = ostrel::bench::Median(ours), b = ostrel::bench::Median(theirs);
        std::printf("%-22s %10.1f %8.1f..%-8.1f %10.1f %8.1f..%-8.1f %7.2f\n", s.name, a,
                    *std::min_element(ours.begin(), ours.end()), *std::max_element(ours.begin(), ours.end()), b,
                    *std::min_element(theirs.begin(), theirs.end()), *std::max_element(theirs.begin(), theirs.end()),
                    a / b);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
