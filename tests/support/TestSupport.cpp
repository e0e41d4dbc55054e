/*
 * Helpers for tests that work with files and outside programs. TempDir ties a scratch folder to an
 * object's lifetime, and the read and write functions move whole files through memory. Programs
 * run either through a shell (RunCommand, with Quote guarding each word) or directly from an
 * argument list (RunProgram); both wait for the end and return standard output and standard error
 * mixed in one string with the exit status. The parsers at the end turn text into numbers.
 */
#include "tests/support/TestSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace ostrel::test {

std::string SourceDir() { return OSTREL_SOURCE_DIR; }
std::string BinaryDir() { return OSTREL_BINARY_DIR; }

TempDir::TempDir() {
    // mkdtemp overwrites the X's in place, so it needs this writable string, which afterwards
    // holds the real folder name.
    std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // With an error code a failed removal is dropped; an exception leaving a destructor would end
    // the test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, just as an empty file does.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string ReadText(const std::string& path) {
    const std::vector<uint8_t> b = ReadBytes(path);
    return std::string(b.begin(), b.end());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, so sorting keeps comparisons with expected lists
    // stable.
    std::sort(names.begin(), names.end());
    return names;
}

std::string Quote(const std::string& argument) {
    std::string out = "'";
    for (char c : argument) {
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
        // added and a new one opened: it's becomes 'it'\''s'.
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

CommandResult FfmpegDecodeTo420(const std::string& stream, const std::string& raw) {
    return RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-threads", "1", "-i", stream, "-map", "0:v:0", "-f",
                       "rawvideo", "-pix_fmt", "yuv420p", raw});
}

CommandResult RunCommand(const std::string& command) {
    CommandResult result;
    std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    int status = ::pclose(pipe);
    // A shell that was killed by a signal has no exit code and is reported as -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

CommandResult RunProgram(const std::vector<std::string>& argv, const std::string& folder) {
    CommandResult result;
    if (argv.empty()) return result;
    int fds[2];
    // Close-on-exec keeps the original pipe ends out of the child; the copies dup2 makes at 1 and
    // 2 lack the flag and survive.
    if (::pipe2(fds, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        result.output = argv[0] + ": cannot run it\n";
        return result;
    }
    char buffer[4096];
    // End of file comes only when every write end is closed, hence the parent closed its own
    // first. Reading before waitpid matters too: a child with much output would block on a full
    // pipe and never exit.
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0) result.output.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR) break;
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool ToolAvailable(const std::string& tool) {
    if (tool.find('/') != std::string::npos) return ::access(tool.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        // An empty PATH entry means the current folder: ":/bin" tries "." and then "/bin". An
        // unset PATH also tries "." once.
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        if (::access((folder + "/" + tool).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

bool ToolsRequired() {
    const char* value = std::getenv("OSTREL_REQUIRE_TOOLS");
    return value && *value && std::string(value) != "0";
}

// Stops at the first word that is not a number, so "1 2 x 3" gives 1 and 2.
std::vector<double> ParseNumbers(const std::string& text) {
    std::istringstream in(text);
    std::vector<double> numbers;
    double v;
    while (in >> v) numbers.push_back(v);
    return numbers;
}

double NumberAt(const std::string& text, size_t at) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    // Stays NaN when no number starts here; from_chars leaves the value untouched on failure, and
    // it takes no leading plus sign.
    double value = std::nan("");
    if (at < text.size()) std::from_chars(text.data() + at, text.data() + text.size(), value);
    return value;
}

CommandResult RunPython(const std::string& script, const std::vector<std::string>& args) {
    std::string command = kDebianPython;
    command += " -c ";
    // Quoted, the script reaches Python as the single word after -c, line breaks included; the
    // arguments follow from sys.argv[1] on.
    command += Quote(script);
    for (const auto& a : args) {
        command += ' ';
        command += Quote(a);
    }
    return RunCommand(command);
}

}  // namespace ostrel::test
