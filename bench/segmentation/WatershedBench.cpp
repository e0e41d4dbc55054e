// Watershed flooding speed against scikit-image's watershed on the same
// 1024 x 1024 relief: the 3 x 3 gradient of a picture of sinusoids and
// blobs with a little texture. scikit-image gets the relief's 8-connected
// regional minima as markers, computed before its timing starts (our
// flooding finds its minima itself); its time with the markers is printed
// too. Both sides draw watershed lines.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/support/BenchArgs.h"
#include "bench/support/BenchScratch.h"
#include "bench/support/BenchTiming.h"
#include "bench/support/ChildCpu.h"
#include "modules/analysis/segmentation/MorphOperators.h"
#include "modules/analysis/segmentation/WatershedFlood.h"

namespace {

// Also passed to the script as its second argument, so both sides agree on the shape of the raw
// file, which has no header.
constexpr int kSide = 1024;

// Takes the relief's path and side, and prints the flooding time, the time with the markers
// included, and the highest label, which is the number of markers. Each time is the middle of five
// runs after an untimed one. A change to this output line must be matched by the reading in main.
const char* kScikit = R"(
import sys, time, numpy as np
from skimage.morphology import local_minima
from skimage.measure import label
from skimage.segmentation import watershed
side = int(sys.argv[2])
relief = np.fromfile(sys.argv[1], dtype='<i4').reshape(side, side)
def markers(): return label(local_minima(relief, connectivity=2), connectivity=2)
m = markers()
def median(f, runs=5):
    f()
    times = []
    for _ in range(runs):
        t = time.perf_counter(); f(); times.append(time.perf_counter() - t)
    return sorted(times)[len(times) // 2]
flood = median(lambda: watershed(relief, markers=m, connectivity=2, watershed_line=True))
both = median(lambda: watershed(relief, markers=markers(), connectivity=2, watershed_line=True))
print(flood, both, m.max())
)";

}  // namespace

int main() {
    const ostrel::bench::ScratchFolder scratch("ostrel_watershed_bench_");
    const std::filesystem::path& folder = scratch.Path();
    std::vector<int> grey(static_cast<size_t>(kSide) * kSide), relief(grey.size());
    // A fixed seed and unsigned arithmetic, which wraps by definition, give the same picture on
    // each run.
    uint32_t seed = 2024;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            seed = seed * 1103515245u + 12345u;
            // One blob is centred at x 400, y 600 and falls to 1/e of its height 200 pixels away.
            // The texture adds 0 to 6, taken from the generator's upper bits because its low bits
            // repeat after short periods.
            const double v = 128 + 70 * std::sin(x / 23.0) * std::cos(y / 31.0) +
                             50 * std::exp(-((x - 400.0) * (x - 400.0) + (y - 600.0) * (y - 600.0)) / 40000.0) +
                             static_cast<double>((seed >> 16) % 7);
            // With these constants the value stays between 58 and 254, so the clamp only takes
            // effect if they are changed.
            grey[static_cast<size_t>(y) * kSide + x] = static_cast<int>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
    MorphGradient(grey.data(), relief.data(), kSide, kSide, 1);

    std::vector<int> segmented(grey.size()), lines(grey.size()), mosaic(grey.size());
    int basins = 0;
    const double ours = ostrel::bench::MedianSecondsPerCall(
        [&] {
            // Each run starts from the same grey picture, whatever the previous one left in this
            // buffer. The copy of 4 MiB is part of our measured time.
            segmented = grey;
            basins = WatershedFlood(relief.data(), segmented.data(), lines.data(), mosaic.data(), kSide, kSide);
            ostrel::bench::Clobber(mosaic.data());
        },
        5);

    const std::string data = (folder / "relief.i32").string(), script = (folder / "watershed.py").string();
    std::FILE* f = std::fopen(data.c_str(), "wb");
    std::FILE* s = std::fopen(script.c_str(), "w");
    // The relief goes out as raw ints in the machine's byte order; the script reads them as
    // little-endian 32-bit values.
    bool written = f && s && std::fwrite(relief.data(), sizeof(int), relief.size(), f) == relief.size() &&
                   std::fputs(kScikit, s) >= 0;
    // Closing flushes the buffered rest, so a full disk may show only here. Both files must be
    // closed before the script starts, or it could read incomplete data.
    if (f && std::fclose(f) != 0) written = false;
    if (s && std::fclose(s) != 0) written = false;
    if (!written) {
        std::fprintf(stderr, "cannot write the relief and the script in %s\n", folder.c_str());
        return 1;
    }
    const std::string answer = (folder / "answer.txt").string();
    const bool ran = ostrel::bench::RunChild({"/usr/bin/python3", script, data, std::to_string(kSide)}, answer).ok;
    std::string output;
    if (ran) {
        std::ifstream in(answer);
        output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // "FLOOD BOTH BASINS", read with '.' whatever the locale.
    size_t at = 0;
    // The two are read in the order written, each moving the position on. In "0.51 0.83 1200" the
    // first read ends at 4, the second at 9, and the basin count follows. After a failed run the
    // text is empty and all three are NaN.
    double flood = ostrel::bench::NumberAt(output, at, &at), both = ostrel::bench::NumberAt(output, at, &at);
    const double basinsRead = ostrel::bench::NumberAt(output, at);
    // NaN has no int value and converting it would be undefined, so -1 stands for a missing count.
    const int theirBasins = std::isnan(basinsRead) ? -1 : static_cast<int>(basinsRead);
    // A partly readable answer counts as none: both times become -1 and their ratios print as
    // 0.00.
    if (std::isnan(flood) || std::isnan(both) || std::isnan(basinsRead)) flood = both = -1;

    std::printf("watershed flooding, %d x %d gradient relief, median of 5\n", kSide, kSide);
    std::printf("basins: ours %d, scikit-image markers %d\n", basins, theirBasins);
    std::printf("%-44s %10.4f s\n", "WatershedFlood (ours, finds its minima)", ours);
    // The ratio is their time over ours, so above 1 our flooding is faster: 0.9 s against 0.3 s
    // gives 3.00.
    std::printf("%-44s %10.4f s  ratio %.2f\n", "skimage watershed, markers given", flood, flood > 0 ? flood / ours : 0.0);
    std::printf("%-44s %10.4f s  ratio %.2f\n", "skimage markers + watershed", both, both > 0 ? both / ours : 0.0);
    // Our own result is printed even without scikit-image, but the exit status then reports that
    // the comparison failed.
    return flood > 0 ? 0 : 1;
}
