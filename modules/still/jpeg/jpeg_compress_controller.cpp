// Pipeline controllers: the single-pass one codes each MCU as it is
// extracted; the optimizing one stores every MCU of the scan in a virtual
// block array, builds optimal Huffman tables from them and codes them after.
#include <algorithm>
#include <cstring>

#include "modules/still/jpeg/jpeg_run_context.h"
#include "modules/still/jpeg/jpeg_compress.h"
#include "modules/still/jpeg/jpeg_memory.h"
#include "modules/still/jpeg/jpeg_scan_layout.h"

namespace ostrel::jpeg {

namespace {

// Target width, in blocks, of a row in the stored array. optimizing_compress divides it by
// blocks_in_MCU, so a row holds whole MCUs and none is split across two rows; with one block per
// MCU a row holds 256 MCUs.
constexpr int32_t kBlocksPerStoredRow = 256;

// One component in the scan: an MCU is one block.
void noninterleaved_scan_setup(jpeg_compress_record* cinfo) {
    noninterleaved_scan_layout(cinfo);
    // Converts a restart spacing given in MCU rows to MCUs, so it has to follow the layout call
    // that settles MCUs_per_row. Two rows of 100 MCUs give 200. The product is formed in 64 bits
    // and capped at 65535, the most the 16-bit field holds. With restart_in_rows at zero,
    // restart_interval keeps the value already in the record.
    if (cinfo->restart_in_rows > 0) {
        int64_t interval = int64_t{cinfo->restart_in_rows} * cinfo->MCUs_per_row;
        cinfo->restart_interval = static_cast<uint16_t>(std::min<int64_t>(interval, 65535));
    }
    cinfo->methods->select_scan_methods(cinfo);
}

void single_component_scan(jpeg_compress_record* cinfo) {
    // A frame of several components with interleave set passes the test in
    // select_compression_controller and is caught here instead, when the pipeline runs.
    if (cinfo->num_components != 1) end_run_on_failed_check("Multiple-scan support was not compiled");
    cinfo->comps_in_scan = 1;
    cinfo->cur_comp_info[0] = &cinfo->comp_info[0];
    noninterleaved_scan_setup(cinfo);
}

// The buffers one row group travels through.
struct row_group_buffers {
    sarray fullsize_data[kMaxComponents];
    sarray sampled_data[kMaxComponents];
    int32_t rows_in_group;
    int32_t padded_width;
};

// Sizes the buffers from the scan layout, so single_component_scan has to run first. The full-size
// width is padded to whole MCUs: a 100-pixel row at a horizontal factor of 1 becomes 104.
row_group_buffers allocate_row_group(jpeg_compress_record* cinfo) {
    row_group_buffers b{};
    b.rows_in_group = cinfo->max_v_samp_factor * kBlockEdge;
    b.padded_width = round_up(cinfo->image_width, cinfo->max_h_samp_factor * kBlockEdge);
    for (int ci = 0; ci < cinfo->comps_in_scan; ci++) {
        const jpeg_component* comp = cinfo->cur_comp_info[ci];
        b.fullsize_data[ci] = cinfo->services->alloc_small_sarray(cinfo->services, b.padded_width, b.rows_in_group);
        b.sampled_data[ci] = cinfo->services->alloc_small_sarray(cinfo->services, comp->subsampled_width,
                                                                 comp->v_samp_factor * kBlockEdge);
    }
    return b;
}

// Reads, pads, downsamples and extracts the picture group by group.
void run_extraction(jpeg_compress_record* cinfo, row_group_buffers& b, mcu_output_method output) {
    jpeg_compress_methods* m = cinfo->methods;
    m->begin_downsampling(cinfo);
    m->begin_extraction(cinfo);
    // The last group may hold fewer picture rows than the buffers. For a height of 20 and groups
    // of 8, the third pass reads 4 rows, and expand_edges receives both the real and the padded
    // sizes so that it can fill the rest before downsampling.
    for (int32_t row = 0; row < cinfo->image_height; row += b.rows_in_group) {
        m->report_progress(cinfo, row, cinfo->image_height);
        int32_t rows_this_time = std::min(b.rows_in_group, cinfo->image_height - row);
        m->read_sample_rows(cinfo, rows_this_time, b.fullsize_data);
        m->expand_edges(cinfo, cinfo->image_width, rows_this_time, b.padded_width, b.rows_in_group, b.fullsize_data);
        for (int ci = 0; ci < cinfo->comps_in_scan; ci++) {
            const jpeg_component* comp = cinfo->cur_comp_info[ci];
            m->downsample_component[ci](cinfo, ci, comp->subsampled_width, comp->v_samp_factor * kBlockEdge,
                                        b.fullsize_data[ci], b.sampled_data[ci]);
        }
        m->extract_mcu_rows(cinfo, b.sampled_data, 1, output);
    }
    m->end_extraction(cinfo);
    m->end_downsampling(cinfo);
}

// The scan header is written first, so the Huffman tables must be final when this is called.
// emit_coded_data is pointed at the file writer before the entropy coder starts, so coded bytes
// have a destination from the beginning.
void start_coding(jpeg_compress_record* cinfo) {
    cinfo->methods->write_scan_header(cinfo);
    cinfo->methods->emit_coded_data = cinfo->methods->write_coded_data;
    cinfo->methods->begin_entropy_coding(cinfo);
}

// The entropy coder is closed before the trailer is written, so whatever it still has to emit
// lands ahead of the trailer.
void finish_coding(jpeg_compress_record* cinfo) {
    cinfo->methods->end_entropy_coding(cinfo);
    cinfo->methods->write_scan_trailer(cinfo);
}

void single_pass_compress(jpeg_compress_record* cinfo) {
    single_component_scan(cinfo);
    row_group_buffers buffers = allocate_row_group(cinfo);
    cinfo->services->realize_big_arrays(cinfo->services, 0, 0, 0);
    start_coding(cinfo);
    run_extraction(cinfo, buffers, cinfo->methods->encode_mcu);
    finish_coding(cinfo);
}

// ---- optimizing ------------------------------------------------------------

// The scan being stored lives in the run's context (stored_scan).

void store_mcu(jpeg_compress_record* cinfo, jblock* mcu_data) {
    stored_scan& scan = run_of(cinfo).scan;
    // The running count alone gives the position: with 256 MCUs per row, MCU 300 goes to row 1,
    // slot 44. The last argument of the access call is 1 here, where blocks are written, and 0 in
    // the replay, which reads them.
    int32_t row = static_cast<int32_t>(scan.mcus_stored / scan.mcus_per_stored_row);
    int32_t slot = static_cast<int32_t>(scan.mcus_stored % scan.mcus_per_stored_row);
    barray window = cinfo->services->access_big_barray(cinfo->services, scan.blocks, row, 1);
    std::memcpy(window[0] + int64_t{slot} * cinfo->blocks_in_MCU, mcu_data, sizeof(jblock) * cinfo->blocks_in_MCU);
    scan.mcus_stored++;
}

// Hands the stored MCUs to output in the order they were extracted. The loop ends at mcus_stored,
// not at the array's capacity, so the unused tail of the last row is skipped. The count is left
// unchanged, which lets the same scan be replayed for table building and again for coding.
void replay_stored_mcus(jpeg_compress_record* cinfo, mcu_output_method output) {
    const stored_scan& scan = run_of(cinfo).scan;
    int64_t done = 0;
    for (int32_t row = 0; done < scan.mcus_stored; row++) {
        barray window = cinfo->services->access_big_barray(cinfo->services, scan.blocks, row, 0);
        for (int32_t slot = 0; slot < scan.mcus_per_stored_row && done < scan.mcus_stored; slot++, done++)
            output(cinfo, window[0] + int64_t{slot} * cinfo->blocks_in_MCU);
    }
}

void optimizing_compress(jpeg_compress_record* cinfo) {
    stored_scan& scan = run_of(cinfo).scan;
    // The two counted passes are extraction and table building; the final coding replay is not
    // counted.
    cinfo->total_passes += 2;
    single_component_scan(cinfo);
    row_group_buffers buffers = allocate_row_group(cinfo);
    // Restarts the count at zero, since store_mcu derives each position from it.
    scan = stored_scan{};
    scan.mcus_per_stored_row = kBlocksPerStoredRow / cinfo->blocks_in_MCU;
    scan.mcus_in_scan = int64_t{cinfo->MCUs_per_row} * cinfo->MCU_rows_in_scan;
    // Rounds up so that a partly filled last row gets storage: 600 MCUs at 256 per row need 3
    // rows.
    int64_t rows = (scan.mcus_in_scan + scan.mcus_per_stored_row - 1) / scan.mcus_per_stored_row;
    scan.blocks = cinfo->services->create_big_barray(cinfo->services, scan.mcus_per_stored_row * cinfo->blocks_in_MCU,
                                                     static_cast<int32_t>(rows), 1);
    cinfo->services->realize_big_arrays(cinfo->services, 0, 0, 0);

    run_extraction(cinfo, buffers, store_mcu);
    cinfo->completed_passes++;
    // Has to precede start_coding, where the header is written and the encoder set up from the
    // tables chosen here.
    cinfo->methods->optimize_entropy_tables(cinfo, replay_stored_mcus);
    cinfo->completed_passes++;
    start_coding(cinfo);
    replay_stored_mcus(cinfo, cinfo->methods->encode_mcu);
    finish_coding(cinfo);
    // The block array belongs to the memory services; the reset drops the context's reference to
    // it before compress_image calls free_all.
    scan = stored_scan{};
}

void select_scan_methods(jpeg_compress_record* cinfo) {
    select_sampling(cinfo);
    select_extraction(cinfo);
}

}  // namespace

void select_compression_controller(jpeg_compress_record* cinfo) {
    if (cinfo->num_components != 1 && !cinfo->interleave)
        end_run_on_failed_check("Multiple-scan support was not compiled");
    // The choice is made here once, so changing optimize_coding after this call does not switch
    // the pipeline.
    cinfo->methods->run_compression_pipeline = cinfo->optimize_coding ? optimizing_compress : single_pass_compress;
    cinfo->methods->select_scan_methods = select_scan_methods;
}

}  // namespace ostrel::jpeg
