// Huffman entropy coding (T.81 F.1.2), restart markers, the counting pass
// and optimal table generation (T.81 Annex K.2) of the optimizing mode.
#include <algorithm>
#include <cstring>
#include <limits>

#include "modules/still/jpeg/jpeg_run_context.h"
#include "modules/still/jpeg/jpeg_compress.h"
#include "modules/still/jpeg/jpeg_tables.h"

namespace ostrel::jpeg {

namespace {

constexpr int kOutputBufferSize = 4096;


// Room for one word and its stuffed zeros before the buffer is handed on.
constexpr int kWordRoom = 8;

int magnitude_bits(int32_t value) { return value ? 32 - __builtin_clz(static_cast<uint32_t>(value)) : 0; }

void flush_output(jpeg_compress_record* cinfo, bit_writer& writer) {
    if (writer.bytes_in_buffer > 0) cinfo->methods->emit_coded_data(cinfo, writer.output_buffer, writer.bytes_in_buffer);
    writer.bytes_in_buffer = 0;
}

void emit_byte(jpeg_compress_record* cinfo, bit_writer& writer, int value) {
    writer.output_buffer[writer.bytes_in_buffer++] = static_cast<uint8_t>(value);
    if (writer.bytes_in_buffer >= kOutputBufferSize) flush_output(cinfo, writer);
}

// One byte of coded data, with the zero stuffed after 0xFF.
inline void put_coded_byte(uint8_t*& out, uint32_t c) {
    *out++ = static_cast<uint8_t>(c);
    if (c == 0xFF) *out++ = 0;
}

// Writes the 32 bits above the `keep` newest pending ones.
void emit_word(jpeg_compress_record* cinfo, bit_writer& writer, int keep) {
    if (writer.bytes_in_buffer > kOutputBufferSize - kWordRoom) flush_output(cinfo, writer);
    const uint32_t word = static_cast<uint32_t>(writer.put_buffer >> keep);
    uint8_t* out = writer.output_buffer + writer.bytes_in_buffer;
    const uint32_t inverted = ~word;
    if (((inverted - 0x01010101u) & ~inverted & 0x80808080u) == 0) {
        // No 0xFF byte: nothing to stuff.
        out[0] = static_cast<uint8_t>(word >> 24);
        out[1] = static_cast<uint8_t>(word >> 16);
        out[2] = static_cast<uint8_t>(word >> 8);
        out[3] = static_cast<uint8_t>(word);
        out += 4;
    } else {
        put_coded_byte(out, word >> 24);
        put_coded_byte(out, (word >> 16) & 0xFF);
        put_coded_byte(out, (word >> 8) & 0xFF);
        put_coded_byte(out, word & 0xFF);
    }
    writer.bytes_in_buffer = static_cast<int32_t>(out - writer.output_buffer);
    writer.put_bits = keep;
}

inline void emit_bits(jpeg_compress_record* cinfo, bit_writer& writer, uint32_t code, int size) {
    if (size == 0) report_failed_check("Missing Huffman code table entry");
    writer.put_buffer = (writer.put_buffer << size) | (code & ((uint32_t{1} << size) - 1));
    writer.put_bits += size;
    if (writer.put_bits >= 32) emit_word(cinfo, writer, writer.put_bits - 32);
}

// Pads the last byte with 1-bits; a partial byte beyond it is dropped.
void flush_bits(jpeg_compress_record* cinfo, bit_writer& writer) {
    emit_bits(cinfo, writer, 0x7F, 7);
    while (writer.put_bits >= 8) {
        writer.put_bits -= 8;
        const int c = static_cast<int>((writer.put_buffer >> writer.put_bits) & 0xFF);
        emit_byte(cinfo, writer, c);
        if (c == 0xFF) emit_byte(cinfo, writer, 0);  // stuffed zero
    }
    writer.put_buffer = 0;
    writer.put_bits = 0;
}

void emit_restart(jpeg_compress_record* cinfo, bit_writer& writer) {
    flush_bits(cinfo, writer);
    emit_byte(cinfo, writer, 0xFF);
    emit_byte(cinfo, writer, 0xD0 + cinfo->next_restart_num);
    for (int ci = 0; ci < cinfo->comps_in_scan; ci++) cinfo->last_dc_val[ci] = 0;
    cinfo->restarts_to_go = cinfo->restart_interval;
    cinfo->next_restart_num = static_cast<int16_t>((cinfo->next_restart_num + 1) & 7);
}

// The category of a value and its low bits (value - 1 when negative).
struct coded_value {
    int nbits;
    uint32_t bits;
};
coded_value code_value(int32_t value) {
    int32_t magnitude = value < 0 ? -value : value;
    int32_t bits = value < 0 ? value - 1 : value;
    // Coefficients of 8-bit samples stay far below 15 bits; the cap keeps
    // symbol numbers inside their tables whatever arrives.
    int nbits = std::min(magnitude_bits(magnitude), 15);
    return {nbits, static_cast<uint32_t>(bits)};
}

// Walks one block's symbols: dc(symbol, value) once, ac(symbol, value) per
// coefficient run, ac(0xF0) for each run of 16 zeros, ac(0x00) at an EOB.
// The runs come from a mask of the non-zero coefficients.
template <class DcSink, class AcSink>
void walk_block(const jcoef* block, int32_t last_dc, DcSink dc, AcSink ac) {
    coded_value diff = code_value(int32_t{block[0]} - last_dc);
    dc(diff.nbits, diff);
    uint64_t nonzero = 0;
    for (int k = 1; k < kBlockSize; k++) nonzero |= static_cast<uint64_t>(block[k] != 0) << k;
    int last = 0;
    while (nonzero) {
        const int k = __builtin_ctzll(nonzero);
        nonzero &= nonzero - 1;
        int run = k - last - 1;
        for (; run > 15; run -= 16) ac(0xF0, coded_value{0, 0});
        coded_value v = code_value(block[k]);
        ac((run << 4) + v.nbits, v);
        last = k;
    }
    if (last != kBlockSize - 1) ac(0x00, coded_value{0, 0});
}

void begin_entropy_coding(jpeg_compress_record* cinfo) {
    jpeg_run_context& run = run_of(cinfo);
    for (int ci = 0; ci < cinfo->comps_in_scan; ci++) {
        const jpeg_component* comp = cinfo->cur_comp_info[ci];
        huffman_table* dc = (comp->dc_tbl_no >= 0 && comp->dc_tbl_no < kNumHuffmanTables)
                                ? cinfo->dc_huff_tbl_ptrs[comp->dc_tbl_no] : nullptr;
        huffman_table* ac = (comp->ac_tbl_no >= 0 && comp->ac_tbl_no < kNumHuffmanTables)
                                ? cinfo->ac_huff_tbl_ptrs[comp->ac_tbl_no] : nullptr;
        if (!dc || !ac) end_run_on_failed_check("Use of undefined Huffman table");
        derive_encoder_table(dc);
        derive_encoder_table(ac);
        run.dc_tables[ci] = dc;
        run.ac_tables[ci] = ac;
        cinfo->last_dc_val[ci] = 0;
    }
    run.writer.put_buffer = 0;
    run.writer.put_bits = 0;
    run.writer.output_buffer = static_cast<uint8_t*>(cinfo->services->alloc_small(cinfo->services, kOutputBufferSize));
    run.writer.bytes_in_buffer = 0;
    cinfo->restarts_to_go = cinfo->restart_interval;
    cinfo->next_restart_num = 0;
}

void encode_mcu(jpeg_compress_record* cinfo, jblock* mcu_data) {
    jpeg_run_context& run = run_of(cinfo);
    bit_writer& writer = run.writer;
    if (cinfo->restart_interval) {
        if (cinfo->restarts_to_go == 0) emit_restart(cinfo, writer);
        cinfo->restarts_to_go--;
    }
    for (int blkn = 0; blkn < cinfo->blocks_in_MCU; blkn++) {
        int ci = cinfo->MCU_membership[blkn];
        const huffman_table* dc = run.dc_tables[ci];
        const huffman_table* ac = run.ac_tables[ci];
        const jcoef* block = mcu_data[blkn];
        walk_block(
            block, cinfo->last_dc_val[ci],
            [&](int symbol, coded_value v) {
                emit_bits(cinfo, writer, dc->enc.ehufco[symbol], dc->enc.ehufsi[symbol]);
                if (v.nbits) emit_bits(cinfo, writer, v.bits, v.nbits);
            },
            [&](int symbol, coded_value v) {
                emit_bits(cinfo, writer, ac->enc.ehufco[symbol], ac->enc.ehufsi[symbol]);
                if (v.nbits) emit_bits(cinfo, writer, v.bits, v.nbits);
            });
        cinfo->last_dc_val[ci] = block[0];
    }
}

void end_entropy_coding(jpeg_compress_record* cinfo) {
    bit_writer& writer = run_of(cinfo).writer;
    flush_bits(cinfo, writer);
    flush_output(cinfo, writer);
    cinfo->services->free_small(cinfo->services, writer.output_buffer);
    writer.output_buffer = nullptr;
}

// ---- optimizing: counting pass ------------------------------------------------

int64_t* g_dc_counts[kNumHuffmanTables];
int64_t* g_ac_counts[kNumHuffmanTables];

void count_mcu(jpeg_compress_record* cinfo, jblock* mcu_data) {
    if (cinfo->restart_interval) {
        if (cinfo->restarts_to_go == 0) {
            for (int ci = 0; ci < cinfo->comps_in_scan; ci++) cinfo->last_dc_val[ci] = 0;
            cinfo->restarts_to_go = cinfo->restart_interval;
        }
        cinfo->restarts_to_go--;
    }
    for (int blkn = 0; blkn < cinfo->blocks_in_MCU; blkn++) {
        int ci = cinfo->MCU_membership[blkn];
        const jpeg_component* comp = cinfo->cur_comp_info[ci];
        int64_t* dc = g_dc_counts[comp->dc_tbl_no];
        int64_t* ac = g_ac_counts[comp->ac_tbl_no];
        const jcoef* block = mcu_data[blkn];
        walk_block(
            block, cinfo->last_dc_val[ci], [&](int symbol, coded_value) { dc[symbol]++; },
            [&](int symbol, coded_value) { ac[symbol]++; });
        cinfo->last_dc_val[ci] = block[0];
    }
}

void optimize_entropy_tables(jpeg_compress_record* cinfo, mcu_source_method source) {
    jpeg_services* services = cinfo->services;
    for (int i = 0; i < kNumHuffmanTables; i++) g_dc_counts[i] = g_ac_counts[i] = nullptr;
    auto counters = [&]() {
        auto* c = static_cast<int64_t*>(services->alloc_small(services, 257 * sizeof(int64_t)));
        std::memset(c, 0, 257 * sizeof(int64_t));
        return c;
    };
    for (int ci = 0; ci < cinfo->comps_in_scan; ci++) {
        const jpeg_component* comp = cinfo->cur_comp_info[ci];
        if (comp->dc_tbl_no < 0 || comp->dc_tbl_no >= kNumHuffmanTables || comp->ac_tbl_no < 0 ||
            comp->ac_tbl_no >= kNumHuffmanTables)
            end_run_on_failed_check("Use of undefined Huffman table");
        if (!g_dc_counts[comp->dc_tbl_no]) g_dc_counts[comp->dc_tbl_no] = counters();
        if (!g_ac_counts[comp->ac_tbl_no]) g_ac_counts[comp->ac_tbl_no] = counters();
        cinfo->last_dc_val[ci] = 0;
    }
    cinfo->restarts_to_go = cinfo->restart_interval;
    cinfo->next_restart_num = 0;

    source(cinfo, count_mcu);

    auto replace_table = [&](huffman_table** slot, int64_t*& counts) {
        if (!counts) return;
        huffman_table* table = huffman_table_in(services, slot);
        table->sent_table = 0;
        generate_optimal_table(table, counts);
        services->free_small(services, counts);
        counts = nullptr;
    };
    for (int i = 0; i < kNumHuffmanTables; i++) {
        replace_table(&cinfo->dc_huff_tbl_ptrs[i], g_dc_counts[i]);
        replace_table(&cinfo->ac_huff_tbl_ptrs[i], g_ac_counts[i]);
    }
}

}  // namespace

void derive_encoder_table(huffman_table* table) {
    int huffsize[257];
    uint32_t huffcode[257];
    int p = 0;
    for (int l = 1; l <= 16; l++)
        for (int i = 1; i <= table->bits[l] && p < 256; i++) huffsize[p++] = l;
    huffsize[p] = 0;
    int lastp = p;

    uint32_t code = 0;
    int si = huffsize[0];
    p = 0;
    while (huffsize[p]) {
        while (huffsize[p] == si) {
            huffcode[p++] = code;
            code++;
        }
        code <<= 1;
        si++;
    }

    std::memset(table->enc.ehufsi, 0, sizeof(table->enc.ehufsi));
    for (p = 0; p < lastp; p++) {
        table->enc.ehufco[table->huffval[p]] = static_cast<uint16_t>(huffcode[p]);
        table->enc.ehufsi[table->huffval[p]] = static_cast<uint8_t>(huffsize[p]);
    }
}

void generate_optimal_table(huffman_table* table, int64_t freq[257]) {
    // 257 symbols give codes of at most 256 bits; the histogram holds every
    // length that can arise, so lengths above 32 are limited like the others.
    constexpr int kMaxCodeLength = 257;
    int bits[kMaxCodeLength + 1] = {};
    int codesize[257] = {};
    int others[257];
    std::fill(std::begin(others), std::end(others), -1);

    freq[256] = 1;  // reserves one code so no real symbol gets all ones

    for (;;) {
        int c1 = -1;
        int64_t v = std::numeric_limits<int64_t>::max();
        for (int i = 0; i <= 256; i++)
            if (freq[i] && freq[i] <= v) {
                v = freq[i];
                c1 = i;
            }
        int c2 = -1;
        v = std::numeric_limits<int64_t>::max();
        for (int i = 0; i <= 256; i++)
            if (freq[i] && freq[i] <= v && i != c1) {
                v = freq[i];
                c2 = i;
            }
        if (c2 < 0) break;

        freq[c1] += freq[c2];
        freq[c2] = 0;
        codesize[c1]++;
        while (others[c1] >= 0) {
            c1 = others[c1];
            codesize[c1]++;
        }
        others[c1] = c2;
        codesize[c2]++;
        while (others[c2] >= 0) {
            c2 = others[c2];
            codesize[c2]++;
        }
    }

    int max_size = 0;
    for (int i = 0; i <= 256; i++) {
        if (codesize[i]) {
            bits[codesize[i]]++;
            max_size = std::max(max_size, codesize[i]);
        }
    }

    // Limit lengths to 16 bits (T.81 Figure K.3).
    for (int i = max_size; i > 16; i--) {
        while (bits[i] > 0) {
            int j = i - 2;
            while (j > 0 && bits[j] == 0) j--;
            bits[i] -= 2;
            bits[i - 1]++;
            bits[j + 1] += 2;
            bits[j]--;
        }
    }
    int i = 16;
    while (i > 0 && bits[i] == 0) i--;
    if (i > 0) bits[i]--;  // drop the reserved code

    for (int l = 0; l <= 16; l++) table->bits[l] = static_cast<uint8_t>(l == 0 ? 0 : bits[l]);
    int p = 0;
    for (int size = 1; size <= max_size; size++)
        for (int j = 0; j <= 255; j++)
            if (codesize[j] == size) table->huffval[p++] = static_cast<uint8_t>(j);
    table->sent_table = 0;
}

void select_huffman_encoder(jpeg_compress_record* cinfo) {
    if (cinfo->data_precision > 8) cinfo->optimize_coding = 1;
    if (cinfo->optimize_coding) cinfo->total_passes++;
    cinfo->methods->begin_entropy_coding = begin_entropy_coding;
    cinfo->methods->encode_mcu = encode_mcu;
    cinfo->methods->end_entropy_coding = end_entropy_coding;
    cinfo->methods->optimize_entropy_tables = optimize_entropy_tables;
}

}  // namespace ostrel::jpeg
