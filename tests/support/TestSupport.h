#pragma once
// Small helpers shared by the test suites: a scratch folder, files as bytes,
// and running the standard tools we check our results against.
#include <cstdint>
#include <string>
#include <vector>

namespace ostrel::test {

// Debian's own interpreter, which sees python3-numpy, -pil and -scipy
// (the python3 first on PATH may not).
inline constexpr const char* kDebianPython = "/usr/bin/python3";
inline constexpr const char* kImageMagickConvert = "/usr/bin/convert-im6.q16";

std::string SourceDir();
std::string BinaryDir();

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::vector<uint8_t> ReadBytes(const std::string& path);
// A file's bytes as a string (empty when it cannot be read).
std::string ReadText(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
void WriteText(const std::string& path, const std::string& text);
// The names in a folder, sorted (without "." and "..").
std::vector<std::string> FolderEntries(const std::string& folder);

struct CommandResult {
    int status = -1;     // exit status, or -1 when it did not exit normally
    std::string output;  // standard output and standard error together
};
CommandResult RunCommand(const std::string& command);
// A program run without a shell: argv[0] is looked up on PATH as the shell
// would, and every argument reaches the program as it stands (a path with
// spaces or quotes in it stays one argument). Standard input is /dev/null;
// the program runs in `folder` when one is given.
CommandResult RunProgram(const std::vector<std::string>& argv, const std::string& folder = "");
// ffmpeg's decode of a stream's first video, on one thread, as raw 4:2:0
// frames into `raw` (replaced).
CommandResult FfmpegDecodeTo420(const std::string& stream, const std::string& raw);
// Whether a standard tool is there: a bare name is looked up on PATH (as
// the shell finds it), a path is checked as it stands.
bool ToolAvailable(const std::string& tool);
// Set by ./test.sh (so in CI): OSTREL_REQUIRE_TOOLS=1 makes a missing tool
// a failure; without it a developer's machine may skip the check.
bool ToolsRequired();
// A Python script run by Debian's interpreter; its arguments are quoted.
CommandResult RunPython(const std::string& script, const std::vector<std::string>& args = {});
std::string Quote(const std::string& argument);
// The numbers of a tool's output, in order (separated by white space).
std::vector<double> ParseNumbers(const std::string& text);
// The number that begins at `at` (after white space) in a report or a tool's
// output, read with '.' whatever the locale; NaN when none stands there.
double NumberAt(const std::string& text, size_t at = 0);

}  // namespace ostrel::test

// In a test or a fixture's SetUp: skips (or, with OSTREL_REQUIRE_TOOLS=1,
// fails) the test when `available` is false; `what` names the tool.
#define OSTREL_NEEDS_TOOL(available, what)                                                         \
    do {                                                                                            \
        if (!(available)) {                                                                         \
            if (::ostrel::test::ToolsRequired())                                                    \
                GTEST_FAIL() << (what) << " is missing, and OSTREL_REQUIRE_TOOLS asks for it";      \
            GTEST_SKIP() << (what) << " is missing";                                                \
        }                                                                                           \
    } while (false)
