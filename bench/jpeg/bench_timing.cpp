#include "bench/jpeg/bench_timing.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

extern char** environ;

namespace {

// The environment with JSIMD_FORCENONE=1 when `noSimd`, without it otherwise.
std::vector<std::string> Environment(bool noSimd) {
    std::vector<std::string> env;
    for (char** e = environ; *e; e++)
        if (std::string(*e).rfind("JSIMD_FORCENONE=", 0) != 0) env.emplace_back(*e);
    if (noSimd) env.emplace_back("JSIMD_FORCENONE=1");
    return env;
}

// Starts the program (its standard output to /dev/null when `quiet`) and
// waits for it; false when it could not start or failed.
bool Spawn(const std::vector<std::string>& args, bool noSimd, bool quiet, rusage* usage) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envStrings = Environment(noSimd);
    std::vector<char*> envp;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    if (wait4(pid, &status, 0, usage) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Wall time in milliseconds of one run of a program, or a negative value
// when it could not start or failed.
double RunProgram(const std::vector<std::string>& args, bool noSimd, bool quiet = false) {
    const auto start = ostrel::bench::Clock::now();
    rusage usage{};
    const bool ok = Spawn(args, noSimd, quiet, &usage);
    const double ms = ostrel::bench::Seconds(ostrel::bench::Clock::now() - start) * 1000.0;
    return ok ? ms : -1;
}

}  // namespace

Spread Summary(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front(), values.back()};
}

ChildUsage MeasureChild(const std::vector<std::string>& args, bool noSimd) {
    rusage usage{};
    if (!Spawn(args, noSimd, true, &usage)) return {};
    auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000.0 + t.tv_usec / 1000.0; };
    return {true, ms(usage.ru_utime) + ms(usage.ru_stime), static_cast<double>(usage.ru_maxrss) / 1024.0};
}

double MedianProgramTime(const std::vector<std::string>& args, bool noSimd, int repeats) {
    const double seconds = ostrel::bench::MedianSecondsPerCall([&] { return RunProgram(args, noSimd) >= 0; }, repeats);
    return seconds < 0 ? -1.0 : seconds * 1000.0;
}

std::vector<double> ProgramTimes(const std::vector<std::string>& args, int repeats, bool quiet) {
    std::vector<double> times;
    for (int i = 0; i < repeats; i++) {
        const double t = RunProgram(args, false, quiet);
        if (t < 0) return {};
        times.push_back(t);
    }
    return times;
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
