#pragma once
// One encoder or decoder run's state, its error handling and traces.
//
// Every stage keeps what it needs between calls in the run's context,
// jpeg_run_context, which the entry point owns for exactly the run. The
// stages reach it through the record they are handed (its services point
// back at the run); there is no process-wide active run. When the context
// goes (after a finished or a failed run alike) it releases whatever the
// run's memory manager still holds, so nothing of a run outlives it.
#include <cstdint>
#include <string>

#include "modules/still/jpeg/jpeg_records.h"
#include "toolkit/dsp/CodecKernels.h"

struct LumImage;

namespace ostrel::jpeg {

struct jpeg_codec_state {
    jboolean decode_failed;

    // JFIF writer: count instead of write.
    jboolean count_only;
    int64_t byte_counter;
    int write_error;  // errno of the first write of the file that failed (0: none); nothing is written after it

    // Decoder input refill: simulated channel.
    jboolean channel_errors;
    float error_probability;
    int32_t flipped_bits;

    const LumImage* input_image;
    int32_t input_row;
    LumImage* output_image;
    int32_t output_row;
};

// The Huffman coder's output: the kernels' bit writer (whole 32-bit words
// go out at once) into a buffer handed on when it fills.
struct bit_writer {
    dsp::JpegBitWriter bits;  // bits.next points into output_buffer
    uint8_t* output_buffer;
};

// The Huffman decoder's bit accumulator for reading.
struct bit_reader {
    uint64_t buffer;  // valid bits are the low `bits_left` bits
    int bits_left;
    bool premature_end;  // the data ran into a marker; zeros stand in for it
    int padded_bits;     // of the valid bits, how many (the lowest) are such zeros
};

// The optimizing compression controller's stored scan.
struct stored_scan {
    big_barray blocks;
    int32_t mcus_per_stored_row;
    int64_t mcus_stored;
    int64_t mcus_in_scan;
};

// What the memory manager has handed out (jpeg_memory.cpp).
struct small_header;
struct small_array_header;
struct memory_lists {
    small_header* small_list = nullptr;
    small_array_header* sarray_list = nullptr;
    small_array_header* barray_list = nullptr;
    big_sarray_control* big_sarray_list = nullptr;
    big_barray_control* big_barray_list = nullptr;
};

struct jpeg_run_context {
    jpeg_run_context();
    ~jpeg_run_context();
    jpeg_run_context(const jpeg_run_context&) = delete;
    jpeg_run_context& operator=(const jpeg_run_context&) = delete;

    jpeg_services services{};  // error handling and memory manager, set up by the constructor
    jpeg_codec_state state{};
    const char* decode_failure = nullptr;  // why decoding stopped, for tests

    // Memory manager.
    memory_lists memory;
    int32_t max_memory_to_use = 0;
    int64_t total_taken = 0;

    // Encoder stages.
    jblock* mcu = nullptr;              // block extraction
    dsp::QuantDivisors quant_divisors[kNumQuantTables]{};  // block extraction
    stored_scan scan{};                 // optimizing controller
    bit_writer writer{};                // Huffman encoder

    // Decoder stages.
    bit_reader bits{};               // Huffman decoder
    bool scan_data_short = false;    // some MCU was decoded from zeros past the scan's data
    int read_error = 0;              // errno of a read of the file that failed: the run ends there
    int frame_marker = 0;            // the frame marker the headers reached (0: none)
    bool interleave_noted = false;   // the interleaved-scan notice is shown once per run

    // Huffman tables of the scan's components (encoder or decoder).
    const huffman_table* dc_tables[kMaxComponents]{};
    const huffman_table* ac_tables[kMaxComponents]{};
    // The encoder's code-and-length words of those.
    dsp::JpegHuffmanCodes dc_codes[kMaxComponents]{};
    dsp::JpegHuffmanCodes ac_codes[kMaxComponents]{};
    // The decoder's one-look-up tables of those (jpeg_huffman_decoder.cpp),
    // taken from the run's memory.
    const uint32_t* dc_fast[kMaxComponents]{};
    const uint32_t* ac_fast[kMaxComponents]{};
};

// The run a stage works for, reached through the record it was handed.
inline jpeg_run_context& run_of(const jpeg_services* services) { return *services->run; }
inline jpeg_run_context& run_of(const jpeg_compress_record* cinfo) { return *cinfo->services->run; }
inline jpeg_run_context& run_of(const jpeg_decompress_record* cinfo) { return *cinfo->services->run; }

// Sets the error-exit and trace operations, trace level 0 and the warning
// counters.
void select_error_handling(jpeg_services* services);

// A failed check that the stage survives: no visible effect.
void report_failed_check(const char* message);

// A failed check whose continuation would use missing memory or a missing
// object: the run ends. The entry point catches jpeg_run_failure, releases
// the run's memory and reports the failure; nothing after the check runs.
struct jpeg_run_failure {
    std::string message;
};
[[noreturn]] void end_run_on_failed_check(const char* message);
// The same, with the one number some messages carry ("case %d").
[[noreturn]] void end_run_on_failed_check(const char* format, int number);

// A trace of the given level: written when the services' level allows.
void trace(jpeg_services* services, int level, const char* format);

}  // namespace ostrel::jpeg
