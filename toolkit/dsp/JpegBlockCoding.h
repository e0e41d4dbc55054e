#pragma once
// What every level's JPEG encoder kernels share: the zig-zag order and the
// Huffman coder's symbol loop. The levels differ only in how they find the
// non-zero coefficients and their categories; the loop over them is this
// one, so the bits are the same by construction.
#include <array>
#include <cstdint>
#include <cstring>

#include "toolkit/dsp/CodecKernels.h"

namespace ostrel::dsp::jpegcoding {

// kNaturalOrder[k]: row-major position of the k-th coefficient in zig-zag
// order, walking the anti-diagonals in alternating directions (T.81 A.6).
constexpr std::array<int, 64> MakeNaturalOrder() {
    std::array<int, 64> order{};
    int k = 0;
    for (int s = 0; s <= 14; s++) {
        for (int i = 0; i <= s; i++) {
            const int row = (s % 2 == 0) ? s - i : i;
            const int col = s - row;
            if (row < 8 && col < 8) order[k++] = row * 8 + col;
        }
    }
    return order;
}
inline constexpr std::array<int, 64> kNaturalOrder = MakeNaturalOrder();

// The bit writer in locals: bytes stored through `next` may alias anything,
// so a writer left in memory would be reloaded after every byte.
struct BitSink {
    uint64_t buffer;
    int bits;
    uint8_t* next;
    uint32_t missing;

    explicit BitSink(const JpegBitWriter& w) : buffer(w.buffer), bits(w.bits), next(w.next), missing(w.missing) {}
    void StoreTo(JpegBitWriter& w) const {
        w.buffer = buffer;
        w.bits = bits;
        w.next = next;
        w.missing = missing;
    }

    // n <= 32 new bits (above them `value` is 0); a full word goes out.
    // Whether a word is full follows the data, so the common case has no
    // branch on it: the next word is always stored and `next` moves only
    // past a full one. Only a word holding 0xFF takes the stuffing branch.
    inline void Put(uint64_t value, int n) {
        buffer = (buffer << n) | value;
        bits += n;
        const int full = bits >> 5;  // bits < 64
        bits &= 31;
        const uint32_t word = static_cast<uint32_t>(buffer >> bits);
        const uint32_t inverted = ~word;
        const bool holdsFF = ((inverted - 0x01010101u) & ~inverted & 0x80808080u) != 0;
        if (full & holdsFF) {
            for (int shift = 24; shift >= 0; shift -= 8) {
                const uint8_t c = static_cast<uint8_t>(word >> shift);
                *next++ = c;
                if (c == 0xFF) *next++ = 0;
            }
            return;
        }
        const uint32_t big = __builtin_bswap32(word);
        std::memcpy(next, &big, 4);
        next += 4 * full;
    }
};

// The category of a value (capped at 15, which keeps symbols inside their
// tables whatever arrives) and its low bits (value - 1 when negative),
// as one put: the bits above the category are cleared.
struct CodedValue {
    int nbits;
    uint32_t bits;
};
inline CodedValue Code(int32_t value) {
    const uint32_t magnitude = static_cast<uint32_t>(value < 0 ? -value : value);
    int nbits = magnitude ? 32 - __builtin_clz(magnitude) : 0;
    nbits = nbits > 15 ? 15 : nbits;
    const uint32_t bits = static_cast<uint32_t>(value + (value >> 31)) & ((uint32_t{1} << nbits) - 1);
    return {nbits, bits};
}

// A symbol's code followed by its value's bits, in one put. An entry is
// below 2^24 and, with a code, at least 1: entry - 1 has bit 31 set only
// for a symbol without one.
inline void PutSymbol(BitSink& sink, const JpegHuffmanCodes& table, int symbol, CodedValue v) {
    const uint32_t entry = table.entry[symbol];
    sink.missing |= entry - 1;
    const int length = static_cast<int>(entry & 0xFF);
    sink.Put((uint64_t{entry >> 8} << v.nbits) | v.bits, length + v.nbits);
}

// One block: `acMask` has bit k set for every non-zero block[k], k >= 1;
// valueOf(k) gives Code(block[k]) (a level may have them ready).
template <class ValueOf>
inline void CodeBlock(const int16_t* block, uint64_t acMask, int32_t lastDc, const JpegHuffmanCodes& dc,
                      const JpegHuffmanCodes& ac, JpegBitWriter& writer, ValueOf valueOf) {
    BitSink sink(writer);
    const CodedValue diff = Code(int32_t{block[0]} - lastDc);
    PutSymbol(sink, dc, diff.nbits, diff);
    int last = 0;
    while (acMask) {
        const int k = __builtin_ctzll(acMask);
        acMask &= acMask - 1;
        int run = k - last - 1;
        for (; run > 15; run -= 16) PutSymbol(sink, ac, 0xF0, CodedValue{0, 0});
        const CodedValue v = valueOf(k);
        PutSymbol(sink, ac, (run << 4) + v.nbits, v);
        last = k;
    }
    if (last != 63) PutSymbol(sink, ac, 0x00, CodedValue{0, 0});
    sink.StoreTo(writer);
}

}  // namespace ostrel::dsp::jpegcoding
