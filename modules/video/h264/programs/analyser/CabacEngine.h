#pragma once
// The arithmetic decoding engine of CABAC: decisions with an adaptive
// context, bypass and terminating bins.
//
// The 9-bit offset of the standard's description is kept with the bits that
// follow it in the stream: value_ holds offset << bits_ plus the next bits_
// bits, so a renormalisation only lowers bits_, and bytes come in six at a
// time. Past the end of the data the engine reads zeros and its Position()
// keeps counting, which the caller compares with the end.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace h264an {

// A context: pStateIdx << 1 | valMPS.
using CabacContext = uint8_t;

// rangeTabLPS by pStateIdx and (range >> 6) & 3, and transIdxLPS.
inline constexpr uint8_t kCabacRangeLps[64][4] = {
        {128, 176, 208, 240},
        {128, 167, 197, 227},
        {128, 158, 187, 216},
        {123, 150, 178, 205},
        {116, 142, 169, 195},
        {111, 135, 160, 185},
        {105, 128, 152, 175},
        {100, 122, 144, 166},
        { 95, 116, 137, 158},
        { 90, 110, 130, 150},
        { 85, 104, 123, 142},
        { 81,  99, 117, 135},
        { 77,  94, 111, 128},
        { 73,  89, 105, 122},
        { 69,  85, 100, 116},
        { 66,  80,  95, 110},
        { 62,  76,  90, 104},
        { 59,  72,  86,  99},
        { 56,  69,  81,  94},
        { 53,  65,  77,  89},
        { 51,  62,  73,  85},
        { 48,  59,  69,  80},
        { 46,  56,  66,  76},
        { 43,  53,  63,  72},
        { 41,  50,  59,  69},
        { 39,  48,  56,  65},
        { 37,  45,  54,  62},
        { 35,  43,  51,  59},
        { 33,  41,  48,  56},
        { 32,  39,  46,  53},
        { 30,  37,  43,  50},
        { 29,  35,  41,  48},
        { 27,  33,  39,  45},
        { 26,  31,  37,  43},
        { 24,  30,  35,  41},
        { 23,  28,  33,  39},
        { 22,  27,  32,  37},
        { 21,  26,  30,  35},
        { 20,  24,  29,  33},
        { 19,  23,  27,  31},
        { 18,  22,  26,  30},
        { 17,  21,  25,  28},
        { 16,  20,  23,  27},
        { 15,  19,  22,  25},
        { 14,  18,  21,  24},
        { 14,  17,  20,  23},
        { 13,  16,  19,  22},
        { 12,  15,  18,  21},
        { 12,  14,  17,  20},
        { 11,  14,  16,  19},
        { 11,  13,  15,  18},
        { 10,  12,  15,  17},
        { 10,  12,  14,  16},
        {  9,  11,  13,  15},
        {  9,  11,  12,  14},
        {  8,  10,  12,  14},
        {  8,   9,  11,  13},
        {  7,   9,  11,  12},
        {  7,   9,  10,  12},
        {  7,   8,  10,  11},
        {  6,   8,   9,  11},
        {  6,   7,   9,  10},
        {  6,   7,   8,   9},
        {  2,   2,   2,   2},
};
inline constexpr uint8_t kCabacNextStateLps[64] = {
    0,  0,  1,  2,  2,  4,  4,  5,  6,  7,  8,  9,  9,  11, 11, 12, 13, 13, 15, 15, 16, 16,
    18, 18, 19, 19, 21, 21, 22, 22, 23, 24, 24, 25, 26, 26, 27, 27, 28, 29, 29, 30, 30, 30,
    31, 32, 32, 33, 33, 33, 34, 34, 35, 35, 35, 36, 36, 36, 37, 37, 37, 38, 38, 63};

