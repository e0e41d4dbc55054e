// ostrel_h264dec_bench [repeats]: ldecod84 with its syntax analyser, ldecod84
// without it (LDECOD84_NO_ANALYSIS=1) and `ffmpeg -threads 1` decoding to
// raw 4:2:0 frames, on a CIF CAVLC stream libx264 makes here (baseline,
// from ffmpeg's synthetic source). Each is timed as a whole process in CPU
// time (user + system of the child). Start-up is taken out by running each
// on a short and a long cut of the stream and keeping the difference; the
// three programs and two lengths take turns within each repeat. Prints per
// program the median difference and its spread (fastest..slowest), then
// the ratios of medians. Goal: the analyser adds at most half to
// ldecod84's time (with / without <= 1.5).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/BenchArgs.h"
#include "bench/support/BenchScratch.h"
#include "bench/support/BenchTiming.h"
#include "bench/support/ChildCpu.h"

namespace {

constexpr int kShortFrames = 50, kLongFrames = 450;
// libx264 with one thread: the streams are the same on every machine.
constexpr const char* kX264 =
    "-pix_fmt yuv420p -threads 1 -c:v libx264 -profile:v baseline -g 25 -qp 26 -partitions all -f h264";

// CPU seconds of one run, its standard output sent to `out`; -1 when it failed.
double CpuSeconds(const std::vector<std::string>& args, const std::string& out, const std::string& env) {
    // The last run's output goes here, not in the child: freeing its pages
    // is no work of the program timed next.
    std::filesystem::remove(out);
    return ostrel::bench::ChildCpuSeconds(args, out, env);
}

struct Contender {
    const char* name;
    std::string env;
    bool ldecod;
    std::vector<double> diffs;  // long minus short, seconds
};

void Spread(const std::vector<double>& v, double& lo, double& hi) {
    lo = *std::min_element(v.begin(), v.end());
    hi = *std::max_element(v.begin(), v.end());
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? int(ostrel::bench::WholeArgument(argv[0], "the repeat count", argv[1], 3, 1000)) : 9;
    const ostrel::bench::ScratchFolder scratch("ostrel_h264dec_bench_");
    const std::filesystem::path& folder = scratch.Path();
    const std::string out = (folder / "out").string();
    std::string streams[2], configs[2];
    const int lengths[2] = {kShortFrames, kLongFrames};
    for (int k = 0; k < 2; ++k) {
        streams[k] = (folder / ("cif" + std::to_string(lengths[k]) + ".264")).string();
        std::vector<std::string> make = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                         "testsrc2=size=352x288:rate=25", "-frames:v", std::to_string(lengths[k])};
        for (const std::string& word : ostrel::bench::Words(kX264)) make.push_back(word);
        make.push_back(streams[k]);
        if (!ostrel::bench::RunChild(make).ok) {
            std::fprintf(stderr, "cannot make %s with ffmpeg and libx264\n", streams[k].c_str());
            return 1;
        }
        configs[k] = (folder / ("ldecod84_" + std::to_string(lengths[k]) + ".cfg")).string();
        std::ofstream(configs[k]) << "InputFile = " << streams[k] << "\nFramesToDecode = -1\nRefYUVFile = none\n";
    }
    Contender contenders[] = {{"ldecod84 + analyser", "", true, {}},
                              {"ldecod84 alone", "LDECOD84_NO_ANALYSIS=1", true, {}},
                              {"ffmpeg -threads 1", "", false, {}}};
    auto args = [&](const Contender& c, int k) -> std::vector<std::string> {
        if (c.ldecod) return {LDECOD84, configs[k]};
        return {"ffmpeg", "-nostdin", "-v", "error", "-y", "-threads", "1", "-i", streams[k], "-f", "rawvideo",
                "-pix_fmt", "yuv420p", "pipe:1"};
    };
    // An untimed round warms the page cache and the libraries.
    for (Contender& c : contenders)
        if (CpuSeconds(args(c, 0), out, c.env) < 0) {
            std::fprintf(stderr, "%s failed\n", c.name);
            return 1;
        }
    for (int r = 0; r < repeats; ++r) {
        // Turns rotate so no program always runs first or after the same one.
        double t[3][2];
        for (int i = 0; i < 3; ++i) {
            Contender& c = contenders[(i + r) % 3];
            for (int kk = 0; kk < 2; ++kk) {
                const int k = (kk + r) % 2;
                t[(i + r) % 3][k] = CpuSeconds(args(c, k), out, c.env);
                if (t[(i + r) % 3][k] < 0) {
                    std::fprintf(stderr, "%s failed\n", c.name);
                    return 1;
                }
            }
        }
        for (int i = 0; i < 3; ++i) contenders[i].diffs.push_back(t[i][1] - t[i][0]);
    }
    std::printf("CIF CAVLC baseline, %d - %d frames, %d repeats, CPU ms per %d frames (start-up taken out)\n",
                kLongFrames, kShortFrames, repeats, kLongFrames - kShortFrames);
    std::printf("%-22s %10s %21s\n", "program", "median", "min..max");
    double median[3];
    for (int i = 0; i < 3; ++i) {
        double lo, hi;
        Spread(contenders[i].diffs, lo, hi);
        median[i] = ostrel::bench::Median(contenders[i].diffs);
        std::printf("%-22s %10.1f %10.1f..%-10.1f\n", contenders[i].name, median[i] * 1e3, lo * 1e3, hi * 1e3);
    }
    std::printf("ratio with / without analyser: %.2f (goal <= 1.5)\n", median[0] / median[1]);
    std::printf("ratio with analyser / ffmpeg:  %.2f\n", median[0] / median[2]);
    std::printf("ratio without / ffmpeg:        %.2f\n", median[1] / median[2]);
    return 0;
}
