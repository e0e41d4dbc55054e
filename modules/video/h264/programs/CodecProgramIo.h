#pragma once
// What lencod84 and ldecod84 share: their configuration files ("Key = value"
// lines, '#' starts a comment line) and their output on stdout, text lines
// and records in the codec record format. Everything goes to stdout, so a
// record is never split by a message; a closed pipe ends the program
// quietly.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace codecprog {

class Config {
public:
    // False, with a reason, when the file cannot be read.
    bool Load(const std::string& path, std::string* error);
    bool Has(const std::string& key) const { return values_.count(key) != 0; }
    // The value, or fallback when the key is absent.
    std::string Text(const std::string& key, const std::string& fallback = "") const;
    // The value as an integer; false when absent or not a whole number.
    bool Int(const std::string& key, long* value) const;

private:
    std::map<std::string, std::string> values_;
};

// Writes to stdout; a failed write (the parent closed the pipe) exits with
// status 0 at once, without a word.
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
// Called once at start: a closed pipe is an error of write, not a signal.
void IgnoreBrokenPipe();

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

// Picture `index` (from 0) of a raw 4:2:0 file of w x h; false when the
// file holds no such whole picture.
bool ReadYuvPicture(const std::string& path, int index, Picture& picture);

}  // namespace codecprog
