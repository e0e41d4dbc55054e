/*
 * Carries the text lines and binary records of the codec programs to stdout and reads their
 * configuration, text and raw picture inputs. Lines and single records pass through the stdio
 * buffer, while RecordBatch writes to the descriptor directly and so must flush that buffer first.
 * Failed writes of stdout end in StdoutFailed, which does not return, so callers have no error to
 * check. On the input side Config::Load rests on ReadTextInput, and that on OpenInput.
 * StartProgram has to come before the first output, because a closed pipe would otherwise kill the
 * process by signal.
 */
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

#include "platform/FileReading.h"
#include "platform/FileWriting.h"
#include "platform/ReplacingFile.h"
#include "platform/TextFormat.h"

namespace codecprog {
namespace {
// Text of nothing but blanks returns early, since substr would throw for a start of npos.
std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// Holds the caller's pointer, not a copy, so the name given to StartProgram must last for the
// whole run.
const char* g_program = "codec program";

// The run has failed: no partial output is left. A closed pipe means the
// reader is gone (the parent, or a reader that quit early), with nobody
// left to read a message; it is no stop, which only the stop signal is.
// Anything else (a full disk, an I/O error) is said.
[[noreturn]] void StdoutFailed(int err) {
    // This comes first because _Exit runs no destructors or exit handlers that could remove the
    // files.
    ostrel::platform::RemoveLiveTemporaries();
    if (err != EPIPE) ostrel::platform::SayStandardOutputFailed(g_program, err ? err : EIO);
    std::_Exit(1);
}

void Write(const void* data, size_t n) {
    // Cleared so that a failure that sets no errno is reported as EIO and not with the code of
    // some earlier call.
    errno = 0;
    if (n && std::fwrite(data, 1, n, stdout) != n) StdoutFailed(errno);
}

std::string Reason(int err) { return ostrel::platform::WriteErrorReason(err ? err : EIO); }
}  // namespace

// A key given twice keeps its last value, lines without '=' are skipped, and values from an
// earlier Load stay unless overwritten. A failed read changes no values.
bool Config::Load(const std::string& path, std::string* error) {
    std::string text;
    if (!ReadTextInput(path, nullptr, &text, error)) {
        *error = "the configuration file: " + *error;
        return false;
    }
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);  // a UTF-8 byte-order mark
    for (const std::string& line : TextLines(text)) {
        const std::string t = Trim(line);
        if (t.empty() || t[0] == '#') continue;
        // The split uses the untrimmed line, because the trimmed copy has lost the blanks at the
        // end that belong to the value.
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        // The value as written: only the blanks that set it off from '='.
        std::string value = line.substr(eq + 1);
        // For a value of blanks only the search gives npos, which erases everything. From Key = "
        // a" followed by a blank, this leaves the quoted part and the last blank, and the step
        // below then yields a with its leading blank kept.
        value.erase(0, value.find_first_not_of(" \t"));
        // In quotes (blanks may follow them): what they hold.
        if (const size_t last = value.find_last_not_of(" \t");
            last != std::string::npos && last >= 1 && value.front() == '"' && value[last] == '"')
            value = value.substr(1, last - 1);
        values_[Trim(line.substr(0, eq))] = value;
    }
    return true;
}

std::string Config::Text(const std::string& key, const std::string& fallback) const {
    const auto it = values_.find(key);
    return it == values_.end() ? fallback : it->second;
}

// An absent key and an empty or blank value give the same error. The output is set only on
// success, so a caller's earlier value survives a failure.
bool Config::Int(const std::string& key, long long lo, long long hi, long long* value, std::string* error) const {
    const auto it = values_.find(key);
    const std::string text = it == values_.end() ? std::string() : Trim(it->second);
    if (text.empty()) {
        *error = "the configuration lacks a valid " + key;
        return false;
    }
    long long v = 0;
    const ostrel::platform::NumberRead read = ostrel::platform::ReadWholeNumber(text, lo, hi, &v);
    if (read == ostrel::platform::NumberRead::kNotANumber) {
        *error = "the configuration lacks a valid " + key + " (\"" + text + "\" is not a whole number)";
        return false;
    }
    if (read == ostrel::platform::NumberRead::kOutOfRange) {
        *error = key + " = " + text + " is out of range (" + std::to_string(lo) + " to " + std::to_string(hi) + ")";
        return false;
    }
    *value = v;
    return true;
}

