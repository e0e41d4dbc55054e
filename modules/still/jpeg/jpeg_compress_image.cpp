// compress_image: initial set-up, method selection and the stage order of
// one compression run.
#include <algorithm>

#include "modules/still/jpeg/jpeg_run_context.h"
#include "modules/still/jpeg/jpeg_compress.h"

namespace ostrel::jpeg {

namespace {

// Needs two loops, because a component's size depends on the largest factors over all components.
void initial_setup(jpeg_compress_record* cinfo) {
    cinfo->max_h_samp_factor = 1;
    cinfo->max_v_samp_factor = 1;
    for (int ci = 0; ci < cinfo->num_components; ci++) {
        jpeg_component& comp = cinfo->comp_info[ci];
        if (comp.h_samp_factor < 1 || comp.h_samp_factor > 4 || comp.v_samp_factor < 1 || comp.v_samp_factor > 4)
            end_run_on_failed_check("Bogus sampling factors");
        cinfo->max_h_samp_factor = std::max(cinfo->max_h_samp_factor, comp.h_samp_factor);
        cinfo->max_v_samp_factor = std::max(cinfo->max_v_samp_factor, comp.v_samp_factor);
    }
    for (int ci = 0; ci < cinfo->num_components; ci++) {
        jpeg_component& comp = cinfo->comp_info[ci];
        comp.component_index = static_cast<int16_t>(ci);
        // Rounds up so that a partial sample still counts: a width of 101 with factor 1 against a
        // maximum of 2 gives 51. The product is taken in 64 bits so that a wide picture cannot
        // overflow it.
        comp.true_comp_width = static_cast<int32_t>(
            (int64_t{cinfo->image_width} * comp.h_samp_factor + cinfo->max_h_samp_factor - 1) / cinfo->max_h_samp_factor);
        comp.true_comp_height = static_cast<int32_t>(
            (int64_t{cinfo->image_height} * comp.v_samp_factor + cinfo->max_v_samp_factor - 1) / cinfo->max_v_samp_factor);
    }
}

}  // namespace

void compress_image(jpeg_compress_record* cinfo) {
    jpeg_compress_methods* m = cinfo->methods;
    // The controllers add to these counters, so they restart at zero for each run.
    cinfo->total_passes = 0;
    cinfo->completed_passes = 0;
    m->begin_input(cinfo);
    select_jfif_writer(cinfo);
    initial_setup(cinfo);

    select_color_in(cinfo);
    // Overrides any earlier setting, because the Huffman encoder is the one selected next.
    cinfo->arith_code = 0;
    select_huffman_encoder(cinfo);
    select_compression_controller(cinfo);

    m->begin_color_in(cinfo);
    m->write_file_header(cinfo);
    m->run_compression_pipeline(cinfo);
    m->write_file_trailer(cinfo);
    m->end_color_in(cinfo);
    m->end_input(cinfo);
    // Comes last because the row buffers and the component records were allocated through these
    // same services.
    cinfo->services->free_all(cinfo->services);
}

}  // namespace ostrel::jpeg
