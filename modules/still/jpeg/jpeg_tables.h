#pragma once
// Tables of the coder: zig-zag order, the program's quantization tables,
// the Huffman table definitions (ITU-T T.81 Annex K and the fixed-length
// tables of this program), and the routines that fill a record's table slots
// the same way in the encoder and the decoder.
#include <array>
#include <cstdint>

#include "modules/still/jpeg/jpeg_records.h"

namespace ostrel::jpeg {

// natural_order[k]: row-major position of the k-th coefficient in zig-zag order.
extern const std::array<int, 64> natural_order;

// The program's quantization tables, zig-zag order: 0 Standard Y (Table K.1),
// 1 Standard UV (Table K.2), 2 Flat, 3 High-Emphasis.
inline constexpr int kNumProgramQuantTables = 4;
extern const std::array<std::array<int16_t, 64>, kNumProgramQuantTables> program_quant_tables;

struct huffman_definition {
    uint8_t bits[17];  // [0] unused
    const uint8_t* values;
    int num_values;
};

extern const huffman_definition std_dc_luminance;    // Table K.3
extern const huffman_definition std_dc_chrominance;  // Table K.4
extern const huffman_definition std_ac_luminance;    // Table K.5
extern const huffman_definition std_ac_chrominance;  // Table K.6
// Every code 16 bits long: the i-th symbol gets the code i.
extern const huffman_definition flc_dc_luminance;
extern const huffman_definition flc_ac_luminance;

// Every quantization and Huffman slot empty (the tables themselves belong to
// the memory manager).
void clear_table_slots(jpeg_coding_tables* tables);
// The arithmetic-coding conditioning defaults: L 0, U 1, K 5 for every table.
void set_default_arith_conditioning(jpeg_coding_tables* tables);
// The table in a Huffman slot; an empty slot first gets a zeroed table.
huffman_table* huffman_table_in(jpeg_services* services, huffman_table** slot);
// Fills a slot with counts bits[1..16] and the first `num_values` symbols
// (the rest zero), marked as not yet written.
void define_huffman_table(jpeg_services* services, huffman_table** slot, const uint8_t bits[17],
                          const uint8_t* values, int num_values);

}  // namespace ostrel::jpeg
