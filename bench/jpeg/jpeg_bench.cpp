// Encode speed against libjpeg-turbo's cjpeg on the same picture and
// settings, with its SIMD code and without (JSIMD_FORCENONE=1). Our encoder
// runs in-process and writes its file; cjpeg's time includes starting the
// process and reading the PGM, so its start-up on a tiny picture is printed
// too and taken off in the adjusted ratio.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/jpeg/bench_picture.h"
#include "bench/jpeg/bench_timing.h"
#include "bench/support/BenchScratch.h"
#include "modules/still/jpeg/JpegEncoder.h"

namespace {

// Builds one command line and hands it to MedianProgramTime, so the result is in milliseconds and
// negative when a run failed. Each repeat writes to the same `out`, and nothing here reads that
// file back.
double TimeCjpeg(const std::string& pgm, const std::string& out, int quality, bool optimize, int restartRows,
                 bool noSimd, int repeats) {
    std::vector<std::string> args = {"cjpeg", "-grayscale", "-dct", "int", "-quality", std::to_string(quality)};
    if (optimize) args.push_back("-optimize");
    // cjpeg counts a plain -restart number in MCU rows, which pairs with kJpegRestartRows in
    // TimeOurs; 0 leaves the option out, so no restart markers are asked for.
    if (restartRows > 0) args.insert(args.end(), {"-restart", std::to_string(restartRows)});
    args.insert(args.end(), {"-outfile", out, pgm});
    return MedianProgramTime(args, noSimd, repeats);
}

double TimeOurs(BenchPicture& picture, const std::string& folder, int quality, int huffman, int restartRows,
                int repeats) {
    // The record refers to the picture's own samples, so `picture` must outlive the timed calls.
    // It is made once, outside the lambda, and stays out of the measured time.
    LumImage image = picture.View();
    const double seconds = ostrel::bench::MedianSecondsPerCall(
        [&] { return JpegEncoder(&image, quality, 0, huffman, restartRows, kJpegRestartRows, 0, folder) >= 0; },
        repeats);
    return seconds < 0 ? -1.0 : seconds * 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
    int repeats = 11;
    BenchPicture picture;
    std::string source;
    if (!LoadBenchPicture(argc, argv, "jpeg_bench", picture, source)) return 1;

    const ostrel::bench::ScratchFolder scratch("ostrel_jpeg_bench_");
    const std::filesystem::path& folder = scratch.Path();
    std::string pgm = (folder / "input.pgm").string(), out = (folder / "cjpeg.jpg").string();
    std::string tinyPgm = (folder / "tiny.pgm").string();
    BenchPicture tiny = SyntheticPicture(8, 8);
    // cjpeg needs its input as a file, while our encoder takes the samples from memory, so both
    // PGMs must be on disk before the first TimeCjpeg call.
    if (!WritePgm(pgm, picture) || !WritePgm(tinyPgm, tiny)) {
        std::fprintf(stderr, "jpeg_bench: cannot write into %s\n", folder.c_str());
        return 1;
    }

    // An 8x8 picture is a single JPEG block, so nearly all of this time is process start and file
    // handling. It is measured once, with SIMD allowed, and the same figure is subtracted in both
    // adjusted columns of each row.
    double startup = TimeCjpeg(tinyPgm, out, 75, false, 0, false, repeats);
    std::printf("picture: %s (%d x %d), median of %d runs\n", source.c_str(), picture.cols, picture.rows, repeats);
    std::printf("cjpeg start-up (8x8 picture): %.2f ms\n\n", startup);
    PrintRatioHeader(26, "settings", "cjpeg");

    struct Setting {
        const char* name;
        int quality;
        int huffman;
        int restartRows;
    };
    const Setting settings[] = {
        {"Q75 standard tables", 75, kJpegHuffmanStandard, 0},
        {"Q75 optimal tables", 75, kJpegHuffmanOptimal, 0},
        {"Q50 standard, restart/row", 50, kJpegHuffmanStandard, 1},
        {"Q90 standard tables", 90, kJpegHuffmanStandard, 0},
    };
    int status = 0;
    for (const Setting& s : settings) {
        // Both encoders must do the same work: optimal tables on our side go with -optimize for
        // cjpeg, and the other settings leave cjpeg on its default tables.
        bool optimize = s.huffman == kJpegHuffmanOptimal;
        double ours = TimeOurs(picture, folder.string(), s.quality, s.huffman, s.restartRows, repeats);
        double simd = TimeCjpeg(pgm, out, s.quality, optimize, s.restartRows, false, repeats);
        double plain = TimeCjpeg(pgm, out, s.quality, optimize, s.restartRows, true, repeats);
        // A failure costs only its own row: the remaining settings still run, and the exit status
        // of 1 reports it at the end. Negative times must not reach PrintRatioRow, where they
        // would give meaningless ratios.
        if (ours < 0 || simd < 0 || plain < 0) {
            std::printf("%-26s failed\n", s.name);
            status = 1;
            continue;
        }
        PrintRatioRow(26, s.name, ours, simd, plain, startup);
    }
    std::printf("\nratio = our encode time / cjpeg's (above 1: we are slower); * = without cjpeg's start-up\n");
    return status;
}
