/*
 * Runs external programs as child processes, times them, and prints the table that sets those
 * times beside in-process ones. Launches go through RunTool, which settles the SIMD variable for
 * the child; RunProgram reduces a run to milliseconds, negative on failure, and the median and
 * list functions rely on that sign.
 */
#include "bench/jpeg/bench_timing.h"

#include <algorithm>
#include <cstdio>

#include "bench/support/ChildCpu.h"

namespace {

// One run of a program with JSIMD_FORCENONE=1 when `noSimd` and without it
// otherwise, whatever the benchmark's own environment says.
ostrel::bench::ChildRun RunTool(const std::vector<std::string>& args, bool noSimd, bool quiet) {
    return ostrel::bench::RunChild(args, quiet ? "/dev/null" : "",
                                   {noSimd ? "JSIMD_FORCENONE=1" : "JSIMD_FORCENONE"});
}

// Wall time in milliseconds of one run of a program, or a negative value
// when it could not start or failed.
double RunProgram(const std::vector<std::string>& args, bool noSimd, bool quiet = false) {
    const ostrel::bench::ChildRun run = RunTool(args, noSimd, quiet);
    return run.ok ? run.wallSeconds * 1000.0 : -1;
}

}  // namespace

Spread Summary(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    // With an even count this takes the upper of the two middle values: 1, 2, 3, 4 gives index 2,
    // so 3.
    return {values[values.size() / 2], values.front(), values.back()};
}

ChildUsage MeasureChild(const std::vector<std::string>& args, bool noSimd) {
    const ostrel::bench::ChildRun run = RunTool(args, noSimd, true);
    if (!run.ok) return {};
    return {true, run.cpuSeconds * 1000.0, run.peakMiB};
}

double MedianProgramTime(const std::vector<std::string>& args, bool noSimd, int repeats) {
    // RunProgram's milliseconds serve here only as a pass or fail sign; the helper measures around
    // the call, so starting the child is part of the median.
    const double seconds = ostrel::bench::MedianSecondsPerCall([&] { return RunProgram(args, noSimd) >= 0; }, repeats);
    return seconds < 0 ? -1.0 : seconds * 1000.0;
}

std::vector<double> ProgramTimes(const std::vector<std::string>& args, int repeats, bool quiet) {
    std::vector<double> times;
    for (int i = 0; i < repeats; i++) {
        const double t = RunProgram(args, false, quiet);
        // One failed run discards the times already gathered, so a caller never mistakes a shorter
        // list for a full set.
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

void PrintRatioHeader(int nameWidth, const char* firstColumn, const char* tool) {
    std::printf("%-*s %9s %9s %9s %8s %8s %10s %10s\n", nameWidth, firstColumn, "ours ms", tool, "no-SIMD", "ratio",
                "ratio*", "ratio(ns)", "ratio(ns)*");
}

void PrintRatioRow(int nameWidth, const char* name, double ours, double simd, double plain, double startup) {
    // With ours 20, simd 30, plain 60 and startup 5 the ratios are 0.67, 0.80, 0.33 and 0.36. The
    // 0.01 ms floor keeps the divisor positive when a run took no longer than the start-up.
    std::printf("%-*s %9.2f %9.2f %9.2f %8.2f %8.2f %10.2f %10.2f\n", nameWidth, name, ours, simd, plain, ours / simd,
                ours / std::max(simd - startup, 0.01), ours / plain, ours / std::max(plain - startup, 0.01));
}
