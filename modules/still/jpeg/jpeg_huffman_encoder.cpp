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


int magnitude_bits(int32_t value) {
    int nbits = 0;
    while (value) {
        nbits++;
        value >>= 1;
    }
    return nbits;
}

void flush_output(jpeg_compress_record* cinfo) {
    bit_writer& writer = current_run().writer;
    if (writer.bytes_in_buffer > 0) cinfo->methods->emit_coded_data(cinfo, writer.output_buffer, writer.bytes_in_buffer);
    writer.bytes_in_buffer = 0;
}

void emit_byte(jpeg_compress_record* cinfo, int value) {
    current_run().writer.output_buffer[current_run().writer.bytes_in_buffer++] = static_cast<uint8_t>(value);
    if (current_run().writer.bytes_in_buffer >= kOutputBufferSize) flush_output(cinfo);
}

void emit_bits(jpeg_compress_record* cinfo, uint32_t code, int size) {
    if (size == 0) report_failed_check("Missing Huffman code table entry");
    uint32_t put_buffer = code & ((uint32_t{1} << size) - 1);
    int put_bits = current_run().writer.put_bits + size;
    put_buffer <<= 24 - put_bits;
    put_buffer |= current_run().writer.put_buffer;
    while (put_bits >= 8) {
        int c = static_cast<int>((put_buffer >> 16) & 0xFF);
        emit_byte(cinfo, c);
        if (c == 0xFF) emit_byte(cinfo, 0);  // stuffed zero
        put_buffer <<= 8;
        put_bits -= 8;
    }
    current_run().writer.put_buffer = put_buffer & 0xFFFFFF;
    current_run().writer.put_bits = put_bits;
}

// Pads the last byte with 1-bits.
void flush_bits(jpeg_compress_record* cinfo) {
    emit_bits(cinfo, 0x7F, 7);
    current_run().writer.put_buffer = 0;
    current_run().writer.put_bits = 0;
}

void emit_restart(jpeg_compress_record* cinfo) {
    flush_bits(cinfo);
    emit_byte(cinfo, 0xFF);
    emit_byte(cinfo, 0xD0 + cinfo->next_restart_num);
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
template <class DcSink, class AcSink>
void walk_block(const jcoef* block, int32_t last_dc, DcSink dc, AcSink ac) {
    coded_value diff = code_value(int32_t{block[0]} - last_dc);
    dc(diff.nbits, diff);
    int run = 0;
    for (int k = 1; k < kBlockSize; k++) {
        if (block[k] == 0) {
            run++;
            continue;
        }
        while (run > 15) {
            ac(0xF0, coded_value{0, 0});
            run -= 16;
        }
        coded_value v = code_value(block[k]);
        ac((run << 4) + v.nbits, v);
        run = 0;
    }
    if (run > 0) ac(0x00, coded_value{0, 0});
}

void begin_entropy_coding(jpeg_compress_record* cinfo) {
    for (int ci = 0; ci < cinfo->comps_in_scan; ci++) {
        const jpeg_component* comp = cinfo->cur_comp_info[ci];
        huffman_table* dc = (comp->dc_tbl_no >= 0 && comp->dc_tbl_no < kNumHuffmanTables)
                                ? cinfo->dc_huff_tbl_ptrs[comp->dc_tbl_no] : nullptr;
        huffman_table* ac = (comp->ac_tbl_no >= 0 && comp->ac_tbl_no < kNumHuffmanTables)
                                ? cinfo->ac_huff_tbl_ptrs[comp->ac_tbl_no] : nullptr;
        if (!dc || !ac) end_run_on_failed_check("Use of undefined Huffman table");
        derive_encoder_table(dc);
        derive_encoder_table(ac);
        current_run().dc_tables[ci] = dc;
        current_run().ac_tables[ci] = ac;
        cinfo->last_dc_val[ci] = 0;
    }
    current_run().writer.put_buffer = 0;
    current_run().writer.put_bits = 0;
    current_run().writer.output_buffer = static_cast<uint8_t*>(cinfo->services->alloc_small(kOutputBufferSize));
    current_run().writer.bytes_in_buffer = 0;
    cinfo->restarts_to_go = cinfo->restart_interval;
    cinfo->next_restart_num = 0;
}

void encode_mcu(jpeg_compress_record* cinfo, jblock* mcu_data) {
    if (cinfo->restart_interval) {
        if (cinfo->restarts_to_go == 0) emit_restart(cinfo);
        cinfo->restarts_to_go--;
    }
    for (int blkn = 0; blkn < cinfo->blocks_in_MCU; blkn++) {
        int ci = cinfo->MCU_membership[blkn];
        const huffman_table* dc = current_run().dc_tables[ci];
        const huffman_table* ac = current_run().ac_tables[ci];
        const jcoef* block = mcu_data[blkn];
        walk_block(
            block, cinfo->last_dc_val[ci],
            [&](int symbol, coded_value v) {
                emit_bits(cinfo, dc->enc.ehufco[symbol], dc->enc.ehufsi[symbol]);
                if (v.nbits) emit_bits(cinfo, v.bits, v.nbits);
            },
            [&](int symbol, coded_value v) {
                emit_bits(cinfo, ac->enc.ehufco[symbol], ac->enc.ehufsi[symbol]);
                if (v.nbits) emit_bits(cinfo, v.bits, v.nbits);
            });
        cinfo->last_dc_val[ci] = block[0];
    }
}

void end_entropy_coding(jpeg_compress_record* cinfo) {
    flush_bits(cinfo);
    flush_output(cinfo);
    cinfo->services->free_small(current_run().writer.output_buffer);
    current_run().writer.output_buffer = nullptr;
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
        auto* c = static_cast<int64_t*>(services->alloc_small(257 * sizeof(int64_t)));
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
        services->free_small(counts);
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
