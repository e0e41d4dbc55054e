// Huffman entropy decoding (T.81 F.2.2), dequantization into natural order,
// and restart-marker processing.
#include <cstring>

#include "modules/still/jpeg/jpeg_run_context.h"
#include "modules/still/jpeg/jpeg_decompress.h"
#include "modules/still/jpeg/jpeg_tables.h"

namespace ostrel::jpeg {

namespace {

// The accumulator is refilled whenever it holds fewer bits than the longest
// code and its value bits together (16 + 16), so every decode step below
// reads from the accumulator alone.
constexpr int kDecodeBits = 32;
// Largest magnitude category the accumulator can deliver in one read.
constexpr int kMaxCategory = 16;

// The look-up table indexes this many bits: the code found there and, where
// they fit too, its value bits.
constexpr int kHuffmanFastBits = 12;
constexpr size_t kFastTableBytes = sizeof(uint32_t) << kHuffmanFastBits;

// A fast-table entry: the code's length (0: longer than kHuffmanFastBits),
// its symbol, and, when the value bits lie within the look-up too, the bits
// to consume in all and the value itself.
constexpr uint32_t kCodeLengthMask = 0x1F;
constexpr int kTotalShift = 5;
constexpr int kSymbolShift = 10;
constexpr int kValueShift = 20;  // a signed value of at most 12 bits
static_assert(kHuffmanFastBits <= 12, "values of up to kHuffmanFastBits - 1 bits must fit the entry");

inline uint32_t fast_entry(int code_length, int symbol, int total, int value) {
    return static_cast<uint32_t>(code_length) | static_cast<uint32_t>(total) << kTotalShift |
           static_cast<uint32_t>(symbol) << kSymbolShift | static_cast<uint32_t>(value) << kValueShift;
}
inline int entry_code_length(uint32_t e) { return static_cast<int>(e & kCodeLengthMask); }
inline int entry_total(uint32_t e) { return static_cast<int>((e >> kTotalShift) & 0x1F); }
inline int entry_symbol(uint32_t e) { return static_cast<int>((e >> kSymbolShift) & 0xFF); }
inline int entry_value(uint32_t e) { return static_cast<int32_t>(e) >> kValueShift; }

// T.81 F.2.2.1: a value below 2^(s-1) stands for a negative one.
inline int extend(int value, int s) { return value < (1 << (s - 1)) ? value - (1 << s) + 1 : value; }

// The category a symbol announces: the whole symbol for DC, its low half for AC.
inline int category(int symbol, bool dc) { return dc ? symbol : symbol & 15; }

// T.81 C.2 and F.2.2.3; false when the counts over-subscribe a code length,
// which would also overrun the look-up table.
bool derive_decoder_table(huffman_table* table, bool dc, uint32_t* fast) {
    auto& d = table->dec;
    uint8_t sizes[257];
    uint16_t codes[256];
    int count = 0;
    for (int l = 1; l <= 16; l++)
        for (int i = 0; i < table->bits[l]; i++) {
            if (count >= 256) return false;
            sizes[count++] = static_cast<uint8_t>(l);
        }
    sizes[count] = 0;

    uint32_t code = 0;
    int size = sizes[0];
    for (int p = 0; sizes[p];) {
        while (sizes[p] == size) codes[p++] = static_cast<uint16_t>(code++);
        if (code > (uint32_t{1} << size)) return false;
        code <<= 1;
        size++;
    }

    int p = 0;
    for (int l = 1; l <= 16; l++) {
        if (table->bits[l]) {
            d.valptr[l] = static_cast<int16_t>(p);
            d.mincode[l] = codes[p];
            p += table->bits[l];
            d.maxcode[l] = codes[p - 1];
        } else {
            d.valptr[l] = 0;
            d.mincode[l] = 0;
            d.maxcode[l] = -1;
        }
    }
    d.maxcode[17] = 0xFFFFF;

    // Every index whose leading bits hold a code of up to kHuffmanFastBits
    // bits; with the value bits too where they follow within the index (a
    // category above 16 is left to the decoder, which refuses it).
    std::memset(fast, 0, kFastTableBytes);
    p = 0;
    for (int l = 1; l <= kHuffmanFastBits; l++) {
        for (int i = 0; i < table->bits[l]; i++, p++) {
            const int symbol = table->huffval[p];
            const int s = category(symbol, dc);
            const int spare = kHuffmanFastBits - l;
            const int first = codes[p] << spare;
            for (int ctr = 0; ctr < (1 << spare); ctr++) {
                int total = 0, value = 0;
                if (s == 0) {
                    total = l;
                } else if (s <= spare && s <= kMaxCategory) {
                    total = l + s;
                    value = extend((ctr >> (spare - s)) & ((1 << s) - 1), s);
                }
                fast[first + ctr] = fast_entry(l, symbol, total, value);
            }
        }
    }
    return true;
}

// Whether decoding has used zeros that stand in for missing data: then the
// scan's data ended (a cut file, a marker too early) before its last MCU.
// The padding bits are the accumulator's lowest, so fewer valid bits than
// padding bits means some were taken. Called before padding is added, at a
// restart and at the end of the scan, so the count stays small.
void note_zeros_taken(jpeg_decompress_record* cinfo, bit_reader& bits) {
    if (bits.bits_left < bits.padded_bits) {
        run_of(cinfo).scan_data_short = true;
        bits.padded_bits = bits.bits_left < 0 ? 0 : bits.bits_left;
    }
}

// Fills the accumulator to more than 56 bits, or up to a marker: the marker
// is pushed back, and when fewer than `needed` bits remain zeros are
// supplied from then on. The decoded bits are therefore the scan's data
// followed by zeros, however far ahead the accumulator reads.
void fill_bits(jpeg_decompress_record* cinfo, bit_reader& bits, int needed) {
    while (bits.bits_left <= 56) {
        if (!bits.premature_end && cinfo->bytes_in_buffer >= 8) {
            // Whole bytes at once while none of them is 0xFF.
            uint64_t word;
            std::memcpy(&word, cinfo->next_input_byte, 8);
            word = __builtin_bswap64(word);
            const int n = bits.bits_left > 8 ? (64 - bits.bits_left) >> 3 : 7;  // 1..7 bytes fit
            const uint64_t taken = word >> (64 - 8 * n);
            const uint64_t inverted = ~taken;
            const uint64_t lows = 0x0101010101010101ULL >> (64 - 8 * n);
            const uint64_t highs = 0x8080808080808080ULL >> (64 - 8 * n);
            if (((inverted - lows) & ~inverted & highs) == 0) {  // no 0xFF among them
                bits.buffer = (bits.buffer << (8 * n)) | taken;
                bits.bits_left += 8 * n;
                cinfo->next_input_byte += n;
                cinfo->bytes_in_buffer -= n;
                continue;
            }
        }
        int c;
        if (bits.premature_end) {
            if (bits.bits_left >= needed) return;
            note_zeros_taken(cinfo, bits);
            c = 0;
            bits.padded_bits += 8;
        } else {
            c = read_byte(cinfo);
            if (c == 0xFF) {
                int c2 = read_byte(cinfo);
                if (c2 != 0) {
                    unread_byte(cinfo, c2);
                    unread_byte(cinfo, 0xFF);
                    if (bits.bits_left >= needed) return;
                    bits.premature_end = true;
                    c = 0;
                    bits.padded_bits = 8;
                }
            }
        }
        bits.buffer = (bits.buffer << 8) | static_cast<uint32_t>(c);
        bits.bits_left += 8;
    }
}

inline void ensure_bits(jpeg_decompress_record* cinfo, bit_reader& bits) {
    if (bits.bits_left < kDecodeBits) fill_bits(cinfo, bits, kDecodeBits);
}

// The next n (1..32) bits without consuming them; ensure_bits came first.
inline int peek_bits(const bit_reader& bits, int n) {
    return static_cast<int>((bits.buffer >> (bits.bits_left - n)) & ((uint64_t{1} << n) - 1));
}

inline int take_bits(bit_reader& bits, int n) {
    const int v = peek_bits(bits, n);
    bits.bits_left -= n;
    return v;
}

// A code longer than the fast table's index. A bit pattern that is no code
// within 16 bits costs 17 bits and reads as symbol 0.
int decode_long_code(bit_reader& bits, const huffman_table* table) {
    const auto& d = table->dec;
    int length = kHuffmanFastBits + 1;
    int32_t code = peek_bits(bits, length);
    while (length <= 16 && code > d.maxcode[length]) {
        length++;
        code = peek_bits(bits, length);
    }
    if (length > 16) {
        bits.bits_left -= 17;
        report_failed_check("Corrupt JPEG data: bad Huffman code");
        return 0;
    }
    bits.bits_left -= length;
    int index = d.valptr[length] + code - d.mincode[length];
    return index >= 0 && index < 256 ? table->huffval[index] : 0;
}

// One symbol and its value bits: the value is set (extended) when the
// category is 1..16; a DC category above 16 comes back unread.
inline int decode_symbol_and_value(bit_reader& bits, const huffman_table* table, const uint32_t* fast, bool dc,
                                   int& value) {
    const uint32_t e = fast[peek_bits(bits, kHuffmanFastBits)];
    const int total = entry_total(e);
    if (total) {
        bits.bits_left -= total;
        value = entry_value(e);
        return entry_symbol(e);
    }
    int symbol;
    if (entry_code_length(e)) {
        bits.bits_left -= entry_code_length(e);
        symbol = entry_symbol(e);
    } else {
        symbol = decode_long_code(bits, table);
    }
    const int s = category(symbol, dc);
    if (s && s <= kMaxCategory) value = extend(take_bits(bits, s), s);
    return symbol;
}

void process_restart(jpeg_decompress_record* cinfo) {
    bit_reader& bits = run_of(cinfo).bits;
    note_zeros_taken(cinfo, bits);
    bits.bits_left = 0;
    bits.premature_end = false;
    bits.padded_bits = 0;
    int marker = next_marker(cinfo);
    if (marker == 0xD0 + cinfo->next_restart_num) {
        trace(cinfo->services, 2, "RST%d");
    } else {
        cinfo->methods->resync_after_bad_restart(cinfo, marker);
    }
    for (jcoef& dc : cinfo->last_dc_val) dc = 0;
    cinfo->restarts_to_go = cinfo->restart_interval;
    cinfo->next_restart_num = static_cast<int16_t>((cinfo->next_restart_num + 1) & 7);
}

const quant_table* quant_table_of(const jpeg_decompress_record* cinfo, const jpeg_component* comp) {
    if (comp->quant_tbl_no < 0 || comp->quant_tbl_no >= kNumQuantTables) return nullptr;
    return cinfo->quant_tbl_ptrs[comp->quant_tbl_no];
}

void decode_mcu(jpeg_decompress_record* cinfo, jblock* mcu_data) {
    jpeg_run_context& run = run_of(cinfo);
    bit_reader& bits = run.bits;
    if (cinfo->restart_interval) {
        if (cinfo->restarts_to_go == 0) process_restart(cinfo);
        cinfo->restarts_to_go--;
    }
    for (int blkn = 0; blkn < cinfo->blocks_in_MCU; blkn++) {
        if (decoding_failed(run)) return;
        jcoef* block = mcu_data[blkn];
        const int ci = cinfo->MCU_membership[blkn];
        const jpeg_component* comp = cinfo->cur_comp_info[ci];

        ensure_bits(cinfo, bits);
        int value = 0;
        const int s = decode_symbol_and_value(bits, run.dc_tables[ci], run.dc_fast[ci], true, value);
        if (s > kMaxCategory) {
            fail_decoding(cinfo, "Corrupt JPEG data: DC category too large");
            return;
        }
        cinfo->last_dc_val[ci] = static_cast<jcoef>((s ? value : 0) + cinfo->last_dc_val[ci]);

        const quant_table* qt = quant_table_of(cinfo, comp);
        if (!qt) {
            stop_decoding(cinfo, "no quantization table");
            return;
        }
        const int16_t* q = qt->quantval;
        block[0] = static_cast<jcoef>(cinfo->last_dc_val[ci] * q[0]);

        const huffman_table* ac = run.ac_tables[ci];
        const uint32_t* ac_fast = run.ac_fast[ci];
        for (int k = 1; k < kBlockSize; k++) {
            ensure_bits(cinfo, bits);
            const int symbol = decode_symbol_and_value(bits, ac, ac_fast, false, value);
            const int r = symbol >> 4;
            if (symbol & 15) {
                k += r;
                // Past position 63 (only a corrupt run gets there) the DC step stands in.
                const int step = k < kBlockSize ? q[k] : q[0];
                block[natural_order_extended[k]] = static_cast<jcoef>(value * step);
            } else if (r == 15) {
                k += 15;
            } else {
                break;
            }
        }
    }
}

void begin_entropy_decoding(jpeg_decompress_record* cinfo) {
    jpeg_run_context& run = run_of(cinfo);
    for (int ci = 0; ci < cinfo->comps_in_scan; ci++) {
        const jpeg_component* comp = cinfo->cur_comp_info[ci];
        huffman_table* dc = cinfo->dc_huff_tbl_ptrs[comp->dc_tbl_no];
        huffman_table* ac = cinfo->ac_huff_tbl_ptrs[comp->ac_tbl_no];
        if (!dc || !ac) {
            fail_decoding(cinfo, "Use of undefined Huffman table");
            return;
        }
        auto* dc_fast = static_cast<uint32_t*>(cinfo->services->alloc_small(cinfo->services, kFastTableBytes));
        auto* ac_fast = static_cast<uint32_t*>(cinfo->services->alloc_small(cinfo->services, kFastTableBytes));
        if (!derive_decoder_table(dc, true, dc_fast) || !derive_decoder_table(ac, false, ac_fast)) {
            fail_decoding(cinfo, "Bogus Huffman table definition");
            return;
        }
        run.dc_tables[ci] = dc;
        run.ac_tables[ci] = ac;
        run.dc_fast[ci] = dc_fast;
        run.ac_fast[ci] = ac_fast;
    }
    run.bits = bit_reader{};
    for (jcoef& dc : cinfo->last_dc_val) dc = 0;
    cinfo->restarts_to_go = cinfo->restart_interval;
    cinfo->next_restart_num = 0;
}

void end_entropy_decoding(jpeg_decompress_record* cinfo) { note_zeros_taken(cinfo, run_of(cinfo).bits); }

}  // namespace

// natural_order is constant-initialized, so it is ready before this runs.
const std::array<int, 80> natural_order_extended = [] {
    std::array<int, 80> order{};
    for (int k = 0; k < 64; k++) order[k] = natural_order[k];
    return order;  // 64..79 stay 0
}();

void select_huffman_decoder(jpeg_decompress_record* cinfo) {
    cinfo->methods->begin_entropy_decoding = begin_entropy_decoding;
    cinfo->methods->decode_mcu = decode_mcu;
    cinfo->methods->end_entropy_decoding = end_entropy_decoding;
}

}  // namespace ostrel::jpeg
