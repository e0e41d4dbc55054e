// Decode speed against libjpeg-turbo's djpeg on the same files (written by
// our encoder), with its SIMD code and without (JSIMD_FORCENONE=1). Our
// decoder runs in-process, reads the file and stores floats; djpeg's time
// includes starting the process and writing a PGM, so its time on a tiny
// file is printed too and taken off in the adjusted ratio.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/jpeg/bench_picture.h"
#include "modules/still/jpeg/jpeg_decoder.h"
#include "modules/still/jpeg/jpeg_encoder.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Wall time of one run of a program, or a negative value when it failed.
double RunProgram(const std::vector<std::string>& args, bool noSimd) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; e++)
        if (std::string(*e).rfind("JSIMD_FORCENONE=", 0) != 0) envStrings.emplace_back(*e);
    if (noSimd) envStrings.emplace_back("JSIMD_FORCENONE=1");
    std::vector<char*> envp;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);

    auto start = Clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    auto end = Clock::now();
    return (WIFEXITED(status) && WEXITSTATUS(status) == 0) ? Milliseconds(end - start) : -1;
}

double TimeDjpeg(const std::string& jpeg, const std::string& out, bool noSimd, int repeats) {
    const std::vector<std::string> args = {"djpeg", "-dct", "int", "-grayscale", "-pnm", "-outfile", out, jpeg};
    std::vector<double> times;
    for (int i = 0; i < repeats; i++) {
        double t = RunProgram(args, noSimd);
        if (t < 0) return -1;
        times.push_back(t);
    }
    return Median(times);
}

double TimeOurs(const std::string& folder, int rows, int cols, int smoothing, int repeats) {
    std::vector<float> samples(static_cast<size_t>(rows) * cols);
    LumImage out;
    out.representation = FLOAT;
    out.plane[0] = samples.data();
    out.nrow = rows;
    out.ncol = cols;
    std::vector<double> times;
    for (int i = 0; i < repeats; i++) {
        auto start = Clock::now();
        JpegDecoder(&out, smoothing, 0.0f, folder);
        times.push_back(Milliseconds(Clock::now() - start));
    }
    return Median(times);
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = 11;
    BenchPicture picture;
    std::string source = "synthetic 2048x2048";
    if (argc > 1) {
        std::string error;
        if (!ReadPicture(argv[1], picture, error)) {
            std::fprintf(stderr, "jpeg_decode_bench: %s\n", error.c_str());
            return 1;
        }
        source = argv[1];
    } else {
        picture = SyntheticPicture(2048, 2048);
    }

    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ostrel-jpeg-decode-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string coded = (folder / kJpegBitstreamFileName).string(), out = (folder / "djpeg.pgm").string();
    const std::string tinyFolder = (folder / "tiny").string();
    std::filesystem::create_directories(tinyFolder);
    BenchPicture tiny = SyntheticPicture(8, 8);
    LumImage tinyImage = tiny.View();
    if (JpegEncoder(&tinyImage, 75, 0, kJpegHuffmanStandard, 0, kJpegRestartBlocks, 0, tinyFolder) < 0) return 1;
    double startup = TimeDjpeg(tinyFolder + "/" + kJpegBitstreamFileName, out, false, repeats);

    std::printf("picture: %s (%d x %d), median of %d runs\n", source.c_str(), picture.cols, picture.rows, repeats);
    std::printf("djpeg start-up (8x8 file): %.2f ms\n\n", startup);
    std::printf("%-28s %9s %9s %9s %8s %8s %10s %10s\n", "file", "ours ms", "djpeg", "no-SIMD", "ratio", "ratio*",
                "ratio(ns)", "ratio(ns)*");

    struct Setting {
        const char* name;
        int quality;
        int huffman;
        int restartRows;
        int smoothing;
    };
    const Setting settings[] = {
        {"Q75 standard tables", 75, kJpegHuffmanStandard, 0, 0},
        {"Q75 optimal tables", 75, kJpegHuffmanOptimal, 0, 0},
        {"Q50 standard, restart/row", 50, kJpegHuffmanStandard, 1, 0},
        {"Q90 standard tables", 90, kJpegHuffmanStandard, 0, 0},
        {"Q75 fixed-length codes", 75, kJpegHuffmanFixedLength, 0, 0},
        {"Q75 standard, smoothing", 75, kJpegHuffmanStandard, 0, 1},
    };
    LumImage image = picture.View();
    int status = 0;
    for (const Setting& s : settings) {
        if (JpegEncoder(&image, s.quality, 0, s.huffman, s.restartRows, kJpegRestartRows, 0, folder.string()) < 0) {
            std::printf("%-28s encoding failed\n", s.name);
            status = 1;
            continue;
        }
        double ours = TimeOurs(folder.string(), picture.rows, picture.cols, s.smoothing, repeats);
        double simd = TimeDjpeg(coded, out, false, repeats);
        double plain = TimeDjpeg(coded, out, true, repeats);
        if (simd < 0 || plain < 0) {
            std::printf("%-28s djpeg failed\n", s.name);
            status = 1;
            continue;
        }
        // ratio = our time / djpeg's; * = djpeg's start-up taken off.
        std::printf("%-28s %9.2f %9.2f %9.2f %8.2f %8.2f %10.2f %10.2f\n", s.name, ours, simd, plain, ours / simd,
                    ours / std::max(simd - startup, 0.01), ours / plain, ours / std::max(plain - startup, 0.01));
    }
    std::printf("\nratio = our decode time / djpeg's (above 1: we are slower); * = without djpeg's start-up;\n"
                "the smoothing row times our decode with block smoothing against djpeg's usual decode\n");
    std::filesystem::remove_all(folder);
    return status;
}
