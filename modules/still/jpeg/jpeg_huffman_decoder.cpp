// Huffman entropy decoding (T.81 F.2.2), dequantization into natural order,
// and restart-marker processing.
#include <cstring>

#include "modules/still/jpeg/jpeg_run_context.h"
#include "modules/still/jpeg/jpeg_decompress.h"
#include "modules/still/jpeg/jpeg_tables.h"

namespace ostrel::jpeg {

namespace {

constexpr int kLookaheadBits = 8;
// The accumulator is filled to at least this many bits when the data allows.
constexpr int kMinFillBits = 25;
// Largest magnitude category the accumulator can deliver in one read.
constexpr int kMaxCategory = 16;



// T.81 C.2 and F.2.2.3; false when the counts over-subscribe a code length,
// which would also overrun the look-ahead tables.
bool derive_decoder_table(huffman_table* table) {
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

    std::memset(d.look_nbits, 0, sizeof d.look_nbits);
    std::memset(d.look_sym, 0, sizeof d.look_sym);
    p = 0;
    for (int l = 1; l <= kLookaheadBits; l++) {
        for (int i = 0; i < table->bits[l]; i++, p++) {
            int first = codes[p] << (kLookaheadBits - l);
            for (int ctr = 0; ctr < (1 << (kLookaheadBits - l)); ctr++) {
                d.look_nbits[first + ctr] = l;
                d.look_sym[first + ctr] = table->huffval[p];
            }
        }
    }
    return true;
}

// Fills the accumulator to kMinFillBits, or up to a marker: the marker is
// pushed back, and when fewer than `needed` bits remain zeros are supplied.
void fill_bits(jpeg_decompress_record* cinfo, bit_reader& bits, int needed) {
    while (bits.bits_left < kMinFillBits) {
        int c;
        if (bits.premature_end) {
            if (bits.bits_left >= needed) return;
            c = 0;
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
                }
            }
        }
        bits.buffer = (bits.buffer << 8) | static_cast<uint32_t>(c);
        bits.bits_left += 8;
    }
}

inline int get_bits(jpeg_decompress_record* cinfo, bit_reader& bits, int n) {
    if (n == 0) return 0;
    if (bits.bits_left < n) fill_bits(cinfo, bits, n);
    bits.bits_left -= n;
    return static_cast<int>((bits.buffer >> bits.bits_left) & ((uint32_t{1} << n) - 1));
}

// T.81 F.2.2.1: a value below 2^(s-1) stands for a negative one.
inline int extend(int value, int s) { return value < (1 << (s - 1)) ? value - (1 << s) + 1 : value; }

int decode_slowly(jpeg_decompress_record* cinfo, bit_reader& bits, const huffman_table* table, int32_t code,
                  int length) {
    const auto& d = table->dec;
    while (length <= 16 && code > d.maxcode[length]) {
        code = (code << 1) | get_bits(cinfo, bits, 1);
        length++;
    }
    if (length > 16) {
        report_failed_check("Corrupt JPEG data: bad Huffman code");
        return 0;
    }
    int index = d.valptr[length] + code - d.mincode[length];
    return index >= 0 && index < 256 ? table->huffval[index] : 0;
}

inline int decode_symbol(jpeg_decompress_record* cinfo, bit_reader& bits, const huffman_table* table) {
    if (bits.bits_left < kLookaheadBits) fill_bits(cinfo, bits, 0);
    if (bits.bits_left < kLookaheadBits) return decode_slowly(cinfo, bits, table, get_bits(cinfo, bits, 1), 1);
    int look = static_cast<int>((bits.buffer >> (bits.bits_left - kLookaheadBits)) & 0xFF);
    int nbits = table->dec.look_nbits[look];
    if (nbits) {
        bits.bits_left -= nbits;
        return table->dec.look_sym[look];
    }
    bits.bits_left -= kLookaheadBits;
    return decode_slowly(cinfo, bits, table, look, kLookaheadBits);
}

void process_restart(jpeg_decompress_record* cinfo) {
    current_run().bits.bits_left = 0;
    current_run().bits.premature_end = false;
    int marker = next_marker(cinfo);
    if (marker == 0xD0 + cinfo->next_restart_num) {
        trace(2, "RST%d");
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
    jpeg_run_context& run = current_run();
    bit_reader& bits = run.bits;
    if (cinfo->restart_interval) {
        if (cinfo->restarts_to_go == 0) process_restart(cinfo);
        cinfo->restarts_to_go--;
    }
    for (int blkn = 0; blkn < cinfo->blocks_in_MCU; blkn++) {
        if (decoding_failed()) return;
        jcoef* block = mcu_data[blkn];
        const int ci = cinfo->MCU_membership[blkn];
        const jpeg_component* comp = cinfo->cur_comp_info[ci];

        int s = decode_symbol(cinfo, bits, run.dc_tables[ci]);
        if (s > kMaxCategory) {
            fail_decoding("Corrupt JPEG data: DC category too large");
            return;
        }
        if (s) s = extend(get_bits(cinfo, bits, s), s);
        cinfo->last_dc_val[ci] = static_cast<jcoef>(s + cinfo->last_dc_val[ci]);

        const quant_table* qt = quant_table_of(cinfo, comp);
        if (!qt) {
            stop_decoding("no quantization table");
            return;
        }
        const int16_t* q = qt->quantval;
        block[0] = static_cast<jcoef>(cinfo->last_dc_val[ci] * q[0]);

        const huffman_table* ac = run.ac_tables[ci];
        for (int k = 1; k < kBlockSize; k++) {
            int symbol = decode_symbol(cinfo, bits, ac);
            int r = symbol >> 4;
            s = symbol & 15;
            if (s) {
                k += r;
                int value = extend(get_bits(cinfo, bits, s), s);
                // Past position 63 (only a corrupt run gets there) the DC step stands in.
                int step = k < kBlockSize ? q[k] : q[0];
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
    for (int ci = 0; ci < cinfo->comps_in_scan; ci++) {
        const jpeg_component* comp = cinfo->cur_comp_info[ci];
        huffman_table* dc = cinfo->dc_huff_tbl_ptrs[comp->dc_tbl_no];
        huffman_table* ac = cinfo->ac_huff_tbl_ptrs[comp->ac_tbl_no];
        if (!dc || !ac) {
            fail_decoding("Use of undefined Huffman table");
            return;
        }
        if (!derive_decoder_table(dc) || !derive_decoder_table(ac)) {
            fail_decoding("Bogus Huffman table definition");
            return;
        }
        current_run().dc_tables[ci] = dc;
        current_run().ac_tables[ci] = ac;
    }
    current_run().bits = bit_reader{};
    for (jcoef& dc : cinfo->last_dc_val) dc = 0;
    cinfo->restarts_to_go = cinfo->restart_interval;
    cinfo->next_restart_num = 0;
}

void end_entropy_decoding(jpeg_decompress_record*) {}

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
