// Our encoder and decoder against libjpeg-turbo's library in the same
// process, the two alternating on every iteration: greyscale, integer DCT,
// standard and optimal tables and restarts, on synthetic 512², 2048² and
// 4096² pictures. Prints medians with the fastest and slowest run and the
// ratio of medians (ours / libjpeg-turbo's), first with its SIMD code, then
// (the program runs itself again with JSIMD_FORCENONE=1) without.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/jpeg/bench_picture.h"
#include "bench/jpeg/bench_timing.h"
#include "bench/support/BenchScratch.h"
#include "bench/jpeg/libjpeg_runner.h"
#include "bench/support/ChildCpu.h"
#include "imaging/LumImage.h"
#include "modules/still/jpeg/JpegDecoder.h"
#include "modules/still/jpeg/JpegEncoder.h"

namespace {

using ostrel::bench::Clock;
using ostrel::bench::Seconds;

template <class Call>
double TimeMs(Call call) {
    const auto start = Clock::now();
    if (!call()) return -1.0;
    return Seconds(Clock::now() - start) * 1000.0;
}

void PrintRow(const char* what, int size, const char* mode, const Spread& ours, const Spread& lib) {
    std::printf("%-7s %5d  %-9s %9.2f (%7.2f-%7.2f) %9.2f (%7.2f-%7.2f) %7.2f\n", what, size, mode, ours.median,
                ours.low, ours.high, lib.median, lib.low, lib.high, ours.median / lib.median);
}

struct Mode {
    const char* name;
    int huffman;
    int restartRows;
};

}  // namespace

int main(int argc, char** argv) {
    const bool child = argc > 1 && std::strcmp(argv[1], "--child") == 0;
    const char* forced = std::getenv("JSIMD_FORCENONE");
    const bool simd = !(forced && std::strcmp(forced, "1") == 0);
    const ostrel::bench::ScratchFolder scratch("ostrel_jpeg_library_bench_");
    const std::filesystem::path& folder = scratch.Path();
    const std::string libFile = (folder / "libjpeg.jpg").string();
    const std::string ourFile = (folder / kJpegBitstreamFileName).string();

    std::printf("\nlibjpeg-turbo %s SIMD (times in ms: median (fastest-slowest); ratio = ours / theirs)\n",
                simd ? "with" : "without (JSIMD_FORCENONE=1)");
    std::printf("%-7s %5s  %-9s %29s %29s %7s\n", "", "size", "tables", "ours", "libjpeg-turbo", "ratio");
    const Mode modes[] = {{"standard", kJpegHuffmanStandard, 0}, {"optimal", kJpegHuffmanOptimal, 0},
                          {"restarts", kJpegHuffmanStandard, 1}};
    for (int size : {512, 2048, 4096}) {
        const int repeats = size <= 512 ? 21 : size <= 2048 ? 9 : 5;
        BenchPicture picture = SyntheticPicture(size, size);
        LumImage image = picture.View();
        std::vector<uint8_t> bytes(picture.samples.size());
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(picture.samples[i]);
        for (const Mode& m : modes) {
            auto ours = [&] {
                return JpegEncoder(&image, 75, 0, m.huffman, m.restartRows, kJpegRestartRows, 0, folder.string()) >=
                       0;
            };
            auto lib = [&] {
                return LibjpegEncode(bytes, size, size, 75, m.huffman == kJpegHuffmanOptimal, m.restartRows, libFile);
            };
            ours();
            lib();
            std::vector<double> a, b;
            for (int i = 0; i < repeats; ++i) {
                a.push_back(TimeMs(ours));
                b.push_back(TimeMs(lib));
            }
            PrintRow("encode", size, m.name, Summary(a), Summary(b));

            // Both decode the file our encoder wrote last.
            ours();
            BenchPicture decoded;
            decoded.rows = decoded.cols = size;
            decoded.samples.assign(picture.samples.size(), 0.0f);
            LumImage out = decoded.View();
            std::vector<uint8_t> libOut;
            auto ourDecode = [&] {
                JpegDecoder(&out, 0, 0.0f, folder.string());
                return true;
            };
            auto libDecode = [&] { return LibjpegDecode(ourFile, libOut); };
            ourDecode();
            libDecode();
            a.clear();
            b.clear();
            for (int i = 0; i < repeats; ++i) {
                a.push_back(TimeMs(ourDecode));
                b.push_back(TimeMs(libDecode));
            }
            PrintRow("decode", size, m.name, Summary(a), Summary(b));
            std::fflush(stdout);
        }
    }
    if (!child && simd) {
        // Standard output shared with the child, so its rows follow ours.
        return ostrel::bench::RunChild({argv[0], "--child"}, "", {"JSIMD_FORCENONE=1"}).ok ? 0 : 1;
    }
    return 0;
}
