// Huffman entropy coding (T.81 F.1.2), restart markers, the counting pass
// and optimal table generation (T.81 Annex K.2) of the optimizing mode.
#include <algorithm>
#include <cstring>
#include <limits>

#include "modules/still/jpeg/jpeg_run_context.h"
#include "modules/still/jpeg/jpeg_compress.h"
#include "modules/still/jpeg/jpeg_tables.h"
#include "toolkit/dsp/CodecKernels.h"
#include "toolkit/dsp/JpegBlockCoding.h"

namespace ostrel::jpeg {

namespace {

// Room for many blocks between hand-overs; a block is coded only with
// room for its worst case left.
constexpr int kOutputBufferSize = 16384;
// A hand-over empties the whole buffer, so one block's worst case has to fit into an empty one;
// otherwise make_room could not keep its promise.
static_assert(kOutputBufferSize > 4 * dsp::kJpegBlockMaxBytes);

// Zero is split off because the count of leading zeros is undefined for it. A 5 is binary 101 and
// gives 3.
int magnitude_bits(int32_t value) { return value ? 32 - __builtin_clz(static_cast<uint32_t>(value)) : 0; }

// Hands over whole bytes only; bits still waiting in the accumulator stay there and go out with
// later bytes.
void flush_output(jpeg_compress_record* cinfo, bit_writer& writer) {
    const int32_t count = static_cast<int32_t>(writer.bits.next - writer.output_buffer);
    if (count > 0) cinfo->methods->emit_coded_data(cinfo, writer.output_buffer, count);
    writer.bits.next = writer.output_buffer;
}

// The space is not checked again after the flush, so bytes must not exceed kOutputBufferSize.
void make_room(jpeg_compress_record* cinfo, bit_writer& writer, int bytes) {
    if (writer.output_buffer + kOutputBufferSize - writer.bits.next < bytes) flush_output(cinfo, writer);
}

void emit_byte(jpeg_compress_record* cinfo, bit_writer& writer, int value) {
    make_room(cinfo, writer, 1);
    *writer.bits.next++ = static_cast<uint8_t>(value);
}

// Pads the last byte with 1-bits; a partial byte beyond it is dropped.
void flush_bits(jpeg_compress_record* cinfo, bit_writer& writer) {
    make_room(cinfo, writer, 16);
    dsp::jpegcoding::BitSink sink(writer.bits);
    // Seven 1-bits complete any partial byte. With 3 bits pending there are 10: one byte goes out
    // and 2 padding bits are dropped. With none pending the 7 never reach a byte, so nothing is
    // written.
    sink.Put(0x7F, 7);
    sink.StoreTo(writer.bits);
    dsp::JpegBitWriter& bits = writer.bits;
    while (bits.bits >= 8) {
        bits.bits -= 8;
        const int c = static_cast<int>((bits.buffer >> bits.bits) & 0xFF);
        emit_byte(cinfo, writer, c);
        if (c == 0xFF) emit_byte(cinfo, writer, 0);  // stuffed zero
    }
    // Dropping the leftover padding lets whatever follows, a marker or the next interval, start on
    // a byte boundary.
    bits.buffer = 0;
    bits.bits = 0;
}

// The bits are flushed first because a marker must be byte-aligned. Its 0xFF gets no stuffed zero,
// which is what sets it apart from coded data. The DC predictions return to 0 as they do in a
// decoder at this point, and the marker number cycles through 0 to 7.
void emit_restart(jpeg_compress_record* cinfo, bit_writer& writer) {
    flush_bits(cinfo, writer);
    emit_byte(cinfo, writer, 0xFF);
    emit_byte(cinfo, writer, 0xD0 + cinfo->next_restart_num);
    for (int ci = 0; ci < cinfo->comps_in_scan; ci++) cinfo->last_dc_val[ci] = 0;
    cinfo->restarts_to_go = cinfo->restart_interval;
    cinfo->next_restart_num = static_cast<int16_t>((cinfo->next_restart_num + 1) & 7);
}

// The category of a value (capped at 15, which keeps symbols inside their
// tables whatever arrives); the counting pass needs no value bits.
int category(int32_t value) { return std::min(magnitude_bits(value < 0 ? -value : value), 15); }

// Walks one block's symbols: dc(symbol) once, ac(symbol) per coefficient
// run, ac(0xF0) for each run of 16 zeros, ac(0x00) at an EOB. The runs
// come from a mask of the non-zero coefficients.
template <class DcSink, class AcSink>
void walk_block(const dsp::CodecKernels& kernels, const jcoef* block, int32_t last_dc, DcSink dc, AcSink ac) {
    dc(category(int32_t{block[0]} - last_dc));
    // Bit k of the mask stands for coefficient k. Bit 0 is cleared because the DC value has been
    // coded above by its difference.
    uint64_t nonzero = kernels.jpegNonzeroMask(block) & ~uint64_t{1};
    int last = 0;
    while (nonzero) {
        // Taking the lowest set bit visits the coefficients in ascending order. With last = 0 and
        // a value of 5 at k = 20 the run is 19: one 0xF0 covers 16 zeros, 3 remain, and the symbol
        // is 0x33.
        const int k = __builtin_ctzll(nonzero);
        nonzero &= nonzero - 1;
        int run = k - last - 1;
        for (; run > 15; run -= 16) ac(0xF0);
        ac((run << 4) + category(block[k]));
        last = k;
    }
    // A non-zero coefficient at position 63 ends the block by itself; an EOB there would be read
    // as part of the next block.
    if (last != kBlockSize - 1) ac(0x00);
}

// Code and length of every symbol in one word; symbols without a code get
// 0 (the coder writes nothing for them).
void make_codes(const huffman_table* table, dsp::JpegHuffmanCodes& codes) {
    for (int symbol = 0; symbol < 256; symbol++) {
        const uint32_t size = table->enc.ehufsi[symbol];
        const uint32_t code = size ? table->enc.ehufco[symbol] & ((uint32_t{1} << size) - 1) : 0;
        // The length takes the low 8 bits and the code lies above it: code 101 of length 3 becomes
        // 0x503.
        codes.entry[symbol] = code << 8 | size;
    }
}

// Must run after any table optimization, since the codes are derived here from the tables then in
// place. Components that share a table derive it again with the same result.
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
        make_codes(dc, run.dc_codes[ci]);
        make_codes(ac, run.ac_codes[ci]);
        cinfo->last_dc_val[ci] = 0;
    }
    bit_writer& writer = run.writer;
    writer.output_buffer = static_cast<uint8_t*>(cinfo->services->alloc_small(cinfo->services, kOutputBufferSize));
    writer.bits = dsp::JpegBitWriter{0, 0, writer.output_buffer};
    cinfo->restarts_to_go = cinfo->restart_interval;
    cinfo->next_restart_num = 0;
}