bool ReadTextInput(const std::string& path, FileId* id, std::string* text, std::string* error) {
    // OpenInput stores an identity on success without testing the pointer, so a caller that passes
    // null needs this stand-by.
    FileId own;
    std::FILE* in = OpenInput(path, id ? id : &own, error);
    if (!in) return false;
    // One byte more than the limit tells a file that is too large (or
    // endless) without reading all of it.
    text->assign(kMaxTextBytes + 1, '\0');
    size_t got = 0;
    ssize_t n = 0;
    // A read may return less than asked, as from a pipe, so the loop runs until the buffer is
    // full, the input ends (0) or a read fails (negative).
    while (got < text->size() && (n = ostrel::platform::ReadRetrying(fileno(in), text->data() + got, text->size() - got)) > 0)
        got += size_t(n);
    const bool failed = n < 0;
    // Saved before fclose, which may change errno.
    const int err = errno;
    text->resize(got);
    std::fclose(in);
    if (failed) *error = "cannot read " + path + ": " + Reason(err);
    else if (text->size() > kMaxTextBytes)
        *error = "cannot read " + path + ": it is larger than " + std::to_string(kMaxTextBytes) + " bytes";
    // A file of exactly 1048576 bytes passes; one more byte fills the buffer and is refused.
    return !failed && text->size() <= kMaxTextBytes;
}

// A line feed at the very end adds no empty line, but one in the middle does: "a\r\n\nb\n" gives
// "a", "" and "b".
std::vector<std::string> TextLines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        if (!lines.back().empty() && lines.back().back() == '\r') lines.back().pop_back();
        start = end + 1;
    }
    return lines;
}

// Exact halves go to the even neighbour: 2.5 gives "2" and 3.5 gives "4".
std::string FormatWhole(double value) {
    char buffer[400];  // the largest double written out whole has 309 digits
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0);
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}

void Line(const std::string& text) {
    Write(text.data(), text.size());
    Write("\n", 1);
}

// Text beyond 2047 characters is cut to fit the buffer, though the line feed still follows; Line
// has no such limit.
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
    // Count and size go out lowest byte first whatever the machine's order. For 300 items of 4
    // bytes the header is 2C 01 00 00 04 00 00 00, and 1200 data bytes follow.
    const uint8_t header[8] = {uint8_t(count),      uint8_t(count >> 8), uint8_t(count >> 16), uint8_t(count >> 24),
                               uint8_t(size),       uint8_t(size >> 8),  uint8_t(size >> 16),  uint8_t(size >> 24)};
    Write(header, sizeof header);
    Write(data, size_t(count) * size);
    Line("~" + n);
    Line("~DEBuf");
}

// Text that follows text extends the last piece, so the end of one record and the start of the
// next share one: two records with data make five pieces. Pieces keep an offset because framing_
// may move as it grows.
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
    // Empty data gets no piece: a null pointer would pass for framing, and Send relies on each
    // piece holding at least one byte to make progress. The product is taken in size_t so that it
    // does not wrap at 32 bits.
    if (const size_t bytes = size_t(count) * size) pieces_.push_back({data, 0, bytes});
    Framing("~" + n + "\n~DEBuf\n");
}

