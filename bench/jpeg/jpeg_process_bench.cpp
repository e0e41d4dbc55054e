// ostrel_jpeg_process_bench [repeats]: the command-line drivers
// (ostrel_jpeg_encode, ostrel_jpeg_decode) against cjpeg and djpeg as whole
// processes: greyscale, integer DCT, quality 75, on synthetic 1024² and
// 4096² pictures. CPU time (user + system) of each child, the three
// alternating on every repeat (ours, libjpeg-turbo with its SIMD code,
// without it: JSIMD_FORCENONE=1); medians with the fastest and slowest run.
// The per-megapixel figure comes from the difference of the two sizes, so
// start-up costs do not hide the coders. Then each driver's peak resident
// memory at 8192², from the child's own resource usage, against the
// picture's float copy.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "bench/jpeg/bench_picture.h"
#include "bench/jpeg/bench_timing.h"
#include "bench/support/BenchArgs.h"
#include "bench/support/BenchScratch.h"
#include "modules/still/jpeg/JpegEncoder.h"
#include "platform/ReplacingFile.h"

namespace {

constexpr int kLargestSide = 16384;

struct Job {
    const char* what;
    std::vector<std::string> ours;
    std::vector<std::string> tool;  // cjpeg or djpeg
};

Job EncodeJob(const std::string& pgm, const std::string& folder) {
    return {"encode",
            {OSTREL_JPEG_ENCODE, "-q", "75", "-o", folder, pgm},
            {"cjpeg", "-grayscale", "-dct", "int", "-quality", "75", "-outfile", folder + "/cjpeg.jpg", pgm}};
}

Job DecodeJob(const std::string& jpeg, const std::string& folder) {
    return {"decode",
            {OSTREL_JPEG_DECODE, jpeg, folder + "/ours.pgm"},
            {"djpeg", "-dct", "int", "-grayscale", "-pnm", "-outfile", folder + "/djpeg.pgm", jpeg}};
}

// Medians of ours, the tool with SIMD and without, in that order; false
// when a run failed.
bool Measure(const Job& job, int repeats, Spread out[3]) {
    std::vector<double> times[3];
    for (int r = 0; r < repeats; ++r) {
        const ChildUsage runs[3] = {MeasureChild(job.ours), MeasureChild(job.tool, false),
                                    MeasureChild(job.tool, true)};
        for (int i = 0; i < 3; ++i) {
            if (!runs[i].ok) return false;
            times[i].push_back(runs[i].cpuMs);
        }
    }
    for (int i = 0; i < 3; ++i) out[i] = Summary(times[i]);
    return true;
}

void PrintTimes(const char* what, int size, const Spread s[3]) {
    std::printf("%-7s %5d", what, size);
    for (int i = 0; i < 3; ++i) std::printf(" %8.1f (%7.1f-%7.1f)", s[i].median, s[i].low, s[i].high);
    std::printf("\n");
}

// A synthetic picture as a PGM and, coded by our driver, as a JPEG. A child
// of this program makes them: a child's peak memory counts its parent's at
// the moment it started, so this process never holds a picture itself.
bool MakeInputs(const char* self, int size, const std::string& folder, std::string& pgm, std::string& jpeg) {
    pgm = folder + "/in" + std::to_string(size) + ".pgm";
    jpeg = folder + "/in" + std::to_string(size) + ".jpg";
    if (!MeasureChild({self, "--write-pgm", std::to_string(size), pgm}).ok) return false;
    if (!MeasureChild({OSTREL_JPEG_ENCODE, "-q", "75", "-o", folder, pgm}).ok) return false;
    return std::rename((folder + "/" + kJpegBitstreamFileName).c_str(), jpeg.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    ostrel::platform::RemoveTemporariesOnSignals();
    if (argc == 4 && std::string(argv[1]) == "--write-pgm") {
        // The benchmark's sizes and then some; a side beyond it would only
        // end in an allocation failure.
        const int size = int(ostrel::bench::WholeArgument(argv[0], "the picture side", argv[2], 1, kLargestSide));
        try {
            return WritePgm(argv[3], SyntheticPicture(size, size)) ? 0 : 1;
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "%s: no memory for a %d x %d picture\n", argv[0], size, size);
            return 1;
        }
    }
    const int repeats = argc > 1 ? int(ostrel::bench::WholeArgument(argv[0], "the repeat count", argv[1], 1, 1000)) : 7;
    const ostrel::bench::ScratchFolder scratch("ostrel_jpeg_process_bench_");
    const std::string folder = scratch.Path().string();
    const int sizes[2] = {1024, 4096};
    std::string pgm[2], jpeg[2];
    for (int i = 0; i < 2; ++i)
        if (!MakeInputs(argv[0], sizes[i], folder, pgm[i], jpeg[i])) {
            std::fprintf(stderr, "ostrel_jpeg_process_bench: cannot make the %d² inputs in %s\n", sizes[i],
                         folder.c_str());
            return 1;
        }

    std::printf("CPU ms per process (user + system): median (fastest-slowest) of %d alternating runs\n", repeats);
    std::printf("%-7s %5s %26s %26s %26s\n", "", "size", "ours (driver)", "libjpeg-turbo SIMD", "libjpeg-turbo no SIMD");
    int status = 0;
    for (int j = 0; j < 2; ++j) {
        Spread s[2][3];
        bool ok = true;
        for (int i = 0; i < 2 && ok; ++i) {
            const Job job = j == 0 ? EncodeJob(pgm[i], folder) : DecodeJob(jpeg[i], folder);
            ok = Measure(job, repeats, s[i]);
            if (ok) PrintTimes(job.what, sizes[i], s[i]);
        }
        const char* what = j == 0 ? "encode" : "decode";
        if (!ok) {
            std::printf("%-7s failed\n", what);
            status = 1;
            continue;
        }
        const double megapixels = (double(sizes[1]) * sizes[1] - double(sizes[0]) * sizes[0]) / 1e6;
        double perMp[3];
        for (int i = 0; i < 3; ++i) perMp[i] = (s[1][i].median - s[0][i].median) / megapixels;
        std::printf("%-7s ms/MP %8.2f %17s %8.2f %17s %8.2f %17s ratio %.2f (SIMD) %.2f (no SIMD)\n", what,
                    perMp[0], "", perMp[1], "", perMp[2], "", perMp[0] / perMp[1], perMp[0] / perMp[2]);
        std::fflush(stdout);
    }

    // Peak memory at 8192².
    const int big = 8192;
    std::string bigPgm, bigJpeg;
    if (!MakeInputs(argv[0], big, folder, bigPgm, bigJpeg)) {
        std::fprintf(stderr, "ostrel_jpeg_process_bench: cannot make the %d² inputs\n", big);
        return 1;
    }
    const double floatCopy = double(big) * big * sizeof(float) / (1024.0 * 1024.0);
    std::printf("\npeak resident memory at %d² (MiB; the picture's float copy is %.0f MiB)\n", big, floatCopy);
    const Job jobs[2] = {EncodeJob(bigPgm, folder), DecodeJob(bigJpeg, folder)};
    for (const Job& job : jobs) {
        const ChildUsage ours = MeasureChild(job.ours), tool = MeasureChild(job.tool);
        if (!ours.ok || !tool.ok) {
            std::printf("%-7s failed\n", job.what);
            status = 1;
            continue;
        }
        std::printf("%-7s ours %7.1f (float copy + %5.1f)   %s %7.1f\n", job.what, ours.peakMiB, ours.peakMiB - floatCopy,
                    job.tool[0].c_str(), tool.peakMiB);
    }
    return status;
}
