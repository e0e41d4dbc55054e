#pragma once
// The bit packer of the fractal bitstream. Each byte is filled from its most
// significant bit down, while every field is written least significant bit
// first. The packer collects bytes in memory, so the encoder can put the
// whole file in place in one step and the module can keep a digest of it.
#include <cstddef>
#include <cstdint>
#include <vector>

struct FractalBitWriter {
    std::vector<uint8_t> bytes;  // the bytes written so far
    unsigned current = 0;        // the byte under construction
    int counter = 1;             // 1 + bits already in `current`
};

// n >= 1: writes the n low bits of value, least significant first.
// n == -1: flushes a partial byte (zero padding on the right).
// n == -2: returns the number of bytes written. Other n do nothing.
// Returns 0 except for n == -2.
int write_code_bits(int n, uint32_t value, FractalBitWriter* out);

struct FractalBitReader {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t byteIndex = 0;   // the byte the next bit comes from
    int bitIndex = 0;       // bits of that byte already consumed (0..7)
    bool overrun = false;   // a bit was asked for beyond the last byte
};

// Starts reading a buffer (what the format calls priming with n == -2).
void StartFractalBitReader(FractalBitReader* in, const uint8_t* data, size_t size);

// n >= 1 (at most 32): reads n bits and assembles them least significant
// first. n == -1: the next bit, not consumed. Bits beyond the end read as 0
// and set `overrun`. n == 0 reads nothing and gives 0.
uint32_t read_code_bits(int n, FractalBitReader* in);
