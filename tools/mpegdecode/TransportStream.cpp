#include "tools/mpegdecode/TransportStream.h"

namespace ostrel::mpegdecode {

namespace {

constexpr uint8_t kSyncByte = 0x47;

// Sync bytes in step from `start`, at most kTransportPacketsChecked.
size_t SyncsInStep(const uint8_t* head, size_t size, size_t start) {
    size_t found = 0;
    for (size_t at = start; at < size && head[at] == kSyncByte && found < kTransportPacketsChecked;
         at += kTransportPacketSize)
        ++found;
    return found;
}

// Zero bytes, then 01: the end of a start code's prefix 00 00 01.
bool OpensWithStartCode(const uint8_t* head, size_t size) {
    size_t zeros = 0;
    while (zeros < size && head[zeros] == 0) ++zeros;
    return zeros >= 2 && zeros < size && head[zeros] == 1;
}

}  // namespace

bool IsTransportStream(const uint8_t* head, size_t size) {
    // Sync bytes in step may stand in a stream's data by chance (user data,
    // padding); one that opens as MPEG video or system streams do is read.
    if (OpensWithStartCode(head, size)) return false;
    if (size <= kTransportPacketSize * (kTransportPacketsChecked - 1)) {
        // Too short for five packets: every packet start it holds, from the first byte.
        const size_t starts = (size + kTransportPacketSize - 1) / kTransportPacketSize;
        return starts >= 2 && SyncsInStep(head, size, 0) == starts;
    }
    for (size_t start = 0; start < kTransportPacketSize; ++start)
        if (SyncsInStep(head, size, start) == kTransportPacketsChecked) return true;
    return false;
}

}  // namespace ostrel::mpegdecode
