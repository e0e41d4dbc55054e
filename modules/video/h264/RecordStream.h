#pragma once
// The codec programs' output: text lines and binary records in any mix, read
// from a file descriptor (the child's pipe, or any file in tests and the
// fuzz target). Lines are read one byte per call so that a payload that
// follows a marker line is never swallowed by a line read.
//
// A record: the line "DEBuf", the name line, element count and element size
// (u32 little-endian each), count * size payload bytes, the line "~<name>",
// the line "~DEBuf". The child's bytes are untrusted: element sizes other
// than 1 and 4, payloads above kMaxRecordPayload and lines above
// kMaxLineLength fail the read.
//
// On a non-blocking descriptor (the child's pipe) a read that finds nothing
// waits; every kIdlePollMs of silence it calls `idle`, which may raise to
// give the read up. Without `idle` it waits as long as it takes.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::h264 {

inline constexpr size_t kMaxLineLength = 64 * 1024;
inline constexpr uint64_t kMaxRecordPayload = 256ull * 1024 * 1024;
inline constexpr int kIdlePollMs = 100;

using IdleCall = std::function<void()>;

enum class LineRead {
    Line,     // a whole line (up to its line feed) is in `line`
    End,      // the output ended or a read failed; `line` holds what came before
    TooLong,  // kMaxLineLength bytes without a line feed
};

// One text line without its line feed; carriage returns are dropped.
LineRead ReadLine(int fd, std::string& line, const IdleCall& idle = {});
// Exactly n bytes; true at once for n == 0. False, with *got the bytes read,
// when the output ends or a read fails.
bool ReadExact(int fd, void* buffer, uint32_t n, uint32_t* got, const IdleCall& idle = {});

// One record. Copies share the payload (reference counted).
class DEBuf {
public:
    DEBuf() = default;
    virtual ~DEBuf() = default;
    DEBuf(const DEBuf&) = default;
    DEBuf& operator=(const DEBuf&) = default;

    // Reads one record; markerRead: the "DEBuf" line was already consumed.
    // False leaves the record empty.
    bool Read(int fd, bool markerRead, const IdleCall& idle = {});
    void Clear();

    const std::string& GetName() const { return m_name; }
    uint32_t GetCount() const { return m_count; }
    uint32_t GetSize() const { return m_size; }

    // The payload, or nullptr for a record without payload bytes. Each raises
    // its text (H264Error) when the element size is not 4, 4 and 1.
    const int32_t* GetIntBuffer() const;
    const float* GetFloatBuffer() const;
    const uint8_t* GetByteBuffer() const;
    // Element `index` (0 .. count - 1) of an int32 record; the index is
    // checked first, then the element size.
    int32_t GetIntItem(int index) const;

private:
    const uint8_t* Payload() const;

    uint32_t m_count = 0;
    uint32_t m_size = 0;
    std::string m_name;
    std::shared_ptr<const std::vector<uint8_t>> m_block;
};

}  // namespace ostrel::h264
