// Encode speed against libjpeg-turbo's cjpeg on the same picture and
// settings, with its SIMD code and without (JSIMD_FORCENONE=1). Our encoder
// runs in-process and writes its file; cjpeg's time includes starting the
// process and reading the PGM, so its start-up on a tiny picture is printed
// too and taken off in the adjusted ratio.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/jpeg/bench_picture.h"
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

double TimeCjpeg(const std::string& pgm, const std::string& out, int quality, bool optimize, int restartRows,
                 bool noSimd, int repeats) {
    std::vector<std::string> args = {"cjpeg", "-grayscale", "-dct", "int", "-quality", std::to_string(quality)};
    if (optimize) args.push_back("-optimize");
    if (restartRows > 0) args.insert(args.end(), {"-restart", std::to_string(restartRows)});
    args.insert(args.end(), {"-outfile", out, pgm});
    std::vector<double> times;
    for (int i = 0; i < repeats; i++) {
        double t = RunProgram(args, noSimd);
        if (t < 0) return -1;
        times.push_back(t);
    }
    return Median(times);
}

double TimeOurs(BenchPicture& picture, const std::string& folder, int quality, int huffman, int restartRows,
                int repeats) {
    LumImage image = picture.View();
    std::vector<double> times;
    for (int i = 0; i < repeats; i++) {
        auto start = Clock::now();
        float bpp = JpegEncoder(&image, quality, 0, huffman, restartRows, kJpegRestartRows, 0, folder);
        auto end = Clock::now();
        if (bpp < 0) return -1;
        times.push_back(Milliseconds(end - start));
    }
    return Median(times);
}

}  // namespace

int main(int argc, char** argv) {
    int repeats = 11;
    BenchPicture picture;
    std::string source = "synthetic 2048x2048";
    if (argc > 1) {
        std::string error;
        if (!ReadPicture(argv[1], picture, error)) {
            std::fprintf(stderr, "jpeg_bench: %s\n", error.c_str());
            return 1;
        }
        source = argv[1];
    } else {
        picture = SyntheticPicture(2048, 2048);
    }

    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("ostrel-jpeg-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::string pgm = (folder / "input.pgm").string(), out = (folder / "cjpeg.jpg").string();
    std::string tinyPgm = (folder / "tiny.pgm").string();
    BenchPicture tiny = SyntheticPicture(8, 8);
    if (!WritePgm(pgm, picture) || !WritePgm(tinyPgm, tiny)) {
        std::fprintf(stderr, "jpeg_bench: cannot write into %s\n", folder.c_str());
        return 1;
    }

    double startup = TimeCjpeg(tinyPgm, out, 75, false, 0, false, repeats);
    std::printf("picture: %s (%d x %d), median of %d runs\n", source.c_str(), picture.cols, picture.rows, repeats);
    std::printf("cjpeg start-up (8x8 picture): %.2f ms\n\n", startup);
    std::printf("%-26s %9s %9s %9s %8s %8s %10s %10s\n", "settings", "ours ms", "cjpeg", "no-SIMD", "ratio",
                "ratio*", "ratio(ns)", "ratio(ns)*");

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
        bool optimize = s.huffman == kJpegHuffmanOptimal;
        double ours = TimeOurs(picture, folder.string(), s.quality, s.huffman, s.restartRows, repeats);
        double simd = TimeCjpeg(pgm, out, s.quality, optimize, s.restartRows, false, repeats);
        double plain = TimeCjpeg(pgm, out, s.quality, optimize, s.restartRows, true, repeats);
        if (ours < 0 || simd < 0 || plain < 0) {
            std::printf("%-26s failed\n", s.name);
            status = 1;
            continue;
        }
        // ratio = our time / cjpeg's; * = cjpeg's start-up taken off.
        std::printf("%-26s %9.2f %9.2f %9.2f %8.2f %8.2f %10.2f %10.2f\n", s.name, ours, simd, plain, ours / simd,
                    ours / std::max(simd - startup, 0.01), ours / plain, ours / std::max(plain - startup, 0.01));
    }
    std::printf("\nratio = our encode time / cjpeg's (above 1: we are slower); * = without cjpeg's start-up\n");
    std::filesystem::remove_all(folder);
    return status;
}
