#pragma once
// System calls that fail on purpose, through strace's fault injection:
// whether strace may trace here, the command line of a run under it (-P
// FILE: only the calls on that file; inject=read:error=EIO:when=N), how
// many reads of a file a whole run makes, and a test that runs a part of
// itself again under strace (InTracedChild, ThisTestAgain,
// RunThisTestTraced) for code that reads in-process; such a run prints its
// messages for the first one with PrintMessageLines.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace ostrel::test {

// strace is there and may trace (a container can forbid ptrace).
inline bool StraceWorks() {
    return ToolAvailable("strace") && RunProgram({"strace", "-o", "/dev/null", "true"}).status == 0;
}

// strace with `arguments` (its options, then the command). The leak checker
// of a sanitizer build cannot work under a tracer: it is off for the run.
inline std::vector<std::string> Strace(const std::vector<std::string>& arguments) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::vector<std::string> run = {
        "env", "ASAN_OPTIONS=" + (asan && *asan ? std::string(asan) + ":" : std::string()) + "detect_leaks=0",
        "strace"};
    run.insert(run.end(), arguments.begin(), arguments.end());
    return run;
}

// `argv` under strace, the reads of `file` traced into `log` and, with
// `inject` (e.g. "error=EIO:when=2+"), failing as it says.
inline std::vector<std::string> UnderStrace(const std::string& file, const std::string& inject,
                                            const std::vector<std::string>& argv,
                                            const std::string& log = "/dev/null") {
    std::vector<std::string> options = {"-f", "-o", log, "-P", std::filesystem::weakly_canonical(file).string(),
                                        "-e", "trace=read"};
    if (!inject.empty()) options.insert(options.end(), {"-e", "inject=read:" + inject});
    options.insert(options.end(), argv.begin(), argv.end());
    return Strace(options);
}

// The reads of `file` failing with EIO from the `from`th on (1: every one).
inline std::vector<std::string> WithReadsFailingFrom(int from, const std::string& file,
                                                     const std::vector<std::string>& argv) {
    return UnderStrace(file, "error=EIO:when=" + std::to_string(from) + "+", argv);
}

// The reads of `file` one whole run of `argv` makes (in `folder`, when
// given); the log goes beside the file.
inline int ReadsOf(const std::string& file, const std::vector<std::string>& argv, const std::string& folder = "") {
    const std::string log = file + ".reads";
    RunProgram(UnderStrace(file, "", argv, log), folder);
    const std::string text = ReadText(log);
    std::filesystem::remove(log);
    int reads = 0;
    for (size_t at = 0; (at = text.find("read(", at)) != std::string::npos; ++at) ++reads;
    return reads;
}

// One "message: TEXT" line on standard output per message, its line ends
// ("\r\n" or "\n") written as "|".
inline void PrintMessageLines(const std::vector<std::string>& texts) {
    for (const std::string& text : texts) {
        std::string line;
        for (size_t at = 0; at < text.size(); ++at) {
            const bool crlf = text.compare(at, 2, "\r\n") == 0;
            line += crlf || text[at] == '\n' ? '|' : text[at];
            at += crlf ? 1 : 0;
        }
        std::printf("message: %s\n", line.c_str());
    }
    std::fflush(stdout);
}

// The word this run of the test was started with by ThisTestAgain, or null
// in the first run.
inline const char* InTracedChild() { return std::getenv("OSTREL_TRACED_CHILD"); }

// The command line that runs the current test again, alone, with `word`.
inline std::vector<std::string> ThisTestAgain(const std::string& word) {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    return {"env", "OSTREL_TRACED_CHILD=" + word, std::filesystem::read_symlink("/proc/self/exe").string(),
            std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name()};
}

struct TracedRun {
    CommandResult result;
    bool injected = false;  // strace failed a call as asked
};

// Runs the current test again with `word`, `calls` (e.g. "read") that touch
// `path` (its descriptors included) failing as `inject` says (e.g.
// "error=EIO:when=2").
inline TracedRun RunThisTestTraced(const std::string& word, const std::string& path, const std::string& calls,
                                   const std::string& inject) {
    const TempDir logs;
    const std::string log = logs.File("strace.log");
    std::vector<std::string> options = {"-f", "-o", log, "-P", std::filesystem::canonical(path).string(),
                                        "-e", "trace=" + calls, "-e", "inject=" + calls + ":" + inject};
    const std::vector<std::string> again = ThisTestAgain(word);
    options.insert(options.end(), again.begin(), again.end());
    TracedRun run;
    run.result = RunProgram(Strace(options));
    run.injected = ReadText(log).find("INJECTED") != std::string::npos;
    return run;
}

}  // namespace ostrel::test
