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
//
// ostrel_h264dec_bench [repeats] hd: whole runs (start-up included) of
// ldecod84 and `ffmpeg -threads 1` on two 1920x1080 high-profile streams
// with B frames, 60 frames of testsrc2 at CRF 23, one CABAC (libx264's
// default) and the like CAVLC one (-coder 0); the four runs take turns in
// each repeat (5 by default). Goal: ldecod84 within 2.5x of ffmpeg on the
// CABAC stream.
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

std::vector<std::string> FfmpegDecode(const std::string& stream) {
    return {"ffmpeg", "-nostdin", "-v", "error", "-y", "-threads", "1", "-i", stream, "-f", "rawvideo",
            "-pix_fmt", "yuv420p", "pipe:1"};
}

// The high-definition comparison, whole process against whole process.
int RunHd(int repeats) {
    const ostrel::bench::ScratchFolder scratch("ostrel_h264dec_bench_hd_");
    const std::filesystem::path& folder = scratch.Path();
    const std::string out = (folder / "out").string();
    const char* coders[2] = {"cabac", "cavlc"};
    std::string streams[2], configs[2];
    for (int k = 0; k < 2; ++k) {
        streams[k] = (folder / (std::string(coders[k]) + ".264")).string();
        std::vector<std::string> make = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                         "testsrc2=size=1920x1080:rate=25", "-frames:v", "60", "-pix_fmt", "yuv420p",
                                         "-threads", "1", "-c:v", "libx264", "-profile:v", "high", "-crf", "23",
                                         "-coder", k == 0 ? "1" : "0", "-f", "h264", streams[k]};
        if (!ostrel::bench::RunChild(make).ok) {
            std::fprintf(stderr, "cannot make %s with ffmpeg and libx264\n", streams[k].c_str());
            return 1;
        }
        configs[k] = (folder / (std::string(coders[k]) + ".cfg")).string();
        std::ofstream(configs[k]) << "InputFile = " << streams[k] << "\nFramesToDecode = -1\nRefYUVFile = none\n";
    }
    // ldecod84 and ffmpeg on each stream: runs 0, 1 CABAC, 2, 3 CAVLC.
    auto args = [&](int run) -> std::vector<std::string> {
        const int k = run / 2;
        if (run % 2 == 0) return {LDECOD84, configs[k]};
        return FfmpegDecode(streams[k]);
    };
    for (int run = 0; run < 4; ++run)
        if (CpuSeconds(args(run), out, "") < 0) {
            std::fprintf(stderr, "run %d failed\n", run);
            return 1;
        }
    std::vector<double> times[4];
    for (int r = 0; r < repeats; ++r)
        for (int i = 0; i < 4; ++i) {
            const int run = (i + r) % 4;
            const double t = CpuSeconds(args(run), out, "");
            if (t < 0) {
                std::fprintf(stderr, "run %d failed\n", run);
                return 1;
            }
            times[run].push_back(t);
        }
    std::printf("1920x1080 high, B frames, 60 frames of testsrc2 at CRF 23, %d repeats, CPU ms per whole run\n",
                repeats);
    std::printf("%-24s %10s %21s\n", "program", "median", "min..max");
    const char* names[4] = {"ldecod84, CABAC", "ffmpeg -threads 1, CABAC", "ldecod84, CAVLC", "ffmpeg -threads 1, CAVLC"};
    double median[4];
    for (int i = 0; i < 4; ++i) {
        double lo, hi;
        Spread(times[i], lo, hi);
        median[i] = ostrel::bench::Median(times[i]);
        std::printf("%-24s %10.1f %10.1f..%-10.1f\n", names[i], median[i] * 1e3, lo * 1e3, hi * 1e3);
    }
    std::printf("ratio ldecod84 / ffmpeg, CABAC: %.2f (goal <= 2.5)\n", median[0] / median[1]);
    std::printf("ratio ldecod84 / ffmpeg, CAVLC: %.2f\n", median[2] / median[3]);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool hd = argc > 2 && std::string(argv[2]) == "hd";
    const int repeats = argc > 1 ? int(ostrel::bench::WholeArgument(argv[0], "the repeat count", argv[1], 3, 1000))
                                 : hd ? 5 : 9;
    if (hd) return RunHd(repeats);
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
        return FfmpegDecode(streams[k]);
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
