// Block extraction: 8x8 samples, level shift, forward DCT, quantization in
// zig-zag order (one kernel per block); each MCU goes to the output method
// the controller names.
#include "modules/still/jpeg/jpeg_run_context.h"
#include "modules/still/jpeg/jpeg_compress.h"
#include "modules/still/jpeg/jpeg_tables.h"
#include "toolkit/dsp/CodecKernels.h"

namespace ostrel::jpeg {

namespace {

void begin_extraction(jpeg_compress_record* cinfo) {
    jpeg_run_context& run = run_of(cinfo);
    run.mcu = static_cast<jblock*>(cinfo->services->alloc_small(cinfo->services, sizeof(jblock) * kMaxBlocksInMcu));
    // The quantizer steps of each table the scan uses, in natural order and
    // scaled like the DCT's outputs, with their reciprocals.
    for (int ci = 0; ci < cinfo->comps_in_scan; ci++) {
        const int t = cinfo->cur_comp_info[ci]->quant_tbl_no;
        int32_t steps[kBlockSize];
        for (int k = 0; k < kBlockSize; k++)
            steps[natural_order[k]] = cinfo->quant_tbl_ptrs[t]->quantval[k] * kDctScale;
        dsp::MakeQuantDivisors(steps, run.quant_divisors[t]);
    }
}

// component_data[ci] holds mcu_rows MCU rows of each scan component.
void extract_mcu_rows(jpeg_compress_record* cinfo, sarray* component_data, int32_t mcu_rows,
                      mcu_output_method output) {
    const dsp::CodecKernels& kernels = dsp::Kernels();
    jpeg_run_context& run = run_of(cinfo);
    for (int32_t mcu_row = 0; mcu_row < mcu_rows; mcu_row++) {
        for (int32_t mcu_col = 0; mcu_col < cinfo->MCUs_per_row; mcu_col++) {
            int blkn = 0;
            for (int ci = 0; ci < cinfo->comps_in_scan; ci++) {
                const jpeg_component* comp = cinfo->cur_comp_info[ci];
                const dsp::QuantDivisors& divisors = run.quant_divisors[comp->quant_tbl_no];
                // The DCT, then c / q rounded once to the nearest step, halves
                // away from zero; c carries the DCT's fractional bits, so the
                // step is scaled alike.
                for (int yb = 0; yb < comp->mcu_height; yb++) {
                    const jsample* const* rows = component_data[ci] + (mcu_row * comp->mcu_height + yb) * kBlockEdge;
                    for (int xb = 0; xb < comp->mcu_width; xb++)
                        kernels.jpegForwardBlock(rows, (mcu_col * comp->mcu_width + xb) * kBlockEdge, divisors,
                                                 run.mcu[blkn++]);
                }
            }
            output(cinfo, run.mcu);
        }
    }
}

void end_extraction(jpeg_compress_record* cinfo) {
    jpeg_run_context& run = run_of(cinfo);
    cinfo->services->free_small(cinfo->services, run.mcu);
    run.mcu = nullptr;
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
