#pragma once
// What lencod84 and ldecod84 share: their configuration files ("Key = value"
// lines, '#' starts a comment line; a value is taken as written, see
// Config), their output on stdout, text lines
// and records in the codec record format, and the files they read and
// write. Everything goes to stdout, so a record is never split by a
// message; a closed pipe ends the program quietly with status 1, any other
// failed write of stdout with a message on stderr and status 1.
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/StandardOutput.h"

namespace codecprog {

// A value runs from the first character after '=' and the blanks that
// follow it to the end of its line (a carriage return before the line feed
// is the line end), so a file name is taken as written, blanks at its end
// included; a value in double quotes is what the quotes hold (a name that
// starts with a blank or a quote is written so).
class Config {
public:
    // False, with a reason, when the file cannot be read (ReadTextInput).
    bool Load(const std::string& path, std::string* error);
    bool Has(const std::string& key) const { return values_.count(key) != 0; }
    // The value as written, or fallback when the key is absent.
    std::string Text(const std::string& key, const std::string& fallback = "") const;
    // The value as a whole number from lo to hi (blanks around it allowed);
    // otherwise false with the reason, which names the key (absent, not a
    // number, out of range).
    bool Int(const std::string& key, long long lo, long long hi, long long* value, std::string* error) const;

private:
    std::map<std::string, std::string> values_;
};

// Writes to stdout; a failed write ends the program at once (see above),
// after removing the temporaries of unfinished outputs: a closed pipe too
// is a failed run, never a stop (only the stop signal keeps an output).
void Line(const std::string& text);
void Linef(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Record(const char* name, const void* data, uint32_t count, uint32_t size);
inline void IntRecord(const char* name, const std::vector<int32_t>& v) {
    Record(name, v.data(), static_cast<uint32_t>(v.size()), 4);
}
inline void ByteRecord(const char* name, const std::vector<uint8_t>& v) {
    Record(name, v.data(), static_cast<uint32_t>(v.size()), 1);
}
void Flush();

// Records sent together with one system call: a frame's worth. The data
// are not copied, so each record's data must stay alive and unchanged
// until Send(). The bytes are those Record() writes.
class RecordBatch {
public:
    void Add(const char* name, const void* data, uint32_t count, uint32_t size);
    void Int(const char* name, const std::vector<int32_t>& v) { Add(name, v.data(), uint32_t(v.size()), 4); }
    void Bytes(const char* name, const std::vector<uint8_t>& v) { Add(name, v.data(), uint32_t(v.size()), 1); }
    // Flushes the text lines before them, then writes the records; empty after.
    void Send();

private:
    struct Piece {
        const void* data;  // null: `size` bytes of framing_ from `offset`
        size_t offset, size;
    };
    std::string framing_;  // names, counts and markers
    std::vector<Piece> pieces_;
    void Framing(const std::string& text);
};
// Called once at start with the program's name (for messages on stderr):
// a closed pipe is an error of write, not a signal, and SIGINT and SIGTERM
// remove the temporaries of unfinished outputs (platform/ReplacingFile.h).
void StartProgram(const char* name);
// A line on stderr, after what stdout holds so far: for what must be seen
// even when stdout goes to a file.
void Warn(const std::string& text);
// A line on stderr once the run's outputs are in place and stdout has all
// its lines: the run has succeeded, and a failed write changes nothing now.
void SayAfterOutputs(const std::string& text);

// Which file a path or an open file is, so that no output lands on an input
// however it is named.
using FileId = ostrel::platform::FileIdentity;
bool IdOf(const std::string& path, FileId* id);  // false when there is no such file
bool IdOf(std::FILE* file, FileId* id);

// An input opened for reading: null, with the reason, for a missing or
// unreadable file or a folder; with `regularOnly` also for anything but a
// regular file (inputs read by their place in the file).
std::FILE* OpenInput(const std::string& path, FileId* id, std::string* error, bool regularOnly = false);

// The whole of a small text input (a configuration, the leaky-bucket
// rates), read once: false, with the reason, when OpenInput refuses it, a
// read fails or it holds more than kMaxTextBytes (a device such as
// /dev/zero never ends). `id` may be null.
constexpr size_t kMaxTextBytes = 1 << 20;
bool ReadTextInput(const std::string& path, FileId* id, std::string* text, std::string* error);
// Its lines: a line feed ends one, a carriage return before it too.
std::vector<std::string> TextLines(const std::string& text);

// A number written in a file another program reads: independent of the
// process's locale. Numbers are read with platform's ReadNumber; FormatWhole
// writes the value rounded to a whole number, as "%.0f" does in the C locale.
std::string FormatWhole(double value);

// "cannot write PATH: REASON" for an output that could not be written
// (errno `err`; a folder is named as one).
std::string CannotWrite(const std::string& path, int err);

// Whether stdout is a file among `inputs` (the files open, however they are
// named now) or names one of `paths` (the files read by name, the
// configuration closed by now among them; another spelling where a folder
// folds case): refused before anything is written.
bool StdoutIsOneOf(const std::vector<FileId>& inputs, const std::vector<std::string>& paths);

// Peak signal-to-noise ratio in dB of two planes of n bytes (100 for equal planes).
float Psnr(const uint8_t* a, const uint8_t* b, size_t n);

// One 4:2:0 picture of w x h in three tight planes.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> y, u, v;
    void Resize(int w, int h) {
        width = w, height = h;
        y.assign(size_t(w) * h, 0);
        u.assign(size_t(w / 2) * (h / 2), 128);
        v.assign(size_t(w / 2) * (h / 2), 128);
    }
    size_t Bytes() const { return y.size() + u.size() + v.size(); }
};

// Picture `index` (from 0) of a raw 4:2:0 file of w x h, open as `fd`:
// the file is opened once, so moving or removing it by name during the
// run changes nothing. End when the file holds no such whole picture;
// Failed, with errno, when a read fails.
enum class PictureRead { Whole, End, Failed };
PictureRead ReadYuvPicture(int fd, int64_t index, Picture& picture);

}  // namespace codecprog
