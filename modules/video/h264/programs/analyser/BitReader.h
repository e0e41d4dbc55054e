#pragma once
// Bits of one NAL unit's payload after emulation-prevention removal (RBSP).
// Every read is checked against the end of the RBSP data (the position of
// the stop bit): a read past it, an exp-Golomb code longer than 32 bits or
// a value out of its range throws AnalysisError. The common reads are
// inline: the analyser reads a few bits at a time, millions of times per
// second of video.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace h264an {

struct AnalysisError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Out of line, so the inline reads stay small.
[[noreturn]] void ThrowAnalysisError(const char* what);

// The RBSP of a NAL unit (header byte included) with 0x000003 escapes removed.
std::vector<uint8_t> Unescape(const uint8_t* data, size_t size);

class BitReader {
public:
    // Reads data up to (not including) the last set bit, the RBSP stop bit;
    // data without a set bit has no payload.
    BitReader(const uint8_t* data, size_t size);

    size_t Position() const { return pos_; }
    size_t End() const { return end_; }
    // For readers that keep their own position in a tight loop
    // (ResidualBlock.cpp): below FastLimit(), Next32At reads the next 32
    // bits, all of them before the end, with one load inside the data.
    const uint8_t* Data() const { return data_; }
    size_t FastLimit() const { return fastLimit_; }
    static uint32_t Next32At(const uint8_t* data, size_t pos) {
        uint64_t w;
        std::memcpy(&w, data + (pos >> 3), 8);
        w = __builtin_bswap64(w);
        return uint32_t((w << (pos & 7)) >> 32);
    }
    // Back to a position such a reader reached (at most End()).
    void MoveTo(size_t pos) {
        if (pos > end_) ThrowAnalysisError("read past the end of the data");
        pos_ = pos;
    }
    bool MoreData() const { return pos_ < end_; }
    bool ByteAligned() const { return pos_ % 8 == 0; }

    // The next n (0..32) bits, zero at and beyond the stop bit, without
    // moving. One 8-byte load while the bits lie well inside the data.
    uint32_t Peek(int n) const {
        if (n > 0 && pos_ < fastLimit_) return PeekFast(n);
        return PeekSlow(n);
    }
    void Skip(int n) {
        if (size_t(n) > end_ - pos_) ThrowAnalysisError("read past the end of the data");
        pos_ += size_t(n);
    }
    uint32_t U(int n) {
        if (n > 0 && pos_ < fastLimit_) {  // then n <= 32 bits lie before the end
            const uint32_t v = PeekFast(n);
            pos_ += size_t(n);
            return v;
        }
        const uint32_t v = PeekSlow(n);
        Skip(n);
        return v;
    }
    bool Flag() { return U(1) != 0; }
    uint32_t Ue(uint32_t max) {
        const uint32_t v = ExpGolomb();
        if (v > max) ThrowAnalysisError("exp-Golomb value out of range");
        return v;
    }
    int32_t Se(int32_t min, int32_t max) {
        const uint64_t k = ExpGolomb();
        const int64_t v = (k & 1) ? int64_t((k + 1) / 2) : -int64_t(k / 2);
        if (v < min || v > max) ThrowAnalysisError("signed exp-Golomb value out of range");
        return int32_t(v);
    }
    // The number of zero bits before the next 1, which is read too: the
    // exp-Golomb prefix and level_prefix. Throws `tooLong` past 31 zeros,
    // and at the end of the data.
    int LeadingZerosAndOne(const char* tooLong = "exp-Golomb code too long") {
        if (pos_ < fastLimit_) {
            if (const uint32_t next = PeekFast(32); next != 0) {
                const int zeros = __builtin_clz(next);
                pos_ += size_t(zeros) + 1;  // at most 32 bits, all before the end
                return zeros;
            }
        }
        return LeadingZerosSlow(tooLong);
    }

private:
    // Only below fastLimit_, n 1..32.
    uint32_t PeekFast(int n) const {
        uint64_t w;
        std::memcpy(&w, data_ + (pos_ >> 3), 8);
        w = __builtin_bswap64(w);
        return uint32_t((w << (pos_ & 7)) >> (64 - n));
    }
    uint32_t PeekSlow(int n) const;
    int LeadingZerosSlow(const char* tooLong);
    // The code number, checked as U() and Skip() check.
    uint32_t ExpGolomb() {
        const int zeros = LeadingZerosAndOne();
        return uint32_t((uint64_t(1) << zeros) - 1 + (zeros ? U(zeros) : 0));
    }

    const uint8_t* data_;
    size_t end_ = 0, pos_ = 0;
    // Below this position the next 32 bits lie before end_ and an 8-byte
    // load stays inside the data (0: nowhere).
    size_t fastLimit_ = 0;
};

}  // namespace h264an