void encode_mcu(jpeg_compress_record* cinfo, jblock* mcu_data) {
    jpeg_run_context& run = run_of(cinfo);
    bit_writer& writer = run.writer;
    if (cinfo->restart_interval) {
        // The marker is written before the MCU that needs it, not after a full interval, so none
        // trails the last MCU. With an interval of 4 and 10 MCUs, markers precede the 5th and the
        // 9th.
        if (cinfo->restarts_to_go == 0) emit_restart(cinfo, writer);
        cinfo->restarts_to_go--;
    }
    const dsp::CodecKernels& kernels = dsp::Kernels();
    for (int blkn = 0; blkn < cinfo->blocks_in_MCU; blkn++) {
        const int ci = cinfo->MCU_membership[blkn];
        const jcoef* block = mcu_data[blkn];
        // The kernel gets only the write position and no buffer end, so the room has to be secured
        // before the call.
        make_room(cinfo, writer, dsp::kJpegBlockMaxBytes);
        kernels.jpegHuffmanBlock(block, cinfo->last_dc_val[ci], run.dc_codes[ci], run.ac_codes[ci], writer.bits);
        if (writer.bits.missing >> 31) report_failed_check("Missing Huffman code table entry");
        cinfo->last_dc_val[ci] = block[0];
    }
}

// The order matters: padding the last bits puts bytes into the buffer, which is then handed over
// and only after that freed.
void end_entropy_coding(jpeg_compress_record* cinfo) {
    bit_writer& writer = run_of(cinfo).writer;
    flush_bits(cinfo, writer);
    flush_output(cinfo, writer);
    cinfo->services->free_small(cinfo->services, writer.output_buffer);
    writer.output_buffer = nullptr;
    writer.bits.next = nullptr;
}

// ---- optimizing: counting pass ------------------------------------------------

int64_t* g_dc_counts[kNumHuffmanTables];
// Indexed by table number, not by component, and set only while optimize_entropy_tables runs;
// count_mcu reaches the counters here because its signature has no place for them.
int64_t* g_ac_counts[kNumHuffmanTables];

// Resets the DC predictions at the same MCUs as encode_mcu. If the two differed, the coding pass
// could meet a symbol that was never counted and so has no code.
void count_mcu(jpeg_compress_record* cinfo, jblock* mcu_data) {
    const dsp::CodecKernels& kernels = dsp::Kernels();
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
            kernels, block, cinfo->last_dc_val[ci], [&](int symbol) { dc[symbol]++; }, [&](int symbol) { ac[symbol]++; });
        cinfo->last_dc_val[ci] = block[0];
    }
}

