// The encoder's input: rows of a grey float LumImage.
#include "imaging/LumImage.h"
#include "modules/still/jpeg/jpeg_run_context.h"
#include "modules/still/jpeg/jpeg_compress.h"
#include "toolkit/dsp/CodecKernels.h"

namespace ostrel::jpeg {

namespace {

void begin_input(jpeg_compress_record* cinfo) {
    const LumImage* image = run_of(cinfo).state.input_image;
    run_of(cinfo).state.input_row = 0;
    cinfo->input_components = 1;
    cinfo->in_color_space = CS_GRAYSCALE;
    cinfo->image_width = image->ncol;
    cinfo->image_height = image->nrow;
    cinfo->data_precision = 8;
    jpeg_services* services = cinfo->services;
    if (services->trace_level >= 1) {
        services->message_params[0] = image->ncol;
        services->message_params[1] = image->nrow;
        trace(cinfo->services, 1, "Ostrel LUMIMAGE");
    }
}

// Each sample is the low 8 bits of the value truncated toward zero (the
// picture's values are 0..255); values no integer can hold count as 0
// instead of being undefined.
void read_input_row(jpeg_compress_record* cinfo, jsample** pixel_row) {
    jpeg_codec_state& state = run_of(cinfo).state;
    const float* source = state.input_image->FloatPlane(0) + int64_t{state.input_row} * cinfo->image_width;
    dsp::Kernels().floatToSamples(source, pixel_row[0], static_cast<size_t>(cinfo->image_width));
    state.input_row++;
}

void end_input(jpeg_compress_record*) {}

}  // namespace

void select_image_reader(jpeg_compress_record* cinfo, const LumImage* image) {
    jpeg_codec_state& state = run_of(cinfo).state;
    state.input_image = image;
    state.input_row = 0;
    cinfo->methods->begin_input = begin_input;
    cinfo->methods->read_input_row = read_input_row;
    cinfo->methods->end_input = end_input;
}

}  // namespace ostrel::jpeg