void RecordBatch::Send() {
    Flush();
    std::vector<iovec> io;
    io.reserve(pieces_.size());
    // Offsets become pointers only here, when framing_ no longer grows.
    for (const Piece& p : pieces_)
        io.push_back({const_cast<void*>(p.data ? p.data : static_cast<const void*>(framing_.data() + p.offset)), p.size});
    // One call unless the other end takes less: a pipe may, between signals.
    for (size_t i = 0; i < io.size();) {
        const ssize_t n = writev(STDOUT_FILENO, io.data() + i, int(std::min<size_t>(io.size() - i, IOV_MAX)));
        if (n < 0) {
            if (errno == EINTR) continue;
            StdoutFailed(errno);
        }
        // Steps over what was taken. With pieces of 20, 1200 and 15 bytes and 500 written, the
        // first is done and the second moves on by 480, so the next call starts with its remaining
        // 720.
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
    // Puts earlier stdout text ahead of the message; if the flush fails, the program ends without
    // printing it.
    Flush();
    std::fprintf(stderr, "%s\n", text.c_str());
}

void SayAfterOutputs(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

bool IdOf(const std::string& path, FileId* id) { return ostrel::platform::IdentityOf(path, id); }

bool IdOf(std::FILE* file, FileId* id) { return ostrel::platform::IdentityOfDescriptor(fileno(file), id); }

std::FILE* OpenInput(const std::string& path, FileId* id, std::string* error, bool regularOnly) {
    const int fd = ostrel::platform::OpenForReading(path);
    std::FILE* f = fd < 0 ? nullptr : ::fdopen(fd, "rb");
    if (!f) {
        // Kept before close can change it. When fdopen fails the descriptor is still ours to
        // close.
        const int err = errno;
        if (fd >= 0) ::close(fd);
        *error = "cannot open " + path + ": " + Reason(err);
        return nullptr;
    }
    struct stat st {};
    // Asks the open descriptor, not the path, so the checks and the identity concern the very file
    // that will be read.
    const bool known = ::fstat(fileno(f), &st) == 0;
    const int err = errno;
    if (!known || S_ISDIR(st.st_mode) || (regularOnly && !S_ISREG(st.st_mode))) {
        *error = "cannot read " + path + ": " +
                 (!known                  ? Reason(err)
                  : S_ISDIR(st.st_mode) ? std::string("it is a folder")
                                        : std::string("it is not a regular file"));
        std::fclose(f);
        return nullptr;
    }
    *id = {st.st_dev, st.st_ino};
    return f;
}

std::string CannotWrite(const std::string& path, int err) {
    return "cannot write " + path + ": " + (err == EISDIR ? std::string("it is a folder") : Reason(err));
}

bool StdoutIsOneOf(const std::vector<FileId>& inputs, const std::vector<std::string>& paths) {
    return ostrel::platform::StandardOutputIsOneOf(inputs) || ostrel::platform::StandardOutputIsOneOf(paths);
}

float Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
    uint64_t sse = 0;
    for (size_t i = 0; i < n; ++i) {
        const int d = int(a[i]) - int(b[i]);
        // The sum is 64 bits wide because one sample can add 65025, which would overflow 32 bits
        // after about 66,000 samples.
        sse += uint64_t(d * d);
    }
    // Also avoids a division by zero below. If each sample differs by 1, the mean is 1 and the
    // result about 48.13 dB.
    if (sse == 0 || n == 0) return 100.0f;
    const double mse = double(sse) / double(n);
    return static_cast<float>(10.0 * std::log10(255.0 * 255.0 / mse));
}

PictureRead ReadYuvPicture(int fd, int64_t index, Picture& p) {
    // The picture must have been sized beforehand, as its planes say how much to read. The
    // division keeps the offset product below from overflowing.
    if (index < 0 || p.Bytes() == 0 || uint64_t(index) > uint64_t(INT64_MAX) / p.Bytes()) return PictureRead::End;
    // At 176 x 144 a picture takes 25344 + 2 * 6336 = 38016 bytes, so picture 2 starts at byte
    // 76032.
    off_t offset = off_t(index) * off_t(p.Bytes());
    for (std::vector<uint8_t>* plane : {&p.y, &p.u, &p.v}) {
        for (size_t done = 0; done < plane->size();) {
            const ssize_t n = ::pread(fd, plane->data() + done, plane->size() - done, offset);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return PictureRead::Failed;
            // The file may end inside a picture, so planes can already be partly overwritten when
            // End is returned.
            if (n == 0) return PictureRead::End;
            done += size_t(n);
            offset += n;
        }
    }
    return PictureRead::Whole;
}

}  // namespace codecprog