// Lets the source feed the scan's MCUs to count_mcu, then builds a new table from each histogram.
void optimize_entropy_tables(jpeg_compress_record* cinfo, mcu_source_method source) {
    jpeg_services* services = cinfo->services;
    for (int i = 0; i < kNumHuffmanTables; i++) g_dc_counts[i] = g_ac_counts[i] = nullptr;
    auto counters = [&]() {
        // One counter for each of the 256 symbols, and one for the extra entry that
        // generate_optimal_table reserves.
        auto* c = static_cast<int64_t*>(services->alloc_small(services, 257 * sizeof(int64_t)));
        std::memset(c, 0, 257 * sizeof(int64_t));
        return c;
    };
    for (int ci = 0; ci < cinfo->comps_in_scan; ci++) {
        const jpeg_component* comp = cinfo->cur_comp_info[ci];
        if (comp->dc_tbl_no < 0 || comp->dc_tbl_no >= kNumHuffmanTables || comp->ac_tbl_no < 0 ||
            comp->ac_tbl_no >= kNumHuffmanTables)
            end_run_on_failed_check("Use of undefined Huffman table");
        // Components that name the same table add to one histogram, so the resulting table covers
        // the symbols of them all.
        if (!g_dc_counts[comp->dc_tbl_no]) g_dc_counts[comp->dc_tbl_no] = counters();
        if (!g_ac_counts[comp->ac_tbl_no]) g_ac_counts[comp->ac_tbl_no] = counters();
        cinfo->last_dc_val[ci] = 0;
    }
    cinfo->restarts_to_go = cinfo->restart_interval;
    cinfo->next_restart_num = 0;

    source(cinfo, count_mcu);

    auto replace_table = [&](huffman_table** slot, int64_t*& counts) {
        // A table number the scan does not use has no counters, and its table stays as it was.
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

// Assigns consecutive codes within a length and appends a 0 bit when moving to the next. One code
// of 2 bits and two of 3 bits come out as 00, 010 and 011.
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

    // A length of 0 marks a symbol without a code. The old codes need no clearing, because
    // make_codes looks at the length first.
    std::memset(table->enc.ehufsi, 0, sizeof(table->enc.ehufsi));
    for (p = 0; p < lastp; p++) {
        table->enc.ehufco[table->huffval[p]] = static_cast<uint16_t>(huffcode[p]);
        table->enc.ehufsi[table->huffval[p]] = static_cast<uint8_t>(huffsize[p]);
    }
}

// Repeatedly merges the two rarest groups, lengthening the codes of their members by one bit each
// time. Counts of 5 for symbol 0 and 2 for symbol 1, plus the reserved 1, give lengths 1, 2 and 2;
// dropping the reserved code leaves one code of each length. The counts in freq are used up.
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
        // On equal counts the highest index wins, so the reserved entry is in the first pair
        // merged.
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
        // others links the members of a group, with -1 at its end. Every member gets one bit
        // longer, and the second group's chain is then hung on the first's.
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
            // Two codes of length i share a prefix. One takes that prefix, at i - 1 bits; the
            // other joins a shorter code that is split in two. Number of codes and code space stay
            // equal: two 17-bit codes and one of 15 bits become three of 16 bits.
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
    // Codes are handed out in ascending order, so the one removed from the longest length is the
    // one of all ones.
    if (i > 0) bits[i]--;  // drop the reserved code

    for (int l = 0; l <= 16; l++) table->bits[l] = static_cast<uint8_t>(l == 0 ? 0 : bits[l]);
    int p = 0;
    // The lengths here are those before limiting; they only fix the order, shortest first, and
    // bits decides the final lengths. Running to max_size keeps symbols whose code was longer than
    // 16 bits.
    for (int size = 1; size <= max_size; size++)
        for (int j = 0; j <= 255; j++)
            if (codesize[j] == size) table->huffval[p++] = static_cast<uint8_t>(j);
    table->sent_table = 0;
}

void select_huffman_encoder(jpeg_compress_record* cinfo) {
    if (cinfo->data_precision > 8) cinfo->optimize_coding = 1;
    // Counting the symbols takes a pass of its own over the MCUs.
    if (cinfo->optimize_coding) cinfo->total_passes++;
    cinfo->methods->begin_entropy_coding = begin_entropy_coding;
    cinfo->methods->encode_mcu = encode_mcu;
    cinfo->methods->end_entropy_coding = end_entropy_coding;
    cinfo->methods->optimize_entropy_tables = optimize_entropy_tables;
}

}  // namespace ostrel::jpeg
