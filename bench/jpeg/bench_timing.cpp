#include "bench/jpeg/bench_timing.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

extern char** environ;

namespace {

// Runs a program once; false when it could not start or failed.
bool RunProgram(const std::vector<std::string>& args, bool noSimd) {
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

    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

double MedianProgramTime(const std::vector<std::string>& args, bool noSimd, int repeats) {
    const double seconds = ostrel::bench::MedianSecondsPerCall([&] { return RunProgram(args, noSimd); }, repeats);
    return seconds < 0 ? -1.0 : seconds * 1000.0;
}

bool LoadBenchPicture(int argc, char** argv, const char* program, BenchPicture& picture, std::string& source) {
    if (argc <= 1) {
        picture = SyntheticPicture(2048, 2048);
        source = "synthetic 2048x2048";
        return true;
    }
    std::string error;
    if (!ReadPicture(argv[1], picture, error)) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        return false;
    }
    source = argv[1];
    return true;
}

std::filesystem::path MakeBenchFolder(const std::string& prefix) {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / (prefix + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    return folder;
}

void PrintRatioHeader(int nameWidth, const char* firstColumn, const char* tool) {
    std::printf("%-*s %9s %9s %9s %8s %8s %10s %10s\n", nameWidth, firstColumn, "ours ms", tool, "no-SIMD", "ratio",
                "ratio*", "ratio(ns)", "ratio(ns)*");
}

void PrintRatioRow(int nameWidth, const char* name, double ours, double simd, double plain, double startup) {
    std::printf("%-*s %9.2f %9.2f %9.2f %8.2f %8.2f %10.2f %10.2f\n", nameWidth, name, ours, simd, plain, ours / simd,
                ours / std::max(simd - startup, 0.01), ours / plain, ours / std::max(plain - startup, 0.01));
}
