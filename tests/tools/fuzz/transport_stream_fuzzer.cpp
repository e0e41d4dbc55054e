// libFuzzer target: any bytes as the first bytes of a stream given to the
// headless MPEG decoder. The transport-stream test must read only the bytes
// it is given and agree with its rule written out plainly: never for bytes
// that open with a start code (zero bytes, then 00 00 01); otherwise five
// sync bytes 188 bytes apart from one of the first 188 bytes, or, for fewer
// bytes than five packets need from the first, every packet start they hold
// (two at least).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tools/mpegdecode/TransportStream.h"

namespace {

bool ByTheRule(const uint8_t* data, size_t size) {
    for (size_t at = 0; at < size && data[at] != 0x47; ++at)
        if (data[at] != 0) {
            if (data[at] == 1 && at >= 2) return false;  // a start code
            break;
        }
    if (size <= 188 * 4) {
        size_t starts = 0;
        for (size_t at = 0; at < size; at += 188) {
            if (data[at] != 0x47) return false;
            ++starts;
        }
        return starts >= 2;
    }
    for (size_t start = 0; start < 188; ++start) {
        bool all = true;
        for (size_t i = 0; i < 5 && all; ++i) all = start + 188 * i < size && data[start + 188 * i] == 0x47;
        if (all) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly `size` bytes, so that a read past them is caught.
    const std::vector<uint8_t> head(data, data + size);
    if (ostrel::mpegdecode::IsTransportStream(head.data(), head.size()) != ByTheRule(head.data(), head.size()))
        std::abort();
    return 0;
}
