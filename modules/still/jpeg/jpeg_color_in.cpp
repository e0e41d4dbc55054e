// Colour conversion on input. This coder writes grey files from grey input:
// the reader fills the rows in place.
#include "modules/still/jpeg/jpeg_run_context.h"
#include "modules/still/jpeg/jpeg_compress.h"

namespace ostrel::jpeg {

namespace {

void begin_color_in(jpeg_compress_record*) {}

void read_grey_rows(jpeg_compress_record* cinfo, int32_t rows_to_read, sarray* image_data) {
    for (int32_t row = 0; row < rows_to_read; row++) cinfo->methods->read_input_row(cinfo, image_data[0] + row);
}

void end_color_in(jpeg_compress_record*) {}

}  // namespace

void select_color_in(jpeg_compress_record* cinfo) {
    if (cinfo->in_color_space == CS_GRAYSCALE && cinfo->input_components != 1)
        report_failed_check("Bogus input colorspace");
    if (cinfo->jpeg_color_space == CS_GRAYSCALE && cinfo->num_components != 1)
        report_failed_check("Bogus JPEG colorspace");
    // Only grey to grey is carried; anything else would read rows that are not there.
    if (cinfo->in_color_space != CS_GRAYSCALE || cinfo->jpeg_color_space != CS_GRAYSCALE ||
        cinfo->input_components != 1 || cinfo->num_components != 1)
        end_run_on_failed_check("Unsupported color conversion request");
    cinfo->methods->begin_color_in = begin_color_in;
    cinfo->methods->read_sample_rows = read_grey_rows;
    cinfo->methods->end_color_in = end_color_in;
}

}  // namespace ostrel::jpeg
