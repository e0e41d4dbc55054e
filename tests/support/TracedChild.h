#pragma once
// A test that runs a part of itself again under strace with a system call
// on one file failing, for code that reads in-process: the test starts its
// own program, filtered to itself, with OSTREL_TRACED_CHILD set to a word
// of the test's choosing; that run (InTracedChild) does the part and prints
// what the first run checks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/TestSupport.h"

namespace ostrel::test {

// strace is there and may trace (a container can forbid it).
inline bool StraceMayTrace() {
    return ToolAvailable("strace") && RunProgram({"strace", "-o", "/dev/null", "true"}).status == 0;
}

// The word this run was started with, or null in the first run.
inline const char* InTracedChild() { return std::getenv("OSTREL_TRACED_CHILD"); }

struct TracedRun {
    CommandResult result;
    bool injected = false;  // strace failed a call as asked
};

// Runs the current test again with `word`, `calls` (e.g. "read") that touch
// `path` (its descriptors included) failing as `inject` says (e.g.
// "error=EIO:when=2"). A sanitizer's leak checker cannot work under a
// tracer and is switched off for the run.
inline TracedRun RunThisTestTraced(const std::string& word, const std::string& path, const std::string& calls,
                                   const std::string& inject) {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions = (asan && *asan ? std::string(asan) + ":" : std::string()) + "detect_leaks=0";
    const TempDir logs;
    const std::string log = logs.File("strace.log");
    TracedRun run;
    run.result = RunProgram({"env", "OSTREL_TRACED_CHILD=" + word, "ASAN_OPTIONS=" + asanOptions, "strace", "-f",
                             "-o", log, "-P", std::filesystem::canonical(path).string(), "-e", "trace=" + calls, "-e",
                             "inject=" + calls + ":" + inject, self, filter});
    run.injected = ReadText(log).find("INJECTED") != std::string::npos;
    return run;
}

}  // namespace ostrel::test
