#pragma once
// Reads of one file that fail, in a program run under strace's fault
// injection (-P FILE: only the calls on that file; inject=read:error=EIO):
// whether strace may trace here, how many reads of the file a whole run
// makes, and the command line of a run whose reads of it fail. A test that
// runs itself so (a child in its own process) prints its messages for the
// parent with PrintMessageLines.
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

// `argv` under strace, the reads of `file` failing with EIO from the
// `from`th on (1: every one), the calls traced (`trace`) or not written
// into `log`. The leak checker of a sanitizer build cannot run under a
// tracer: it is off for the run.
inline std::vector<std::string> UnderStrace(const std::string& file, const std::string& inject,
                                            const std::vector<std::string>& argv,
                                            const std::string& log = "/dev/null") {
    const char* options = std::getenv("ASAN_OPTIONS");
    std::vector<std::string> run = {
        "env", "ASAN_OPTIONS=" + std::string(options && *options ? std::string(options) + ":" : "") + "detect_leaks=0",
        "strace", "-f", "-o", log, "-P", std::filesystem::weakly_canonical(file).string(), "-e", "trace=read"};
    if (!inject.empty()) run.insert(run.end(), {"-e", "inject=read:" + inject});
    run.insert(run.end(), argv.begin(), argv.end());
    return run;
}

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

}  // namespace ostrel::test
