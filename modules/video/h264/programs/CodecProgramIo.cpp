#include "CodecProgramIo.h"

#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/ReplacingFile.h"

namespace codecprog {
namespace {
std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

const char* g_program = "codec program";

// A closed pipe means the parent is gone or stopped us: nobody is left to
// read a message, and a stopped run keeps what it coded. Anything else (a
// full disk, an I/O error) is said, and no partial output is left.
[[noreturn]] void StdoutFailed(int err) {
    if (err == EPIPE) ostrel::platform::EndStopped();
    ostrel::platform::RemoveLiveTemporaries();
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n", g_program, std::strerror(err ? err : EIO));
    std::_Exit(1);
}

void Write(const void* data, size_t n) {
    errno = 0;
    if (n && std::fwrite(data, 1, n, stdout) != n) StdoutFailed(errno);
}

std::string Reason(int err) { return std::strerror(err ? err : EIO); }
}  // namespace

bool Config::Load(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open the configuration file " + path;
        return false;
    }
    std::string line;
    for (bool first = true; std::getline(in, line); first = false) {
        if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);  // a UTF-8 byte-order mark
        const std::string t = Trim(line);
        if (t.empty() || t[0] == '#') continue;
        const size_t eq = t.find('=');
        if (eq == std::string::npos) continue;
        std::string value = Trim(t.substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        values_[Trim(t.substr(0, eq))] = value;
    }
    return true;
}

std::string Config::Text(const std::string& key, const std::string& fallback) const {
    const auto it = values_.find(key);
    return it == values_.end() ? fallback : it->second;
}

bool Config::Int(const std::string& key, long long lo, long long hi, long long* value, std::string* error) const {
    const auto it = values_.find(key);
    if (it == values_.end() || it->second.empty()) {
        *error = "the configuration lacks a valid " + key;
        return false;
    }
    const std::string& text = it->second;
    long long v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (end != text.data() + text.size() || (ec != std::errc() && ec != std::errc::result_out_of_range)) {
        *error = "the configuration lacks a valid " + key + " (\"" + text + "\" is not a whole number)";
        return false;
    }
    if (ec == std::errc::result_out_of_range || v < lo || v > hi) {
        *error = key + " = " + text + " is out of range (" + std::to_string(lo) + " to " + std::to_string(hi) + ")";
        return false;
    }
    *value = v;
    return true;
}

void Line(const std::string& text) {
    Write(text.data(), text.size());
    Write("\n", 1);
}

void Linef(const char* format, ...) {
    char buffer[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    Line(buffer);
}

void Record(const char* name, const void* data, uint32_t count, uint32_t size) {
    const std::string n(name);
    Line("DEBuf");
    Line(n);
    const uint8_t header[8] = {uint8_t(count),      uint8_t(count >> 8), uint8_t(count >> 16), uint8_t(count >> 24),
                               uint8_t(size),       uint8_t(size >> 8),  uint8_t(size >> 16),  uint8_t(size >> 24)};
    Write(header, sizeof header);
    Write(data, size_t(count) * size);
    Line("~" + n);
    Line("~DEBuf");
}

void RecordBatch::Framing(const std::string& text) {
    if (!pieces_.empty() && !pieces_.back().data) pieces_.back().size += text.size();
    else pieces_.push_back({nullptr, framing_.size(), text.size()});
    framing_ += text;
}

void RecordBatch::Add(const char* name, const void* data, uint32_t count, uint32_t size) {
    const std::string n(name);
    const char header[8] = {char(count),      char(count >> 8), char(count >> 16), char(count >> 24),
                            char(size),       char(size >> 8),  char(size >> 16),  char(size >> 24)};
    Framing("DEBuf\n" + n + "\n" + std::string(header, sizeof header));
    if (const size_t bytes = size_t(count) * size) pieces_.push_back({data, 0, bytes});
    Framing("~" + n + "\n~DEBuf\n");
}

void RecordBatch::Send() {
    Flush();
    std::vector<iovec> io;
    io.reserve(pieces_.size());
    for (const Piece& p : pieces_)
        io.push_back({const_cast<void*>(p.data ? p.data : static_cast<const void*>(framing_.data() + p.offset)), p.size});
    // One call unless the other end takes less: a pipe may, between signals.
    for (size_t i = 0; i < io.size();) {
        const ssize_t n = writev(STDOUT_FILENO, io.data() + i, int(std::min<size_t>(io.size() - i, IOV_MAX)));
        if (n < 0) {
            if (errno == EINTR) continue;
            StdoutFailed(errno);
        }
        for (size_t left = size_t(n); left > 0;) {
            const size_t step = std::min(left, io[i].iov_len);
            io[i].iov_base = static_cast<char*>(io[i].iov_base) + step;
            io[i].iov_len -= step;
            left -= step;
            if (io[i].iov_len == 0) ++i;
        }
    }
    framing_.clear();
    pieces_.clear();
}

void Flush() {
    errno = 0;
    if (std::fflush(stdout) != 0) StdoutFailed(errno);
}

void StartProgram(const char* name) {
    g_program = name;
    std::signal(SIGPIPE, SIG_IGN);
    ostrel::platform::RemoveTemporariesOnSignals();
}

void Warn(const std::string& text) {
    Flush();
    std::fprintf(stderr, "%s\n", text.c_str());
}

bool IdOf(const std::string& path, FileId* id) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    *id = {st.st_dev, st.st_ino};
    return true;
}

bool IdOf(std::FILE* file, FileId* id) {
    struct stat st {};
    if (::fstat(fileno(file), &st) != 0) return false;
    *id = {st.st_dev, st.st_ino};
    return true;
}

std::FILE* OpenInput(const std::string& path, FileId* id, std::string* error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        *error = "cannot open " + path + ": " + Reason(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
        *error = "cannot read " + path + ": " + (S_ISDIR(st.st_mode) ? std::string("it is a folder") : Reason(errno));
        std::fclose(f);
        return nullptr;
    }
    *id = {st.st_dev, st.st_ino};
    return f;
}

std::string CannotWrite(const std::string& path, int err) {
    return "cannot write " + path + ": " + (err == EISDIR ? std::string("it is a folder") : Reason(err));
}

bool StdoutIsOneOf(const std::vector<FileId>& inputs) {
    FileId id;
    return IdOf(stdout, &id) && std::find(inputs.begin(), inputs.end(), id) != inputs.end();
}

float Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
    uint64_t sse = 0;
    for (size_t i = 0; i < n; ++i) {
        const int d = int(a[i]) - int(b[i]);
        sse += uint64_t(d * d);
    }
    if (sse == 0 || n == 0) return 100.0f;
    const double mse = double(sse) / double(n);
    return static_cast<float>(10.0 * std::log10(255.0 * 255.0 / mse));
}

bool ReadYuvPicture(const std::string& path, int64_t index, Picture& p) {
    if (index < 0 || p.Bytes() == 0 || uint64_t(index) > uint64_t(INT64_MAX) / p.Bytes()) return false;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    const off_t offset = off_t(index) * off_t(p.Bytes());
    bool ok = fseeko(f, offset, SEEK_SET) == 0 && std::fread(p.y.data(), 1, p.y.size(), f) == p.y.size() &&
              std::fread(p.u.data(), 1, p.u.size(), f) == p.u.size() &&
              std::fread(p.v.data(), 1, p.v.size(), f) == p.v.size();
    std::fclose(f);
    return ok;
}

}  // namespace codecprog
