/*
 * Prepares a NAL unit's bytes for reading and does the reads that the inline fast path cannot. The
 * constructor fixes the end and the fast limit; from that limit on, the inline reads fall back to
 * PeekSlow, which fetches no byte beyond the payload.
 */
#include "BitReader.h"

#include <algorithm>

namespace h264an {

void ThrowAnalysisError(const char* what) { throw AnalysisError(what); }

std::vector<uint8_t> Unescape(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out(size);
    uint8_t* o = out.data();
    int zeros = 0;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = data[i];
        // Dropping the 3 restarts the count: 00 00 03 01 becomes 00 00 01.
        if (zeros >= 2 && b == 3) {
            zeros = 0;
            continue;
        }
        zeros = b == 0 ? zeros + 1 : 0;
        *o++ = b;
    }
    out.resize(size_t(o - out.data()));
    return out;
}

BitReader::BitReader(const uint8_t* data, size_t size) : data_(data) {
    size_t last = size;
    while (last > 0 && data[last - 1] == 0) --last;
    // No set bit: the end stays 0 and any read of a bit throws.
    if (last == 0) return;
    const uint8_t b = data[last - 1];
    int trailing = 0;
    while (!((b >> trailing) & 1)) ++trailing;
    // With two bytes ending in 80, trailing is 7 and the end is 16 - 7 - 1 = 8.
    end_ = last * 8 - size_t(trailing) - 1;
    const size_t bytes = (end_ + 7) >> 3;  // those holding bits before end_
    if (end_ >= 32 && bytes >= 8) fastLimit_ = std::min(end_ - 31, (bytes - 8) * 8 + 8);
}

uint32_t BitReader::PeekSlow(int n) const {
    if (n == 0) return 0;
    const size_t byte = pos_ >> 3, bytes = (end_ + 7) >> 3;
    uint64_t window = 0;
    // Five bytes suffice: up to 7 bits already read plus 32 wanted make 39.
    for (size_t k = 0; k < 5; ++k) window = (window << 8) | (byte + k < bytes ? data_[byte + k] : 0);
    uint32_t v = uint32_t((window >> (40 - int(pos_ & 7) - n)) & ((uint64_t(1) << n) - 1));
    // Bits at or past the stop bit read as zero.
    if (pos_ + size_t(n) > end_) {
        const size_t past = pos_ + size_t(n) - end_;
        v = past >= size_t(n) ? 0 : uint32_t(v & ~((uint64_t(1) << past) - 1));
    }
    return v;
}

int BitReader::LeadingZerosSlow(const char* tooLong) {
    // Bit by bit, for the same errors as the reads.
    int zeros = 0;
    // U throws at the end of the data, so the loop cannot run on.
    while (U(1) == 0)
        if (++zeros > 31) ThrowAnalysisError(tooLong);
    return zeros;
}

}  // namespace h264an
