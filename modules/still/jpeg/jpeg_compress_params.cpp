/*
 * Fills a compression record with the settings a run needs: component layout, quantization and
 * Huffman tables, and coding switches. set_compress_defaults starts from three YCbCr components,
 * and set_grey_defaults narrows that to one; it must come second, since it writes into the
 * component array allocated by the first. A quality number becomes a percentage that scales a base
 * quantization table, and read_quant_tables can then replace table 0 with another of the program's
 * tables. Storage comes from the record's memory services, which must be in place beforehand.
 */
#include <cstring>

#include "modules/still/jpeg/jpeg_run_context.h"
#include "modules/still/jpeg/jpeg_compress.h"
#include "modules/still/jpeg/jpeg_tables.h"
#include "platform/MessageBox.h"

namespace ostrel::jpeg {

// Maps quality to a percentage: 25 gives 200, 50 gives 100, 75 gives 50 and 100 gives 0. The lower
// clamp also keeps the division away from zero.
int quality_to_scale(int quality) {
    if (quality < 1) quality = 1;
    if (quality > 100) quality = 100;
    return quality < 50 ? 5000 / quality : 200 - 2 * quality;
}

void add_quant_table(jpeg_compress_record* cinfo, int which_table, const int16_t* basic_table, int scale_factor,
                     jboolean force_baseline) {
    // A reference to the record's own pointer, so a new table is stored there; a table already
    // present is overwritten in place.
    quant_table*& slot = cinfo->quant_tbl_ptrs[which_table];
    if (!slot) slot = static_cast<quant_table*>(cinfo->services->alloc_small(cinfo->services, sizeof(quant_table)));
    for (int i = 0; i < kBlockSize; i++) {
        // Scales with rounding: 16 at 50 percent is (800 + 50) / 100 = 8. A divisor of zero is
        // unusable, so results are raised to at least 1, which turns the whole table to ones at
        // quality 100. The upper limits are the 16-bit field and, for baseline, 8-bit entries.
        int64_t value = (int64_t{basic_table[i]} * scale_factor + 50) / 100;
        if (value <= 0) value = 1;
        if (value > 32767) value = 32767;
        if (force_baseline && value > 255) value = 255;
        slot->quantval[i] = static_cast<int16_t>(value);
    }
}

void set_quality(jpeg_compress_record* cinfo, int quality, jboolean force_baseline) {
    int scale = quality_to_scale(quality);
    add_quant_table(cinfo, 0, program_quant_tables[0].data(), scale, force_baseline);
    add_quant_table(cinfo, 1, program_quant_tables[1].data(), scale, force_baseline);
}

// Takes a percentage, not a quality number, and replaces slot 0 alone. Entries may exceed 255
// because baseline is not forced. An unknown table leaves the record unchanged.
bool read_quant_tables(jpeg_compress_record* cinfo, int table, int scale_factor) {
    if (table < 0 || table >= kNumProgramQuantTables) {
        platform::ShowMessage("read_quant_tables - Don't know this table!");
        return false;
    }
    add_quant_table(cinfo, 0, program_quant_tables[table].data(), scale_factor, 0);
    return true;
}

namespace {
void report_progress_nothing(jpeg_compress_record*, int32_t, int32_t) {}

void set_component(jpeg_component* comp, int id, int h, int v, int quant, int dc, int ac) {
    comp->component_id = static_cast<int16_t>(id);
    comp->h_samp_factor = static_cast<int16_t>(h);
    comp->v_samp_factor = static_cast<int16_t>(v);
    comp->quant_tbl_no = static_cast<int16_t>(quant);
    comp->dc_tbl_no = static_cast<int16_t>(dc);
    comp->ac_tbl_no = static_cast<int16_t>(ac);
}
}  // namespace

void set_compress_defaults(jpeg_compress_record* cinfo, int quality, jboolean force_baseline) {
    // Comes before set_quality, because add_quant_table allocates only where a slot is null and
    // writes through any other pointer.
    clear_table_slots(cinfo);
    cinfo->comp_info = nullptr;
    cinfo->input_gamma = 1.0;
    cinfo->data_precision = 8;
    cinfo->write_JFIF_header = 1;
    cinfo->density_unit = 0;
    cinfo->X_density = 1;
    cinfo->Y_density = 1;
    cinfo->comment_text = nullptr;

    // YCbCr 2x2/1x1/1x1 until the grey settings replace it.
    cinfo->jpeg_color_space = CS_YCbCr;
    cinfo->num_components = 3;
    cinfo->comp_info = static_cast<jpeg_component*>(
        cinfo->services->alloc_small(cinfo->services, kMaxComponents * sizeof(jpeg_component)));
    // Clears the whole array, since set_component fills just six fields and only three entries are
    // set up.
    std::memset(cinfo->comp_info, 0, kMaxComponents * sizeof(jpeg_component));
    set_component(&cinfo->comp_info[0], 1, 2, 2, 0, 0, 0);
    set_component(&cinfo->comp_info[1], 2, 1, 1, 1, 1, 1);
    set_component(&cinfo->comp_info[2], 3, 1, 1, 1, 1, 1);

    set_quality(cinfo, quality, force_baseline);

    set_default_arith_conditioning(cinfo);
    cinfo->arith_code = 0;
    cinfo->interleave = 1;
    cinfo->optimize_coding = 0;
    cinfo->CCIR601_sampling = 0;
    cinfo->smoothing_factor = 0;
    cinfo->restart_interval = 0;
    cinfo->restart_in_rows = 0;
    // The pipeline calls this method without a null test, so a do-nothing default has to be
    // present.
    cinfo->methods->report_progress = report_progress_nothing;
}

// Component 0 keeps its identifier and table numbers. Its factors drop from 2x2 to 1x1, so a row
// group is 8 rows instead of 16.
void set_grey_defaults(jpeg_compress_record* cinfo) {
    cinfo->jpeg_color_space = CS_GRAYSCALE;
    cinfo->num_components = 1;
    cinfo->comp_info[0].h_samp_factor = 1;
    cinfo->comp_info[0].v_samp_factor = 1;
}

// fixed_length affects only the tables in slot 0; slot 1 receives the standard chrominance tables
// either way.
void install_huffman_tables(jpeg_compress_record* cinfo, jboolean fixed_length) {
    auto add = [cinfo](huffman_table** slot, const huffman_definition& d) {
        define_huffman_table(cinfo->services, slot, d.bits, d.values, d.num_values);
    };
    add(&cinfo->dc_huff_tbl_ptrs[0], fixed_length ? flc_dc_luminance : std_dc_luminance);
    add(&cinfo->ac_huff_tbl_ptrs[0], fixed_length ? flc_ac_luminance : std_ac_luminance);
    add(&cinfo->dc_huff_tbl_ptrs[1], std_dc_chrominance);
    add(&cinfo->ac_huff_tbl_ptrs[1], std_ac_chrominance);
}

}  // namespace ostrel::jpeg
