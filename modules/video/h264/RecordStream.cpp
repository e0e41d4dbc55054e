/*
 * Takes text lines and binary records off a descriptor. Line and payload reads both go through
 * ReadSome, which hides interrupted calls and waiting, so its callers see only bytes, an end or an
 * error. DEBuf::Read combines them: marker and name lines, an eight-byte header, the payload, then
 * two closing lines that must match. Nothing is buffered between calls, so the descriptor stands
 * just after the last byte taken.
 */
#include "modules/video/h264/RecordStream.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "modules/video/h264/H264Error.h"

namespace ostrel::h264 {
namespace {
// Payloads grow as their bytes arrive, so a count that claims more than the
// stream holds never allocates the whole claim.
constexpr uint32_t kPayloadChunk = 1u << 20;

ssize_t ReadSome(int fd, void* buffer, size_t n, const IdleCall& idle) {
    for (;;) {
        const ssize_t r = ::read(fd, buffer, n);
        if (r >= 0) return r;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return r;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, idle ? kIdlePollMs : -1);
        if (ready < 0 && errno != EINTR) return -1;
        // When idle returns without throwing, the loop tries the read again, as it does after a
        // signal interrupts poll.
        if (ready == 0 && idle) idle();
    }
}

// The bytes 10 27 00 00 (hex) give 0x10 + 0x27 * 256 = 10000. Each byte is widened before its
// shift, so a top byte above 0x7F does not run into the sign bit of an int.
uint32_t LittleEndian32(const uint8_t* b) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
}  // namespace

LineRead ReadLine(int fd, std::string& line, const IdleCall& idle) {
    line.clear();
    for (;;) {
        char c;
        if (ReadSome(fd, &c, 1, idle) != 1) return LineRead::End;
        if (c == '\n') return LineRead::Line;
        if (c == '\r') continue;
        // Tested before the append, so a line of exactly 65536 bytes still passes when its line
        // feed comes next.
        if (line.size() >= kMaxLineLength) return LineRead::TooLong;
        line += c;
    }
}

bool ReadExact(int fd, void* buffer, uint32_t n, uint32_t* got, const IdleCall& idle) {
    uint32_t done = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (done < n) {
        const ssize_t r = ReadSome(fd, out + done, n - done, idle);
        if (r <= 0) break;
        done += static_cast<uint32_t>(r);
    }
    if (got) *got = done;
    return done == n;
}

void DEBuf::Clear() {
    m_count = 0;
    m_size = 0;
    m_name.clear();
    m_block.reset();
}

bool DEBuf::Read(int fd, bool markerRead, const IdleCall& idle) {
    Clear();
    std::string line;
    if (!markerRead && (ReadLine(fd, line, idle) != LineRead::Line || line != "DEBuf")) return false;
    std::string name;
    if (ReadLine(fd, name, idle) != LineRead::Line) return false;
    uint8_t header[8];
    if (!ReadExact(fd, header, sizeof header, nullptr, idle)) return false;
    const uint32_t count = LittleEndian32(header);
    const uint32_t size = LittleEndian32(header + 4);
    if (size != 1 && size != 4) return false;
    // The product is taken in 64 bits: a count of 0x40000000 with size 4 makes 4294967296, which
    // would wrap to 0 in 32 bits and slip under the limit.
    const uint64_t bytes = uint64_t(count) * size;
    if (bytes > kMaxRecordPayload) return false;

    auto block = std::make_shared<std::vector<uint8_t>>();
    while (block->size() < bytes) {
        const uint32_t part = static_cast<uint32_t>(std::min<uint64_t>(kPayloadChunk, bytes - block->size()));
        const size_t at = block->size();
        block->resize(at + part);
        if (!ReadExact(fd, block->data() + at, part, nullptr, idle)) return false;
    }
    if (ReadLine(fd, line, idle) != LineRead::Line || line != "~" + name) return false;
    if (ReadLine(fd, line, idle) != LineRead::Line || line != "~DEBuf") return false;

    // The members are set only after both closing lines have matched, so an early return leaves
    // the empty state that Clear made.
    m_name = std::move(name);
    m_count = count;
    m_size = size;
    m_block = std::move(block);
    return true;
}

const uint8_t* DEBuf::Payload() const { return m_block && !m_block->empty() ? m_block->data() : nullptr; }

const int32_t* DEBuf::GetIntBuffer() const {
    if (m_size != 4) throw H264Error("Buffer type doesn't fit in GetIntBuffer");
    return reinterpret_cast<const int32_t*>(Payload());
}

// The same text as GetByteBuffer's: the callers show it as it stands.
const float* DEBuf::GetFloatBuffer() const {
    if (m_size != 4) throw H264Error("Buffer type doesn't fit in GetByteBuffer");
    return reinterpret_cast<const float*>(Payload());
}

const uint8_t* DEBuf::GetByteBuffer() const {
    if (m_size != 1) throw H264Error("Buffer type doesn't fit in GetByteBuffer");
    return Payload();
}

int32_t DEBuf::GetIntItem(int index) const {
    // A record without payload bytes has count 0, so this check also keeps the null payload
    // pointer from being indexed.
    if (index < 0 || static_cast<uint32_t>(index) >= m_count) throw H264Error("Buffer size doesn't fit in GetIntItem");
    return GetIntBuffer()[index];
}

}  // namespace ostrel::h264
