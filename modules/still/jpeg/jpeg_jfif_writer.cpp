// The JFIF writer: markers and segments around the entropy-coded data.
// Every byte is counted as it is written; in count-only mode it is only
// counted.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "modules/still/jpeg/jpeg_run_context.h"
#include "modules/still/jpeg/jpeg_compress.h"
#include "modules/still/jpeg/jpeg_markers.h"

namespace ostrel::jpeg {

namespace {

// The emit helpers below all end here, and the same function is installed as the write_coded_data
// method, so markers and coded data share one byte count and one error state. After a failed
// write, later bytes are still counted but no longer written.
void write_coded_data(jpeg_compress_record* cinfo, const uint8_t* data, int32_t count) {
    jpeg_codec_state& state = run_of(cinfo).state;
    if (count <= 0) return;
    state.byte_counter += count;
    if (state.count_only || state.write_error) return;
    // The first failure's errno is kept: the stream's own flag keeps no
    // reason, and a later flush finds its buffer already dropped.
    errno = 0;
    // A short write counts as a failure. EIO stands in when errno was left at 0, because
    // write_error must be nonzero to be seen by the test above.
    if (std::fwrite(data, 1, static_cast<size_t>(count), cinfo->output_file) != static_cast<size_t>(count))
        state.write_error = errno ? errno : EIO;
}

void emit_byte(jpeg_compress_record* cinfo, int value) {
    uint8_t byte = static_cast<uint8_t>(value);
    write_coded_data(cinfo, &byte, 1);
}

// High byte first, as JPEG stores its 16-bit fields: 300 goes out as 0x01 0x2C.
void emit_2bytes(jpeg_compress_record* cinfo, int value) {
    emit_byte(cinfo, (value >> 8) & 0xFF);
    emit_byte(cinfo, value & 0xFF);
}

void emit_marker(jpeg_compress_record* cinfo, int mark) {
    emit_byte(cinfo, 0xFF);
    emit_byte(cinfo, mark);
}

// Returns the table's precision: 0 for 8-bit entries, 1 when one exceeds 255.
int emit_dqt(jpeg_compress_record* cinfo, int index) {
    const quant_table* qtbl = cinfo->quant_tbl_ptrs[index];
    if (!qtbl) end_run_on_failed_check("Quantization table 0x%02x was not defined", index);
    int prec = 0;
    // The precision applies to the whole table, so one entry above 255 widens all 64.
    for (int i = 0; i < kBlockSize; i++)
        if (qtbl->quantval[i] > 255) prec = 1;
    emit_marker(cinfo, M_DQT);
    // The length counts its own two bytes but not the marker: 67 for 8-bit entries, 131 for 16-bit
    // ones.
    emit_2bytes(cinfo, prec ? kBlockSize * 2 + 1 + 2 : kBlockSize + 1 + 2);
    // Precision in the high four bits, table number in the low four: table 1 with 16-bit entries
    // gives 0x11.
    emit_byte(cinfo, index + (prec << 4));
    for (int i = 0; i < kBlockSize; i++) {
        if (prec) emit_byte(cinfo, qtbl->quantval[i] >> 8);
        emit_byte(cinfo, qtbl->quantval[i] & 0xFF);
    }
    return prec;
}

void emit_dht(jpeg_compress_record* cinfo, int index, bool is_ac) {
    huffman_table* htbl = nullptr;
    if (index >= 0 && index < kNumHuffmanTables)
        htbl = is_ac ? cinfo->ac_huff_tbl_ptrs[index] : cinfo->dc_huff_tbl_ptrs[index];
    if (!htbl) end_run_on_failed_check("Huffman table 0x%02x was not defined", index + (is_ac ? 0x10 : 0));
    // Components may share a table. The flag set at the end keeps a second use, in this scan or a
    // later one, from writing it again.
    if (htbl->sent_table) return;
    int length = 0;
    // bits[i] is the number of codes of length i, so their sum is the number of symbols to write;
    // bits[0] is not used.
    for (int i = 1; i <= 16; i++) length += htbl->bits[i];
    if (length > 256) length = 256;
    emit_marker(cinfo, M_DHT);
    // Two bytes of length, one of table number and sixteen counts: a table of 12 symbols gives 31.
    emit_2bytes(cinfo, length + 2 + 1 + 16);
    emit_byte(cinfo, index + (is_ac ? 0x10 : 0));
    for (int i = 1; i <= 16; i++) emit_byte(cinfo, htbl->bits[i]);
    for (int i = 0; i < length; i++) emit_byte(cinfo, htbl->huffval[i]);
    htbl->sent_table = 1;
}

void emit_jfif_app0(jpeg_compress_record* cinfo) {
    emit_marker(cinfo, M_APP0);
    // The sum is 16 and covers the length field, "JFIF" with its zero byte, the version, the
    // density fields and the thumbnail size.
    emit_2bytes(cinfo, 2 + 4 + 1 + 2 + 1 + 2 + 2 + 1 + 1);
    for (char c : {'J', 'F', 'I', 'F'}) emit_byte(cinfo, c);
    emit_byte(cinfo, 0);
    emit_byte(cinfo, 1);  // version 1.01
    emit_byte(cinfo, 1);
    emit_byte(cinfo, cinfo->density_unit);
    emit_2bytes(cinfo, cinfo->X_density);
    emit_2bytes(cinfo, cinfo->Y_density);
    emit_byte(cinfo, 0);  // no thumbnail
    emit_byte(cinfo, 0);
}

void emit_sof(jpeg_compress_record* cinfo, int code) {
    emit_marker(cinfo, code);
    // Three bytes for each component after eight fixed ones: 17 for three components.
    emit_2bytes(cinfo, 3 * cinfo->num_components + 2 + 5 + 1);
    if (cinfo->image_height > 65535 || cinfo->image_width > 65535)
        report_failed_check("Maximum image dimension for JFIF is 65535 pixels");
    emit_byte(cinfo, cinfo->data_precision);
    emit_2bytes(cinfo, cinfo->image_height & 0xFFFF);
    emit_2bytes(cinfo, cinfo->image_width & 0xFFFF);
    emit_byte(cinfo, cinfo->num_components);
    for (int ci = 0; ci < cinfo->num_components; ci++) {
        const jpeg_component& comp = cinfo->comp_info[ci];
        emit_byte(cinfo, comp.component_id);
        // Both factors share a byte: 2 horizontally and 1 vertically gives 0x21.
        emit_byte(cinfo, (comp.h_samp_factor << 4) + comp.v_samp_factor);
        emit_byte(cinfo, comp.quant_tbl_no);
    }
}

void write_file_header(jpeg_compress_record* cinfo) {
    emit_marker(cinfo, M_SOI);
    if (cinfo->write_JFIF_header) emit_jfif_app0(cinfo);
    if (cinfo->comment_text) {
        size_t length = std::strlen(cinfo->comment_text);
        // The length field holds at most 65535 and counts its own two bytes, hence 65533. A longer
        // comment is left out whole.
        if (length <= 65533) {
            emit_marker(cinfo, M_COM);
            emit_2bytes(cinfo, static_cast<int>(length) + 2);
            write_coded_data(cinfo, reinterpret_cast<const uint8_t*>(cinfo->comment_text), static_cast<int32_t>(length));
        }
    }

    // The tables in use are marked first, so one shared by several components is written once. The
    // range check has to precede the indexing of used.
    bool used[kNumQuantTables] = {};
    for (int ci = 0; ci < cinfo->num_components; ci++) {
        int t = cinfo->comp_info[ci].quant_tbl_no;
        if (t < 0 || t >= kNumQuantTables) end_run_on_failed_check("Quantization table 0x%02x was not defined", t);
        used[t] = true;
    }
    // Becomes nonzero as soon as one of the tables needed 16-bit entries.
    int prec = 0;
    for (int t = 0; t < kNumQuantTables; t++)
        if (used[t]) prec += emit_dqt(cinfo, t);

    // Baseline means Huffman coding, 8-bit samples, table numbers 0 and 1 and 8-bit quantization
    // entries. The components' table numbers must therefore be set before this header is written,
    // or the wrong frame marker is chosen.
    bool is_baseline = !cinfo->arith_code && cinfo->data_precision == 8;
    for (int ci = 0; ci < cinfo->num_components; ci++)
        if (cinfo->comp_info[ci].dc_tbl_no > 1 || cinfo->comp_info[ci].ac_tbl_no > 1) is_baseline = false;
    if (prec && is_baseline) {
        is_baseline = false;
        trace(cinfo->services, 0, "Caution: quantization tables are too coarse for baseline JPEG");
    }
    if (cinfo->arith_code)
        emit_sof(cinfo, M_SOF9);
    else
        emit_sof(cinfo, is_baseline ? M_SOF0 : M_SOF1);
}

void write_scan_header(jpeg_compress_record* cinfo) {
    if (!cinfo->arith_code) {
        for (int i = 0; i < cinfo->comps_in_scan; i++) {
            const jpeg_component* comp = cinfo->cur_comp_info[i];
            emit_dht(cinfo, comp->dc_tbl_no, false);
            emit_dht(cinfo, comp->ac_tbl_no, true);
        }
    }
    if (cinfo->restart_interval) {
        emit_marker(cinfo, M_DRI);
        emit_2bytes(cinfo, 4);
        emit_2bytes(cinfo, cinfo->restart_interval);
    }
    emit_marker(cinfo, M_SOS);
    // Two bytes for each component after six fixed ones: 12 for three components.
    emit_2bytes(cinfo, 2 * cinfo->comps_in_scan + 2 + 1 + 3);
    emit_byte(cinfo, cinfo->comps_in_scan);
    for (int i = 0; i < cinfo->comps_in_scan; i++) {
        const jpeg_component* comp = cinfo->cur_comp_info[i];
        emit_byte(cinfo, comp->component_id);
        emit_byte(cinfo, (comp->dc_tbl_no << 4) + comp->ac_tbl_no);
    }
    emit_byte(cinfo, 0);  // spectral selection start
    emit_byte(cinfo, 63);  // spectral selection end
    emit_byte(cinfo, 0);  // successive approximation
}

void write_scan_trailer(jpeg_compress_record*) {}

void write_file_trailer(jpeg_compress_record* cinfo) {
    emit_marker(cinfo, M_EOI);
    jpeg_codec_state& state = run_of(cinfo).state;
    if (state.count_only || state.write_error) return;
    // fwrite may only have filled the stream's buffer, so a full disk can first show up in this
    // flush.
    errno = 0;
    if (std::fflush(cinfo->output_file) != 0) state.write_error = errno ? errno : EIO;
}

}  // namespace

void select_jfif_writer(jpeg_compress_record* cinfo) {
    cinfo->methods->write_file_header = write_file_header;
    cinfo->methods->write_scan_header = write_scan_header;
    cinfo->methods->write_coded_data = write_coded_data;
    cinfo->methods->write_scan_trailer = write_scan_trailer;
    cinfo->methods->write_file_trailer = write_file_trailer;
}

}  // namespace ostrel::jpeg
