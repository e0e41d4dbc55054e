// The decompression pipeline of one scan: scan set-up, MCU splitting,
// cross-block smoothing (T.81 K.8), inverse DCT, upsampling, colour
// conversion and output, group of MCU rows by group.
#include <algorithm>
#include <cstring>

#include "modules/still/jpeg/jpeg_run_context.h"
#include "modules/still/jpeg/jpeg_decompress.h"
#include "modules/still/jpeg/jpeg_memory.h"
#include "modules/still/jpeg/jpeg_scan_layout.h"
#include "platform/MessageBox.h"

namespace ostrel::jpeg {

namespace {

// ---- scan set-up --------------------------------------------------------------

bool interleaved_scan_setup(jpeg_decompress_record* cinfo) {
    // Both counts round up so that a partial MCU at the right or bottom edge is included: a width
    // of 100 with a maximum factor of 2 gives (100 + 15) / 16 = 7 MCUs.
    cinfo->MCUs_per_row =
        (cinfo->image_width + cinfo->max_h_samp_factor * kBlockEdge - 1) / (cinfo->max_h_samp_factor * kBlockEdge);
    cinfo->MCU_rows_in_scan =
        (cinfo->image_height + cinfo->max_v_samp_factor * kBlockEdge - 1) / (cinfo->max_v_samp_factor * kBlockEdge);
    cinfo->blocks_in_MCU = 0;
    for (int ci = 0; ci < cinfo->comps_in_scan; ci++) {
        jpeg_component* comp = cinfo->cur_comp_info[ci];
        comp->mcu_width = comp->h_samp_factor;
        comp->mcu_height = comp->v_samp_factor;
        comp->mcu_blocks = static_cast<int16_t>(comp->mcu_width * comp->mcu_height);
        comp->subsampled_width = round_up(comp->true_comp_width, comp->mcu_width * kBlockEdge);
        comp->subsampled_height = round_up(comp->true_comp_height, comp->mcu_height * kBlockEdge);
        // The MCU count decides. The splitter writes MCUs_per_row * mcu_width blocks per row,
        // while the buffers are later allocated from subsampled_width, so the two must agree
        // before allocation.
        if (comp->subsampled_width != cinfo->MCUs_per_row * comp->mcu_width * kBlockEdge) {
            report_failed_check("I'm confused about the image width");
            comp->subsampled_width = cinfo->MCUs_per_row * comp->mcu_width * kBlockEdge;  // what the MCUs fill
        }
        // The record lists at most 10 blocks per MCU.
        if (cinfo->blocks_in_MCU + comp->mcu_blocks > kMaxBlocksInMcu) {
            // Tested before the membership list is written, so neither that list nor the local MCU
            // array in split_interleaved can overrun. A 4x2 component followed by a 2x2 one would
            // need 12 blocks and stops here.
            fail_decoding(cinfo, "Sampling factors too large for interleaved scan");
            return false;
        }
        // Records which component owns each block of an MCU: factors 2x2, 1x1, 1x1 give 0, 0, 0,
        // 0, 1, 2.
        for (int b = 0; b < comp->mcu_blocks; b++) cinfo->MCU_membership[cinfo->blocks_in_MCU++] = static_cast<int16_t>(ci);
    }
    return true;
}

// ---- MCU splitting --------------------------------------------------------------

void begin_mcu_split(jpeg_decompress_record* cinfo) { run_of(cinfo).interleave_noted = false; }
void end_mcu_split(jpeg_decompress_record*) {}

// Decodes one row of blocks straight into its destination, as an MCU is a single block here. The
// row is cleared first, so blocks not reached after a failure hold zeros.
void split_one_component(jpeg_decompress_record* cinfo, barray* image_data) {
    jblock* row = image_data[0][0];
    zero_memory(row, sizeof(jblock) * static_cast<size_t>(cinfo->MCUs_per_row));
    const jpeg_run_context& run = run_of(cinfo);
    for (int32_t mcu = 0; mcu < cinfo->MCUs_per_row; mcu++) {
        // decode_mcu returns no status to this loop; failure shows only in the run's flag, which
        // is therefore tested before each MCU.
        if (decoding_failed(run)) return;
        cinfo->methods->decode_mcu(cinfo, row + mcu);
    }
}

void split_interleaved(jpeg_decompress_record* cinfo, barray* image_data) {
    jpeg_run_context& run = run_of(cinfo);
    // begin_mcu_split clears this flag, so the message appears once per scan and not once per MCU
    // row.
    if (!run.interleave_noted) {
        run.interleave_noted = true;
        platform::ShowMessage("multi-components???");
    }
    for (int ci = 0; ci < cinfo->comps_in_scan; ci++) {
        const jpeg_component* comp = cinfo->cur_comp_info[ci];
        for (int r = 0; r < comp->mcu_height; r++)
            zero_memory(image_data[ci][r],
                        sizeof(jblock) * static_cast<size_t>(cinfo->MCUs_per_row) * comp->mcu_width);
    }
    jblock mcu_blocks[kMaxBlocksInMcu];
    for (int32_t mcu = 0; mcu < cinfo->MCUs_per_row; mcu++) {
        if (decoding_failed(run)) return;
        // The array is reused, so without clearing it decode_mcu would start from the previous
        // MCU's coefficients.
        zero_memory(mcu_blocks, sizeof mcu_blocks);
        cinfo->methods->decode_mcu(cinfo, mcu_blocks);
        // Blocks lie in the MCU component by component, and within a component row by row; blkn
        // walks that order while the copy spreads them over the component's rows. For a component
        // two blocks wide, MCU 3 fills columns 6 and 7.
        int blkn = 0;
        for (int ci = 0; ci < cinfo->comps_in_scan; ci++) {
            const jpeg_component* comp = cinfo->cur_comp_info[ci];
            for (int y = 0; y < comp->mcu_height; y++)
                for (int x = 0; x < comp->mcu_width; x++)
                    std::memcpy(image_data[ci][y][mcu * comp->mcu_width + x], mcu_blocks[blkn++], sizeof(jblock));
        }
    }
}

void inverse_dct_blocks(jpeg_decompress_record* cinfo, jpeg_component* comp, barray coef_rows, int block_rows,
                        sarray output_data) {
    // Covers the padded width, so blocks beyond the picture's right edge are transformed too.
    const int32_t blocks = comp->subsampled_width / kBlockEdge;
    const jpeg_run_context& run = run_of(cinfo);
    for (int br = 0; br < block_rows; br++) {
        for (int32_t b = 0; b < blocks; b++) {
            if (decoding_failed(run)) return;
            // The stride is the distance between two neighbouring row pointers, so the eight rows
            // of a block must be equally spaced in memory.
            inverse_dct(coef_rows[br][b], output_data[br * kBlockEdge] + b * kBlockEdge,
                        static_cast<int32_t>(output_data[br * kBlockEdge + 1] - output_data[br * kBlockEdge]),
                        cinfo->sample_range_limit);
        }
    }
}

// ---- smoothing ------------------------------------------------------------------

// x / 256 rounded to the nearest, halves away from zero.
inline int32_t div256_rounded(int32_t x) { return x < 0 ? -((128 - x) / 256) : (x + 128) / 256; }

// Estimates five low AC coefficients of each block from the DC values of its 3x3 neighbourhood.
// Input and output must be separate rows, because the unsmoothed input also serves as a neighbour
// of other rows.
void smooth_block_row(jpeg_decompress_record* cinfo, jpeg_component* comp, const jblock* above, const jblock* input,
                      const jblock* below, jblock* output) {
    const int32_t blocks = comp->subsampled_width / kBlockEdge;
    // Copying first means that every early return, edge block and rejected estimate leaves the
    // decoded coefficients in the output.
    copy_block_row(input, output, blocks);
    const quant_table* qt = comp->quant_tbl_no >= 0 && comp->quant_tbl_no < kNumQuantTables
                                ? cinfo->quant_tbl_ptrs[comp->quant_tbl_no]
                                : nullptr;
    // The neighbour rows are null at the top and bottom of the scan; without them or a
    // quantization table there is nothing to estimate from.
    if (!above || !below || !qt) return;
    const int16_t* q = qt->quantval;
    // The first and last blocks lack a neighbour on one side and stay as copied, so rows of fewer
    // than three blocks are not smoothed.
    for (int32_t b = 1; b + 1 < blocks; b++) {
        const int32_t d1 = above[b - 1][0], d2 = above[b][0], d3 = above[b + 1][0];
        const int32_t d4 = input[b - 1][0], d5 = input[b][0], d6 = input[b + 1][0];
        const int32_t d7 = below[b - 1][0], d8 = below[b][0], d9 = below[b + 1][0];
        jcoef* out = output[b];
        // Accepts an estimate only within half a quantizer step of the decoded value, where it is
        // still consistent with what was coded. With a decoded 0, a step of 16 and d4 - d6 = 40,
        // the estimate is (1440 + 128) / 256 = 6 and is taken; a difference of 100 gives 14, and
        // the 0 stays.
        auto replace = [&](int position, int32_t estimate_x256, int step) {
            int32_t estimate = div256_rounded(estimate_x256);
            int32_t difference = out[position] - estimate;
            if (2 * (difference < 0 ? -difference : difference) <= step) out[position] = static_cast<jcoef>(estimate);
        };
        // Weights in 256ths: each low AC term estimated from the DC values d1..d9 around d5 (slopes, curvatures, cross).
        replace(1, 36 * (d4 - d6), q[1]);
        // The positions are in natural order but the quantizer table is indexed in zigzag order,
        // hence the differing numbers: natural 2, 8, 9 and 16 are zigzag 5, 2, 4 and 3.
        replace(2, 9 * (d4 + d6 - 2 * d5), q[5]);
        replace(8, 36 * (d2 - d8), q[2]);
        replace(9, 5 * ((d1 - d3) - (d7 - d9)), q[4]);
        replace(16, 9 * (d2 + d8 - 2 * d5), q[3]);
    }
}

// ---- upsampling -------------------------------------------------------------------

void begin_upsampling(jpeg_decompress_record*) {}
void end_upsampling(jpeg_decompress_record*) {}

// Whole-ratio expansion by replication; a 1x1 ratio is a copy.
void upsample_integral(jpeg_decompress_record* cinfo, int which_component, int32_t input_cols, int input_rows,
                       int32_t output_cols, int output_rows, sarray input_data, sarray output_data) {
    const jpeg_component* comp = cinfo->cur_comp_info[which_component];
    // Both divisions are exact, because select_scan_methods rejects factors that do not divide the
    // maximum.
    const int h_expand = cinfo->max_h_samp_factor / comp->h_samp_factor;
    const int v_expand = cinfo->max_v_samp_factor / comp->v_samp_factor;
    // Bounded by both buffers, so the expanded row never passes output_cols: 112 output columns at
    // a ratio of 2 take at most 56 input columns.
    const int32_t cols = std::min(input_cols, output_cols / h_expand);
    for (int r = 0; r < input_rows && r * v_expand < output_rows; r++) {
        jsample* out = output_data[r * v_expand];
        const jsample* in = input_data[r];
        if (h_expand == 1) {
            std::memcpy(out, in, static_cast<size_t>(cols));
        } else {
            for (int32_t c = 0; c < cols; c++)
                for (int i = 0; i < h_expand; i++) out[c * h_expand + i] = in[c];
        }
        // The remaining output rows of this input row are copies of the one already widened, so
        // the horizontal expansion is done once.
        for (int i = 1; i < v_expand && r * v_expand + i < output_rows; i++)
            std::memcpy(output_data[r * v_expand + i], out, static_cast<size_t>(cols) * h_expand);
    }
}

bool select_scan_methods(jpeg_decompress_record* cinfo) {
    cinfo->methods->begin_mcu_split = begin_mcu_split;
    cinfo->methods->split_mcu_row = cinfo->comps_in_scan == 1 ? split_one_component : split_interleaved;
    cinfo->methods->inverse_dct_blocks = inverse_dct_blocks;
    cinfo->methods->end_mcu_split = end_mcu_split;
    cinfo->methods->begin_upsampling = begin_upsampling;
    cinfo->methods->end_upsampling = end_upsampling;
    for (int ci = 0; ci < cinfo->comps_in_scan; ci++) {
        const jpeg_component* comp = cinfo->cur_comp_info[ci];
        // Replication needs whole ratios: a factor of 2 under a maximum of 3 leaves a remainder
        // and fails the run. The factors must be nonzero by this point.
        if (cinfo->max_h_samp_factor % comp->h_samp_factor || cinfo->max_v_samp_factor % comp->v_samp_factor) {
            fail_decoding(cinfo, "Fractional upsampling not implemented yet");
            return false;
        }
        cinfo->methods->upsample_component[ci] = upsample_integral;
    }
    return true;
}

// ---- the pipeline ----------------------------------------------------------------

// Coefficients of one group (MCU row(s)) for every scan component.
struct coef_group {
    barray rows[kMaxComponents];
    int decoded_rows[kMaxComponents];  // block rows that exist in the scan
};

// Working buffers of one scan. The pipeline value-initializes it, so buffers that allocate skips
// stay null.
struct pipeline {
    int32_t rows_per_group;
    int32_t groups;
    int32_t fullsize_width;
    coef_group ring[3];  // above, current, below (only [0] without smoothing)
    coef_group smoothed;
    sarray sampled[kMaxComponents];
    sarray fullsize[2][kMaxComponents];  // a group waits here until the next is decoded
    sarray color_out[1];
};

// Builds a clamp by lookup: 256 zeros, the values 0 to 255, then 256 entries of 255. The stored
// pointer addresses the middle part, so index -5 reads 0 and index 300 reads 255.
void build_range_limit(jpeg_decompress_record* cinfo) {
    auto* table = static_cast<jsample*>(cinfo->services->alloc_small(cinfo->services, 3 * 256));
    std::memset(table, 0, 256);
    for (int i = 0; i < 256; i++) table[256 + i] = static_cast<jsample>(i);
    std::memset(table + 512, 255, 256);
    cinfo->sample_range_limit = table + 256;
}

int32_t blocks_per_row(const jpeg_component* comp) { return comp->subsampled_width / kBlockEdge; }

void allocate(jpeg_decompress_record* cinfo, pipeline& p) {
    jpeg_services* s = cinfo->services;
    const int ring_sets = cinfo->do_block_smoothing ? 3 : 1;
    for (int ci = 0; ci < cinfo->comps_in_scan; ci++) {
        const jpeg_component* comp = cinfo->cur_comp_info[ci];
        for (int k = 0; k < ring_sets; k++)
            p.ring[k].rows[ci] = s->alloc_small_barray(s, blocks_per_row(comp), comp->v_samp_factor);
        if (cinfo->do_block_smoothing)
            p.smoothed.rows[ci] = s->alloc_small_barray(s, blocks_per_row(comp), comp->v_samp_factor);
        // A component that is not needed still gets coefficient rows, since its blocks have to be
        // decoded to reach those that follow in the stream. It gets no sample buffers.
        if (!comp->component_needed) continue;
        p.sampled[ci] = s->alloc_small_sarray(s, comp->subsampled_width, comp->v_samp_factor * kBlockEdge);
        for (auto& fullsize : p.fullsize) fullsize[ci] = s->alloc_small_sarray(s, p.fullsize_width, p.rows_per_group);
    }
    // Without a conversion, emit_group passes the full-size rows directly to the output.
    if (cinfo->methods->convert_color) p.color_out[0] = s->alloc_small_sarray(s, p.fullsize_width, p.rows_per_group);
}

// Decodes group g; false when the run has failed.
bool decode_group(jpeg_decompress_record* cinfo, int32_t g, coef_group& target) {
    // In an interleaved scan one MCU row covers the whole group, so a single split call fills
    // every component.
    if (cinfo->comps_in_scan > 1) {
        cinfo->methods->split_mcu_row(cinfo, target.rows);
        for (int ci = 0; ci < cinfo->comps_in_scan; ci++) target.decoded_rows[ci] = cinfo->cur_comp_info[ci]->v_samp_factor;
        return !decoding_failed(cinfo);
    }
    const int v = cinfo->cur_comp_info[0]->v_samp_factor;
    target.decoded_rows[0] = 0;
    for (int i = 0; i < v; i++) {
        // With one component an MCU row is one block row, so a group takes up to v of them. For v
        // = 2 and 5 MCU rows, group 2 decodes row 4, stops at row 5 and records one decoded row.
        int64_t mcu_row = int64_t{g} * v + i;
        if (mcu_row >= cinfo->MCU_rows_in_scan) break;
        // The splitter writes to the first row it is given, so it receives a pointer already
        // advanced to block row i.
        barray row = target.rows[0] + i;
        cinfo->methods->split_mcu_row(cinfo, &row);
        target.decoded_rows[0]++;
        if (decoding_failed(cinfo)) return false;
    }
    return !decoding_failed(cinfo);
}

void smooth_group(jpeg_decompress_record* cinfo, const coef_group* above, const coef_group& current,
                  const coef_group* below, coef_group& output) {
    for (int ci = 0; ci < cinfo->comps_in_scan; ci++) {
        jpeg_component* comp = cinfo->cur_comp_info[ci];
        output.decoded_rows[ci] = current.decoded_rows[ci];
        if (!comp->component_needed) continue;
        const int n = current.decoded_rows[ci];
        for (int j = 0; j < n; j++) {
            // The row above comes from this group, or for the first row from the last decoded row
            // of the previous group. The row below is found likewise, and is null where no decoded
            // row exists.
            const jblock* up = j > 0 ? current.rows[ci][j - 1]
                                     : above ? above->rows[ci][above->decoded_rows[ci] - 1] : nullptr;
            const jblock* down = j + 1 < n ? current.rows[ci][j + 1]
                                           : below && below->decoded_rows[ci] > 0 ? below->rows[ci][0] : nullptr;
            cinfo->methods->smooth_block_row(cinfo, comp, up, current.rows[ci][j], down, output.rows[ci][j]);
        }
    }
}

// A component at the full sampling rate whose rows are as long as the
// output's needs no upsampling: its inverse DCT writes the output rows.
bool at_full_size(const jpeg_decompress_record* cinfo, const pipeline& p, const jpeg_component* comp) {
    return comp->h_samp_factor == cinfo->max_h_samp_factor && comp->v_samp_factor == cinfo->max_v_samp_factor &&
           comp->subsampled_width == p.fullsize_width;
}

// Inverse DCT and upsampling of group g into fullsize[g % 2].
void reconstruct_group(jpeg_decompress_record* cinfo, pipeline& p, int32_t g, const coef_group& coefs) {
    for (int ci = 0; ci < cinfo->comps_in_scan; ci++) {
        jpeg_component* comp = cinfo->cur_comp_info[ci];
        if (!comp->component_needed) continue;
        const int n = coefs.decoded_rows[ci];
        const bool direct = at_full_size(cinfo, p, comp);
        // Alternating between two buffers keeps group g - 1 intact until it has been written out.
        sarray samples = direct ? p.fullsize[g % 2][ci] : p.sampled[ci];
        cinfo->methods->inverse_dct_blocks(cinfo, comp, coefs.rows[ci], n, samples);
        // Block rows below the scan's last MCU row repeat its last sample row.
        for (int r = n * kBlockEdge; r < comp->v_samp_factor * kBlockEdge && n > 0; r++)
            std::memcpy(samples[r], samples[n * kBlockEdge - 1], static_cast<size_t>(comp->subsampled_width));
        if (!direct)
            cinfo->methods->upsample_component[ci](cinfo, ci, comp->subsampled_width,
                                                   comp->v_samp_factor * kBlockEdge, p.fullsize_width,
                                                   p.rows_per_group, p.sampled[ci], p.fullsize[g % 2][ci]);
    }
}

void emit_group(jpeg_decompress_record* cinfo, pipeline& p, int32_t g) {
    // Cuts the padding rows off the last group: for a height of 20 and groups of 16, group 1
    // writes 4 rows.
    int rows = static_cast<int>(
        std::min<int64_t>(p.rows_per_group, int64_t{cinfo->image_height} - int64_t{g} * p.rows_per_group));
    // Components are indexed by their place in the frame for conversion.
    sarray by_frame_index[kMaxComponents] = {};
    // Places for components that are not needed stay null, because no full-size buffer was
    // allocated for them.
    for (int ci = 0; ci < cinfo->comps_in_scan; ci++)
        by_frame_index[cinfo->cur_comp_info[ci]->component_index] = p.fullsize[g % 2][ci];
    if (cinfo->methods->convert_color) {
        cinfo->methods->convert_color(cinfo, rows, cinfo->image_width, by_frame_index, p.color_out);
        cinfo->methods->write_pixel_rows(cinfo, rows, p.color_out);
    } else {
        cinfo->methods->write_pixel_rows(cinfo, rows, by_frame_index);
    }
}

void run_decompression_pipeline(jpeg_decompress_record* cinfo) {
    jpeg_decompress_methods* m = cinfo->methods;
    pipeline p{};
    p.rows_per_group = cinfo->max_v_samp_factor * kBlockEdge;
    p.fullsize_width = round_up(cinfo->image_width, cinfo->max_h_samp_factor * kBlockEdge);

    if (cinfo->comps_in_scan == 1)
        noninterleaved_scan_layout(cinfo);
    else if (!interleaved_scan_setup(cinfo))
        return;
    if (!select_scan_methods(cinfo)) return;
    if (cinfo->comps_in_scan == 1) {
        const int v = cinfo->cur_comp_info[0]->v_samp_factor;
        // Rounds up, so leftover MCU rows form a final short group: 5 rows at v = 2 make 3 groups.
        p.groups = (cinfo->MCU_rows_in_scan + v - 1) / v;
    } else {
        p.groups = cinfo->MCU_rows_in_scan;
    }
    cinfo->total_passes++;
    build_range_limit(cinfo);
    allocate(cinfo, p);
    cinfo->services->realize_big_arrays(cinfo->services, 0, 0, 0);
    m->begin_entropy_decoding(cinfo);
    if (decoding_failed(cinfo)) return;
    m->begin_upsampling(cinfo);
    m->begin_mcu_split(cinfo);

    if (!cinfo->do_block_smoothing) {
        // Output lags decoding by one group: decode 0, decode 1, write 0, decode 2, write 1. If
        // decoding group g fails, the run ends with group g - 1 unwritten.
        for (int32_t g = 0; g < p.groups; g++) {
            if (!decode_group(cinfo, g, p.ring[0])) return;
            reconstruct_group(cinfo, p, g, p.ring[0]);
            if (g > 0) emit_group(cinfo, p, g - 1);
            if (decoding_failed(cinfo)) return;
        }
    } else {
        coef_group* above = &p.ring[0];
        coef_group* current = &p.ring[1];
        coef_group* below = &p.ring[2];
        // Smoothing looks one group ahead, so two groups are decoded before the first is
        // reconstructed.
        if (!decode_group(cinfo, 0, *current)) return;
        if (p.groups > 1 && !decode_group(cinfo, 1, *below)) return;
        for (int32_t g = 0; g < p.groups; g++) {
            if (g > 0) {
                // Only the pointers rotate. The oldest group's storage becomes the target for
                // group g + 1, which is possible because its rows are no longer needed as
                // neighbours.
                coef_group* freed = above;
                above = current;
                current = below;
                below = freed;
                if (g + 1 < p.groups && !decode_group(cinfo, g + 1, *below)) return;
            }
            // After the last rotation below still holds an old group, so null is passed in its
            // place; the same is done for above at the first group. The result goes to separate
            // storage, leaving current unsmoothed for use as the next group's upper neighbour.
            smooth_group(cinfo, g > 0 ? above : nullptr, *current, g + 1 < p.groups ? below : nullptr, p.smoothed);
            reconstruct_group(cinfo, p, g, p.smoothed);
            if (g > 0) emit_group(cinfo, p, g - 1);
            if (decoding_failed(cinfo)) return;
        }
    }
    // Writes the group still waiting because of the one-group lag. The loops and this call
    // presuppose at least one group.
    emit_group(cinfo, p, p.groups - 1);
    if (decoding_failed(cinfo)) return;

    m->end_mcu_split(cinfo);
    m->end_upsampling(cinfo);
    m->end_entropy_decoding(cinfo);
    m->read_scan_trailer(cinfo);
    cinfo->completed_passes++;
    // Looks for a further scan header after the trailer; a second scan is reported but not
    // decoded.
    if (m->read_scan_header(cinfo)) report_failed_check("Didn't expect more than one scan");
}

}  // namespace

void select_block_smoothing(jpeg_decompress_record* cinfo) { cinfo->methods->smooth_block_row = smooth_block_row; }

void select_decompression_controller(jpeg_decompress_record* cinfo) {
    // One scan must hold every component of the frame.
    if (cinfo->comps_in_scan != cinfo->num_components) {
        // The pipeline method is not set on this path, so the failed flag must be tested before
        // calling through the table.
        fail_decoding(cinfo, "Multiple-scan support was not compiled");
        return;
    }
    cinfo->methods->run_decompression_pipeline = run_decompression_pipeline;
}

}  // namespace ostrel::jpeg
