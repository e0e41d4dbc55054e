#pragma once
// The decoder's stages and their selection routines. Like the encoder's,
// each selection writes its operations into the record's method table and
// the stages reach one another only through it.
//
// A corrupted stream is the normal case here (the channel simulation flips
// bits of headers and data alike). Every check that cannot be survived sets
// the run's decode-failed flag, and the loops stop at their next test of
// it; nothing is read or written outside the records and tables first.
#include <array>
#include <cstdint>
#include <cstdio>

#include "modules/still/jpeg/jpeg_records.h"
#include "modules/still/jpeg/jpeg_run_context.h"

struct LumImage;

namespace ostrel::jpeg {

// Natural-order table with 16 extra entries for positions 64..79, which a
// corrupted run length can reach: they all go to coefficient 0.
extern const std::array<int, 80> natural_order_extended;

// Marks the run as undecodable (after the check's silent report).
void fail_decoding(jpeg_decompress_record* cinfo, const char* message);
// The same where no check is reported (a missing quantization table, a
// restart marker among the headers, a row that does not fit the picture).
void stop_decoding(jpeg_decompress_record* cinfo, const char* reason);
inline bool decoding_failed(const jpeg_run_context& run) { return run.state.decode_failed != 0; }
inline bool decoding_failed(const jpeg_decompress_record* cinfo) { return decoding_failed(run_of(cinfo)); }

// JpegDecoder on an open stream (the fuzz target feeds memory streams):
// the whole run with its messages; returns the flipped-bit count.
// `failure`, when given, receives why the run first failed (null: it did
// not), a string literal. `scanDataShort`, when given, tells whether the
// scan's data ended before its last MCU (a cut file): the missing MCUs were
// decoded from zeros. That shows no message here, since channel errors cut
// scans short as a matter of course; a caller reading a file decides.
// A read of the stream that fails ends the run there, without a message
// here: `readError` receives its errno (0: none), and the caller, who knows
// the file's name, names it.
int decode_jpeg_stream(std::FILE* file, LumImage* out, int smoothing, float p, const char** failure = nullptr,
                       bool* scanDataShort = nullptr, int* readError = nullptr);

// The run (JpegDecoder.cpp).
void set_decompress_defaults(jpeg_decompress_record* cinfo, jboolean standard_buffering);
void decompress_image(jpeg_decompress_record* cinfo);

// Stage selections.
void select_marker_reader(jpeg_decompress_record* cinfo);            // jpeg_marker_reader.cpp
void install_input_methods(jpeg_decompress_record* cinfo);          // refill (the channel), comments
void select_output_module(jpeg_decompress_record* cinfo, LumImage* out);  // JpegDecoder.cpp
void select_color_out(jpeg_decompress_record* cinfo);                // JpegDecoder.cpp
void select_huffman_decoder(jpeg_decompress_record* cinfo);          // jpeg_huffman_decoder.cpp
void select_block_smoothing(jpeg_decompress_record* cinfo);          // jpeg_decompress_controller.cpp
void select_decompression_controller(jpeg_decompress_record* cinfo);  // jpeg_decompress_controller.cpp

// Input buffer (jpeg_marker_reader.cpp): the next byte, refilling through
// the channel when the buffer is empty; and pushing one byte back.
inline int read_byte(jpeg_decompress_record* cinfo) {
    if (--cinfo->bytes_in_buffer < 0) return cinfo->methods->refill_input(cinfo);
    return *cinfo->next_input_byte++;
}
// Room for at least two bytes is always there: they follow a read, and the
// buffer keeps spare bytes in front of each refill.
inline void unread_byte(jpeg_decompress_record* cinfo, int byte) {
    if (cinfo->next_input_byte <= cinfo->input_buffer) return;
    *--cinfo->next_input_byte = static_cast<uint8_t>(byte);
    cinfo->bytes_in_buffer++;
}
// The next marker code: skips to a 0xFF, past further 0xFF bytes, and over
// stuffed zeros.
int next_marker(jpeg_decompress_record* cinfo);

// Integer inverse DCT (Loeffler, Ligtenberg, Moschytz; jpeg_idct.cpp) of
// one block of dequantized coefficients in natural order into an 8x8 patch
// of samples; `stride` is the distance between output rows. Outputs are
// level-shifted and clamped through the range-limit table (which addresses
// -256..511; the transform's results are held to that span first).
void inverse_dct(const int16_t coef[64], uint8_t* output, int32_t stride, const jsample* range_limit);

}  // namespace ostrel::jpeg
