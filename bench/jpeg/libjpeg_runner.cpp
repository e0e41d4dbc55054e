/*
 * Codes and decodes 8-bit grey pictures through libjpeg one row at a time over a stdio file, each
 * call building and destroying its own codec object so that no state carries over.
 */
#include "bench/jpeg/libjpeg_runner.h"

#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on

bool LibjpegEncode(const std::vector<uint8_t>& samples, int rows, int cols, int quality, bool optimize,
                   int restartRows, const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = static_cast<JDIMENSION>(cols);
    c.image_height = static_cast<JDIMENSION>(rows);
    c.input_components = 1;
    c.in_color_space = JCS_GRAYSCALE;
    // Needs in_color_space already set, and resets the coding options, so quality, DCT, table and
    // restart choices must follow it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    c.dct_method = JDCT_ISLOW;
    c.optimize_coding = optimize ? TRUE : FALSE;
    // Counted in MCU rows: 1 on a 512-wide grey picture means a restart every 64 blocks, 0 means
    // none.
    c.restart_in_rows = restartRows;
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        // The library advances next_scanline itself; with 512 columns, row 3 starts at sample
        // 1536.
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + static_cast<size_t>(c.next_scanline) * cols);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // Closing flushes buffered bytes, so a late write error can still turn the result false.
    return std::fclose(f) == 0;
}

bool LibjpegDecode(const std::string& path, std::vector<uint8_t>& samples) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    jpeg_read_header(&d, TRUE);
    // jpeg_read_header fills in default decoding settings, so overrides belong between it and
    // jpeg_start_decompress.
    d.dct_method = JDCT_ISLOW;
    d.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&d);
    // The output size is settled by jpeg_start_decompress, hence the buffer is sized only now.
    const size_t width = d.output_width;
    samples.resize(width * d.output_height);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = samples.data() + static_cast<size_t>(d.output_scanline) * width;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    std::fclose(f);
    return true;
}
