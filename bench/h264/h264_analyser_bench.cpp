// ostrel_h264_analyser_bench [repeats]: ldecod84's syntax analyser alone, in
// process, on the CIF CAVLC stream of ostrel_h264dec_bench (libx264
// baseline from ffmpeg's synthetic source, QP 26, GOP 25, all partitions)
// and on a CABAC one of the same source (main, two B frames, the rest as
// before).
// The stream is cut into access units as ldecod84's parser hands them over
// and fed to a fresh analyser per repeat, set up as ldecod84 sets it up;
// prints the median time per frame and its spread.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/support/BenchArgs.h"
#include "bench/support/BenchScratch.h"
#include "bench/support/BenchTiming.h"
#include "bench/support/ChildCpu.h"
#include "modules/video/h264/programs/analyser/H264Analyser.h"

namespace {

constexpr int kFrames = 450;
// libx264 with one thread: the stream is the same on every machine.
struct Case {
    const char* name;
    const char* x264;
};
constexpr Case kCases[] = {
    {"CIF CAVLC baseline",
     "-pix_fmt yuv420p -threads 1 -c:v libx264 -profile:v baseline -g 25 -qp 26 -partitions all -f h264"},
    {"CIF CABAC main, B frames",
     "-pix_fmt yuv420p -threads 1 -c:v libx264 -profile:v main -bf 2 -g 25 -qp 26 -partitions all -f h264"},
};

// Start offsets of the access units: a new one begins at a parameter set or
// delimiter after a picture's slices, or at a slice whose first_mb_in_slice
// is 0 (its first payload bit is 1).
std::vector<size_t> AccessUnitStarts(const std::vector<uint8_t>& s) {
    std::vector<size_t> starts;
    bool sliceSeen = false;
    for (size_t i = 0; i + 4 < s.size(); ++i) {
        if (s[i] != 0 || s[i + 1] != 0 || s[i + 2] != 1) continue;
        const size_t nal = i + 3;
        const int type = s[nal] & 0x1f;
        const bool slice = type == 1 || type == 5;
        const bool begins = slice ? (s[nal + 1] & 0x80) != 0 : (type == 7 || type == 8 || type == 9);
        if (begins && (sliceSeen || starts.empty())) {
            starts.push_back(i > 0 && s[i - 1] == 0 ? i - 1 : i);
            sliceSeen = false;
        }
        sliceSeen |= slice;
        i = nal;
    }
    return starts;
}

// One stream: made, cut into access units, analysed `repeats` times; false
// when it cannot be made or is not analysed whole.
bool BenchCase(const Case& c, int repeats, const std::filesystem::path& folder) {
    const std::filesystem::path stream = folder / "cif.264";
    std::vector<std::string> make = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc2=size=352x288:rate=25", "-frames:v", std::to_string(kFrames)};
    for (const std::string& word : ostrel::bench::Words(c.x264)) make.push_back(word);
    make.push_back(stream.string());
    if (!ostrel::bench::RunChild(make).ok) {
        std::fprintf(stderr, "cannot make %s with ffmpeg and libx264\n", stream.c_str());
        return false;
    }
    std::ifstream in(stream, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<size_t> starts = AccessUnitStarts(bytes);
    starts.push_back(bytes.size());

    int pictures = 0, valid = 0;
    auto analyseAll = [&] {
        h264an::Analyser analyser;
        analyser.SetResidualBytes(true);  // as ldecod84 runs it
        pictures = valid = 0;
        for (size_t k = 0; k + 1 < starts.size(); ++k)
            for (const h264an::PictureRecords& p : analyser.Feed(bytes.data() + starts[k], starts[k + 1] - starts[k])) {
                ++pictures;
                valid += p.valid;
            }
    };
    std::vector<double> perFrame;
    analyseAll();  // untimed: warms caches and the heap
    for (int r = 0; r < repeats; ++r) {
        const auto start = ostrel::bench::Clock::now();
        analyseAll();
        perFrame.push_back(ostrel::bench::Seconds(ostrel::bench::Clock::now() - start) / std::max(1, pictures));
    }
    if (pictures != kFrames || valid != kFrames) {
        std::fprintf(stderr, "analysed %d pictures, %d of them valid, of %d\n", pictures, valid, kFrames);
        return false;
    }
    std::printf("%s, %d frames, %d repeats\n", c.name, kFrames, repeats);
    std::printf("analyser ms per frame: median %.3f, min..max %.3f..%.3f\n", ostrel::bench::Median(perFrame) * 1e3,
                *std::min_element(perFrame.begin(), perFrame.end()) * 1e3,
                *std::max_element(perFrame.begin(), perFrame.end()) * 1e3);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? int(ostrel::bench::WholeArgument(argv[0], "the repeat count", argv[1], 3, 1000)) : 9;
    const ostrel::bench::ScratchFolder scratch("ostrel_h264_analyser_bench_");
    for (const Case& c : kCases)
        if (!BenchCase(c, repeats, scratch.Path())) return 1;
    return 0;
}