// The engine's lookups by context (pStateIdx << 1 | valMPS), built once at
// compile time.
struct CabacTables {
    uint8_t lps[128][4];   // the LPS range by context and (range >> 6) & 3
    uint8_t nextMps[128];  // the context after a most probable bin
    uint8_t nextLps[128];  // and after a least probable one
    uint8_t shift[256];    // renormalisation shifts of a range below 256
};
constexpr CabacTables MakeCabacTables() {
    CabacTables t{};
    for (int s = 0; s < 128; ++s) {
        const int state = s >> 1, mps = s & 1;
        for (int q = 0; q < 4; ++q) t.lps[s][q] = kCabacRangeLps[state][q];
        t.nextMps[s] = uint8_t((state < 62 ? state + 1 : state) << 1 | mps);
        // At state 0 a least probable bin swaps the meaning of the bins.
        t.nextLps[s] = uint8_t(kCabacNextStateLps[state] << 1 | (state == 0 ? 1 - mps : mps));
    }
    for (int r = 1; r < 256; ++r) {
        int n = 0;
        while ((r << n) < 256) ++n;
        t.shift[r] = uint8_t(n);
    }
    return t;
}
inline constexpr CabacTables kCabacTables = MakeCabacTables();

// The initial contexts of a slice: 460 of them (all a progressive 4:2:0
// slice uses), from the table of m, n for I slices (initTable 0) or
// cabac_init_idc 0..2 (initTable 1..3) at SliceQP.
constexpr int kCabacContexts = 460;
void InitCabacContexts(CabacContext* contexts, int initTable, int sliceQp);
// The table itself: m and n per context, for its own checks.
const int8_t (*CabacInitTable(int initTable))[2];

class CabacEngine {
public:
    // Starts decoding at byte `start` of data[0, size); bytes past size read
    // as zeros. Returns false when the first nine bits are 510 or 511,
    // which no stream holds.
    bool Start(const uint8_t* data, size_t size, size_t start) {
        data_ = data, size_ = size, next_ = start;
        range_ = 510;
        value_ = 0, bits_ = -9;
        Refill();
        return (value_ >> bits_) < 510;
    }
    // Bits taken from the stream into the offset so far, from the data's start.
    size_t Position() const { return next_ * 8 - size_t(bits_); }

    int Decision(CabacContext& context) {
        const CabacTables& t = kCabacTables;
        const unsigned s = context;
        const uint32_t lps = t.lps[s][(range_ >> 6) & 3];
        range_ -= lps;
        const uint64_t scaled = uint64_t(range_) << bits_;
        int bin;
        if (value_ < scaled) {
            bin = int(s & 1);
            context = t.nextMps[s];
            if (range_ < 256) range_ <<= 1, --bits_;
        } else {
            value_ -= scaled;
            bin = int(s & 1) ^ 1;
            context = t.nextLps[s];
            const int n = t.shift[lps];
            range_ = lps << n;
            bits_ -= n;
        }
        if (bits_ < 8) Refill();
        return bin;
    }
    int Bypass() {
        --bits_;
        const uint64_t scaled = uint64_t(range_) << bits_;
        int bin = 0;
        if (value_ >= scaled) value_ -= scaled, bin = 1;
        if (bits_ < 8) Refill();
        return bin;
    }
    int Terminate() {
        range_ -= 2;
        const uint64_t scaled = uint64_t(range_) << bits_;
        if (value_ >= scaled) return 1;  // no renormalisation: decoding of this run ends
        if (range_ < 256) range_ <<= 1, --bits_;
        if (bits_ < 8) Refill();
        return 0;
    }

private:
    // Tops value_ up to at least 48 bits after the offset: six bytes with
    // one load while eight remain, else byte by byte (out of line, by
    // value, so that an engine kept in a caller's local stays in registers).
    void Refill() {
        if (next_ + 8 <= size_) {
            uint64_t w;
            std::memcpy(&w, data_ + next_, 8);
            w = __builtin_bswap64(w);
            value_ = (value_ << 48) | (w >> 16);
            next_ += 6, bits_ += 48;
            return;
        }
        const Tail t = RefillNearTheEnd(data_, size_, next_, value_, bits_);
        next_ = t.next, value_ = t.value, bits_ = t.bits;
    }
    struct Tail {
        size_t next;
        uint64_t value;
        int bits;
    };
    [[gnu::noinline]] static Tail RefillNearTheEnd(const uint8_t* data, size_t size, size_t next, uint64_t value,
                                                   int bits) {
        for (; bits < 48; ++next, bits += 8) value = (value << 8) | (next < size ? data[next] : 0);
        return {next, value, bits};
    }

    const uint8_t* data_ = nullptr;
    size_t size_ = 0, next_ = 0;
    uint64_t value_ = 0;
    int bits_ = 0;
    uint32_t range_ = 510;
};

}  // namespace h264an
