#pragma once
// What the encode and decode benchmarks share beside the common timing
// helper (bench/support): timing of a libjpeg-turbo program (with or without its SIMD code), the
// picture named on the command line, a scratch folder and the ratio table.
#include <filesystem>
#include <string>
#include <vector>

#include "bench/jpeg/bench_picture.h"
#include "bench/support/BenchTiming.h"

// Median wall time of `repeats` runs of a program (JSIMD_FORCENONE=1 when
// `noSimd`), or a negative value when a run failed.
double MedianProgramTime(const std::vector<std::string>& args, bool noSimd, int repeats);

// One run of a program as a child process, its standard output discarded
// (JSIMD_FORCENONE=1 when `noSimd`): its CPU time (user + system) and its
// peak resident memory, from the child's own resource usage.
struct ChildUsage {
    bool ok = false;
    double cpuMs = 0;
    double peakMiB = 0;
};
ChildUsage MeasureChild(const std::vector<std::string>& args, bool noSimd = false);

// Wall times of `repeats` runs of a program (its standard output discarded
// when `quiet`), or nothing when a run failed.
std::vector<double> ProgramTimes(const std::vector<std::string>& args, int repeats, bool quiet);

// Median with the fastest and slowest of a set of runs.
struct Spread {
    double median = 0, low = 0, high = 0;
};
Spread Summary(std::vector<double> values);

// The picture named by argv[1], or a synthetic 2048x2048 one without an
// argument; `source` says which. False after a message naming `program`.
bool LoadBenchPicture(int argc, char** argv, const char* program, BenchPicture& picture, std::string& source);

// The ratio table: our time against the tool's with and without SIMD, each
// also with the tool's start-up time taken off (*).
void PrintRatioHeader(int nameWidth, const char* firstColumn, const char* tool);
void PrintRatioRow(int nameWidth, const char* name, double ours, double simd, double plain, double startup);
