// Edge expansion and downsampling. The grey component is sampled 1x1, so
// downsampling is a plain copy of the rows.
#include <cstring>

#include "modules/still/jpeg/jpeg_run_context.h"
#include "modules/still/jpeg/jpeg_compress.h"
#include "modules/still/jpeg/jpeg_memory.h"

namespace ostrel::jpeg {

namespace {

// Pads every row on the right by repeating its last sample and the group
// at the bottom by repeating its last row.
void expand_edges(jpeg_compress_record* cinfo, int32_t input_cols, int32_t input_rows, int32_t output_cols,
                  int32_t output_rows, sarray* image_data) {
    for (int ci = 0; ci < cinfo->num_components; ci++) {
        sarray rows = image_data[ci];
        if (output_cols > input_cols && input_cols > 0) {
            for (int32_t r = 0; r < input_rows; r++) {
                jsample* row = rows[r];
                std::memset(row + input_cols, row[input_cols - 1], static_cast<size_t>(output_cols - input_cols));
            }
        }
        if (input_rows > 0)
            for (int32_t r = input_rows; r < output_rows; r++) copy_sample_rows(rows, input_rows - 1, rows, r, 1, output_cols);
    }
}

void begin_downsampling(jpeg_compress_record*) {}

void fullsize_downsample(jpeg_compress_record*, int, int32_t output_cols, int32_t output_rows, sarray input_data,
                         sarray output_data) {
    copy_sample_rows(input_data, 0, output_data, 0, output_rows, output_cols);
}

void end_downsampling(jpeg_compress_record*) {}

}  // namespace

void select_sampling(jpeg_compress_record* cinfo) {
    if (cinfo->CCIR601_sampling) end_run_on_failed_check("CCIR601 downsampling not implemented yet");
    cinfo->methods->expand_edges = expand_edges;
    cinfo->methods->begin_downsampling = begin_downsampling;
    cinfo->methods->end_downsampling = end_downsampling;
    for (int ci = 0; ci < cinfo->num_components && ci < kMaxComponents; ci++) {
        const jpeg_component& comp = cinfo->comp_info[ci];
        // The 2:1 and integral-ratio variants are not carried: the grey picture never needs them.
        if (comp.h_samp_factor != cinfo->max_h_samp_factor || comp.v_samp_factor != cinfo->max_v_samp_factor)
            end_run_on_failed_check("Fractional downsampling not implemented yet");
        cinfo->methods->downsample_component[ci] = fullsize_downsample;
    }
}

}  // namespace ostrel::jpeg
