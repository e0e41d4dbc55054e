#pragma once
// Bits of one NAL unit's payload after emulation-prevention removal (RBSP).
// Every read is checked against the end of the RBSP data (the position of
// the stop bit): a read past it, an exp-Golomb code longer than 32 bits or
// a value out of its range throws AnalysisError.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace h264an {

struct AnalysisError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The RBSP of a NAL unit (header byte included) with 0x000003 escapes removed.
std::vector<uint8_t> Unescape(const uint8_t* data, size_t size);

class BitReader {
public:
    // Reads data up to (not including) the last set bit, the RBSP stop bit;
    // data without a set bit has no payload.
    BitReader(const uint8_t* data, size_t size);

    size_t Position() const { return pos_; }
    size_t End() const { return end_; }
    bool MoreData() const { return pos_ < end_; }
    bool ByteAligned() const { return pos_ % 8 == 0; }

    // The next n (0..32) bits, zero beyond the end, without moving. Inline,
    // with one 8-byte load while the bits lie well inside the data.
    uint32_t Peek(int n) const {
        const size_t byte = pos_ >> 3;
        if (n > 0 && pos_ + size_t(n) <= end_ && byte + 8 <= bytes_) {
            uint64_t w = 0;
            for (int k = 0; k < 8; ++k) w = (w << 8) | data_[byte + size_t(k)];
            return uint32_t((w << (pos_ & 7)) >> (64 - n));
        }
        return PeekSlow(n);
    }
    void Skip(int n);
    uint32_t U(int n);
    bool Flag() { return U(1) != 0; }
    uint32_t Ue(uint32_t max);
    int32_t Se(int32_t min, int32_t max);

private:
    uint32_t PeekSlow(int n) const;
    uint32_t ExpGolomb();  // the code number, checked as U() and Skip() check

    const uint8_t* data_;
    size_t end_ = 0, pos_ = 0, bytes_ = 0;  // bytes_: those holding bits before end_
};

}  // namespace h264an
