#pragma once
// The encoder's stages and their selection routines. Each selection writes
// its operations into the record's method table; stages reach one another
// only through that table.
#include <cstdint>

#include "modules/still/jpeg/jpeg_records.h"

struct LumImage;

namespace ostrel::jpeg {

// Parameters (jpeg_compress_params.cpp).
int quality_to_scale(int quality);
void add_quant_table(jpeg_compress_record* cinfo, int which_table, const int16_t* basic_table, int scale_factor,
                     jboolean force_baseline);
void set_quality(jpeg_compress_record* cinfo, int quality, jboolean force_baseline);
void set_compress_defaults(jpeg_compress_record* cinfo, int quality, jboolean force_baseline);
void set_grey_defaults(jpeg_compress_record* cinfo);
// Defines table 0 from the program table of that number; false (after its
// message) for a number outside 0..3.
bool read_quant_tables(jpeg_compress_record* cinfo, int table, int scale_factor);
void add_huffman_table(huffman_table** slot, const uint8_t* bits, const uint8_t* values, int num_values);
void install_huffman_tables(jpeg_compress_record* cinfo, jboolean fixed_length);

// The run (jpeg_compress_image.cpp).
void compress_image(jpeg_compress_record* cinfo);

// Stage selections.
void select_image_reader(jpeg_compress_record* cinfo, const LumImage* image);
void select_jfif_writer(jpeg_compress_record* cinfo);
void select_color_in(jpeg_compress_record* cinfo);
void select_sampling(jpeg_compress_record* cinfo);  // edge expansion and downsampling
void select_extraction(jpeg_compress_record* cinfo);
void select_huffman_encoder(jpeg_compress_record* cinfo);
void select_compression_controller(jpeg_compress_record* cinfo);

// Integer forward DCT (Loeffler, Ligtenberg, Moschytz) of one 8x8 block of
// level-shifted samples in natural order, in place; outputs are 8 times the
// T.81 FDCT coefficients (kDctScale), rounded.
inline constexpr int kDctScale = 8;
void forward_dct(int32_t data[64]);

// Huffman helpers (jpeg_huffman_encoder.cpp).
// Codes and lengths of every symbol by T.81 Annex C; symbols without a code get length 0.
void derive_encoder_table(huffman_table* table);
// Code lengths and symbol order of an optimal table for 257 counters
// (T.81 Annex K.2), lengths limited to 16 bits; freq[256] is overwritten.
void generate_optimal_table(huffman_table* table, int64_t freq[257]);

}  // namespace ostrel::jpeg
