// vekiResize_32f_C1R against ImageMagick's -resize on one 1024 x 1024 grey
// picture: each mode with its nearest ImageMagick filter (nearest: point,
// linear: triangle, cubic: catrom, Lanczos: lanczos, supersampling: box)
// at 0.5, 0.37, 2 and 3.3 (box and supersampling reduce only). Every
// variant is called directly and through the export; ImageMagick runs with
// MAGICK_THREAD_LIMIT=1 and resizes a clone of the picture several times in
// one process (32 reductions, 4 enlargements); the same command with the
// clones alone (starting the process, reading the picture, cloning it) is
// subtracted, and the rest divided by the count. ImageMagick widens its filters
// when it reduces (support scaled by 1 / factor), so on reductions it reads
// more source pixels per output than our kernels, which keep their taps.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/BenchScratch.h"
#include "bench/support/BenchTiming.h"
#include "bench/support/ChildCpu.h"
#include "primitives/OstrelVek.h"
#include "primitives/VekCpu.h"
#include "primitives/VekDispatch.h"
#include "primitives/VekVariants.h"
#include "tests/primitives/VariantEntries.h"

namespace {

using ostrel::bench::Clobber;
using ostrel::bench::Median;
using ostrel::bench::MedianSecondsPerCall;
using ostrel::bench::Seconds;

constexpr int kSide = 1024;
constexpr int kRuns = 5;
// ImageMagick resizes per process: enough for the resizes to outweigh the
// start and the read.
constexpr int kReductions = 32, kEnlargements = 4;

struct Mode {
    const char* name;
    int interpolation;
    const char* filter;
    bool reducesOnly;
};

// The median wall time of a one-thread ImageMagick run, in seconds (-1 when
// it fails).
double CommandSeconds(const std::vector<std::string>& args)
{
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        auto start = ostrel::bench::Clock::now();
        if (!ostrel::bench::RunChild(args, "/dev/null", {"MAGICK_THREAD_LIMIT=1"}).ok)
            return -1.0;
        times.push_back(Seconds(ostrel::bench::Clock::now() - start));
    }
    return Median(times);
}

}  // namespace

int main()
{
    const ostrel::bench::ScratchFolder scratch("ostrel_resize_bench_");
    std::printf("processor type %d, class %d: the library binds variant %d\n", vekGetCpuType(),
                vekGetCpuClass(), vekBoundVariant());
    std::vector<float> picture(size_t(kSide) * kSide);
    std::vector<unsigned char> bytes(picture.size());
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            unsigned value = (x * 7 + y * 3 + (x * y) % 61) & 255;
            picture[size_t(y) * kSide + x] = float(value);
            bytes[size_t(y) * kSide + x] = static_cast<unsigned char>(value);
        }
    // ImageMagick reads the same picture as an 8-bit PGM.
    const std::string input = (scratch.Path() / "in.pgm").string();
    FILE* file = std::fopen(input.c_str(), "wb");
    bool written = file && std::fprintf(file, "P5\n%d %d\n255\n", kSide, kSide) > 0 &&
                   std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file && std::fclose(file) != 0)
        written = false;
    if (!written) {
        std::fprintf(stderr, "cannot write %s\n", input.c_str());
        return 1;
    }
    const bool magick = ostrel::bench::RunChild({"convert", "-version"}).ok;
    // `repeats` times "( +clone OPERATION +delete )" on the picture read once.
    auto magickCommand = [&](const std::string& operation, int repeats) {
        std::vector<std::string> args = {"convert", input};
        for (int k = 0; k < repeats; ++k) {
            args.insert(args.end(), {"(", "+clone"});
            for (const std::string& word : ostrel::bench::Words(operation))
                args.push_back(word);
            args.insert(args.end(), {"+delete", ")"});
        }
        args.push_back("null:");
        return args;
    };
    double baseline[2] = {-1.0, -1.0};  // reductions, enlargements
    if (magick) {
        baseline[0] = CommandSeconds(magickCommand("", kReductions));
        baseline[1] = CommandSeconds(magickCommand("", kEnlargements));
        std::printf("ImageMagick: start, read and %d or %d clones %.2f or %.2f ms (subtracted "
                    "below)\n",
                    kReductions, kEnlargements, baseline[0] * 1e3, baseline[1] * 1e3);
    }

    const Mode modes[] = {{"nearest", 1, "point", false},
                          {"linear", 2, "triangle", false},
                          {"cubic", 4, "catrom", false},
                          {"Lanczos", 16, "lanczos", false},
                          {"supersampling", 8, "box", true}};
    const auto entries = VEK_ALL_ENTRIES(vekiResize_32f_C1R);
    std::printf("%-14s %6s %9s | %9s %9s %9s %9s %9s | %9s %s\n", "mode", "factor", "size",
                "v0 ms", "v1 /v0", "v2 /v0", "v3 /v0", "bound ms", "IM ms", "IM / bound");
    for (const Mode& mode : modes)
        for (double factor : {0.5, 0.37, 2.0, 3.3}) {
            if (mode.reducesOnly && factor > 1.0)
                continue;
            const int side = int(kSide * factor + 1e-7);
            std::vector<float> out(size_t(side) * side);
            double seconds[5];
            for (int e = 0; e < 5; ++e)
                seconds[e] = MedianSecondsPerCall(
                    [&] {
                        VekResult status = entries[e].call(
                            picture.data(), {kSide, kSide}, kSide * 4, {0, 0, kSide, kSide},
                            out.data(), side * 4, {side, side}, factor, factor,
                            mode.interpolation);
                        Clobber(out.data());
                        return status == vekOk;
                    },
                    kRuns);
            double imageMagick = -1.0;
            if (magick) {
                const std::string size = std::to_string(side) + "x" + std::to_string(side) + "!";
                const bool enlarging = factor > 1.0;
                const int repeats = enlarging ? kEnlargements : kReductions;
                double total = CommandSeconds(magickCommand(
                    std::string("-filter ") + mode.filter + " -resize " + size, repeats));
                imageMagick = total < 0 ? -1.0 : (total - baseline[enlarging]) / repeats;
            }
            std::printf("%-14s %6.2f %4dx%-4d | %9.2f %9.2f %9.2f %9.2f %9.2f | %9.2f %.2f\n",
                        mode.name, factor, side, side, seconds[0] * 1e3, seconds[1] / seconds[0],
                        seconds[2] / seconds[0], seconds[3] / seconds[0], seconds[4] * 1e3,
                        imageMagick * 1e3, imageMagick / seconds[4]);
        }
    return 0;
}
