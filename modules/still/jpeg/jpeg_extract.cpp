// Block extraction: 8x8 samples, level shift, forward DCT, quantization in
// zig-zag order; each MCU goes to the output method the controller names.
#include "modules/still/jpeg/jpeg_run_context.h"
#include "modules/still/jpeg/jpeg_compress.h"
#include "modules/still/jpeg/jpeg_tables.h"

namespace ostrel::jpeg {

namespace {

void begin_extraction(jpeg_compress_record* cinfo) {
    current_run().mcu = static_cast<jblock*>(cinfo->services->alloc_small(sizeof(jblock) * kMaxBlocksInMcu));
}

// c / q rounded once to the nearest step, halves away from zero; c carries
// the DCT's fractional bits, so the step is scaled alike.
void quantize_block(const int32_t* dct, const quant_table* qtable, jcoef* out) {
    for (int k = 0; k < kBlockSize; k++) {
        int32_t q = qtable->quantval[k] * kDctScale;
        int32_t c = dct[natural_order[k]];
        c = c < 0 ? -((-c + q / 2) / q) : (c + q / 2) / q;
        out[k] = static_cast<jcoef>(c);
    }
}

void extract_block(const sarray rows, int32_t first_row, int32_t first_col, const quant_table* qtable, jcoef* out) {
    int32_t workspace[kBlockSize];
    for (int r = 0; r < kBlockEdge; r++) {
        const jsample* in = rows[first_row + r] + first_col;
        for (int c = 0; c < kBlockEdge; c++) workspace[r * kBlockEdge + c] = int32_t{in[c]} - kCentreSample;
    }
    forward_dct(workspace);
    quantize_block(workspace, qtable, out);
}

// component_data[ci] holds mcu_rows MCU rows of each scan component.
void extract_mcu_rows(jpeg_compress_record* cinfo, sarray* component_data, int32_t mcu_rows,
                      mcu_output_method output) {
    for (int32_t mcu_row = 0; mcu_row < mcu_rows; mcu_row++) {
        for (int32_t mcu_col = 0; mcu_col < cinfo->MCUs_per_row; mcu_col++) {
            int blkn = 0;
            for (int ci = 0; ci < cinfo->comps_in_scan; ci++) {
                const jpeg_component* comp = cinfo->cur_comp_info[ci];
                const quant_table* qtable = cinfo->quant_tbl_ptrs[comp->quant_tbl_no];
                for (int yb = 0; yb < comp->mcu_height; yb++)
                    for (int xb = 0; xb < comp->mcu_width; xb++)
                        extract_block(component_data[ci], (mcu_row * comp->mcu_height + yb) * kBlockEdge,
                                      (mcu_col * comp->mcu_width + xb) * kBlockEdge, qtable, current_run().mcu[blkn++]);
            }
            output(cinfo, current_run().mcu);
        }
    }
}

void end_extraction(jpeg_compress_record* cinfo) {
    cinfo->services->free_small(current_run().mcu);
    current_run().mcu = nullptr;
}

}  // namespace

void select_extraction(jpeg_compress_record* cinfo) {
    for (int ci = 0; ci < cinfo->comps_in_scan; ci++) {
        int t = cinfo->cur_comp_info[ci]->quant_tbl_no;
        if (t < 0 || t >= kNumQuantTables || !cinfo->quant_tbl_ptrs[t])
            end_run_on_failed_check("Quantization table 0x%02x was not defined", t);
    }
    cinfo->methods->begin_extraction = begin_extraction;
    cinfo->methods->extract_mcu_rows = extract_mcu_rows;
    cinfo->methods->end_extraction = end_extraction;
}

}  // namespace ostrel::jpeg
