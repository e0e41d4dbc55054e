/*
 * Packs bit fields into bytes and reads them back, each field low bit first, each byte filled from
 * the top. A writer must be flushed with n == -1 before its bytes are counted or used, since
 * `current` is not yet in `bytes`.
 */
#include "modules/still/fractal/FractalBits.h"

int write_code_bits(int n, uint32_t value, FractalBitWriter* out) {
    if (n == -2) return static_cast<int>(out->bytes.size());
    if (n == -1) {
        if (out->counter != 1) {
            // `current` already has one empty low slot, so 8 - counter shifts finish it: value 6
            // in 3 bits gives 0b0110 with counter 4, then 0x60.
            out->current <<= 8 - out->counter;
            out->bytes.push_back(static_cast<uint8_t>(out->current));
            out->current = 0;
            out->counter = 1;
        }
        return 0;
    }
    for (int k = 0; k < n; ++k) {
        if ((value >> k) & 1u) out->current |= 1u;
        if (out->counter == 8) {
            out->bytes.push_back(static_cast<uint8_t>(out->current));
            out->current = 0;
            out->counter = 0;
        }
        ++out->counter;
        out->current = (out->current << 1) & 0xFFu;
    }
    return 0;
}

void StartFractalBitReader(FractalBitReader* in, const uint8_t* data, size_t size) {
    *in = FractalBitReader{};
    in->data = data;
    in->size = size;
}

namespace {

int NextBit(const FractalBitReader& in) {
    if (in.byteIndex >= in.size) return 0;
    return (in.data[in.byteIndex] >> (7 - in.bitIndex)) & 1;
}

}  // namespace

uint32_t read_code_bits(int n, FractalBitReader* in) {
    if (n == -1) return static_cast<uint32_t>(NextBit(*in));
    uint32_t value = 0;
    for (int k = 0; k < n && k < 32; ++k) {
        if (in->byteIndex >= in->size) in->overrun = true;
        value |= static_cast<uint32_t>(NextBit(*in)) << k;
        if (++in->bitIndex == 8) {
            in->bitIndex = 0;
            if (in->byteIndex < in->size) ++in->byteIndex;
        }
    }
    return value;
}
