/*
 * Builds record streams as strings: a marker line, a name line, count and element size, payload
 * and closing lines. The integer and byte builders derive count and size from their data, while
 * RawRecord takes them as given, so a test can announce more than it delivers.
 */
#pragma once
// Record streams written by hand for the codec-process tests.
#include <cstdint>
#include <string>
#include <vector>

namespace h264test {

// Lowest byte first: 3 gives 03 00 00 00.
inline std::string U32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = char((v >> (8 * i)) & 0xFF);
    return s;
}

// A record with an explicit count and size and any payload bytes.
inline std::string RawRecord(const std::string& name, uint32_t count, uint32_t size, const std::string& payload,
                             const std::string& closing = "") {
    // An empty closing selects "~" and the name.
    return "DEBuf\n" + name + "\n" + U32(count) + U32(size) + payload + (closing.empty() ? "~" + name : closing) +
           "\n~DEBuf\n";
}

inline std::string IntRecord(const std::string& name, const std::vector<int32_t>& values) {
    std::string payload;
    for (int32_t v : values) payload += U32(uint32_t(v));
    return RawRecord(name, uint32_t(values.size()), 4, payload);
}

inline std::string ByteRecord(const std::string& name, const std::string& bytes) {
    return RawRecord(name, uint32_t(bytes.size()), 1, bytes);
}

inline std::string SeqHdr(int w = 16, int h = 16) { return IntRecord("SEQ_HDR", {w, h}); }
inline std::string FrmHdr(int display, int type = 2) { return IntRecord("FRM_HDR", {display, type, display, 28, 1, 0, 800, 1}); }

}  // namespace h264test
