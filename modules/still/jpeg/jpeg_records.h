#pragma once
// The records every stage of the codec shares: the compression and
// decompression records with their method tables, the services record
// (traces, failed checks, memory manager), components, tables and the
// memory manager's arrays. What both records carry (the coding tables, the
// scan state) is a common base, so one routine serves both directions.
// Stages never call each other by name; they install operations into a
// method table and a pipeline controller calls them.
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace ostrel::jpeg {

using jboolean = int32_t;  // 0 false, nonzero true
using jsample = uint8_t;   // 0..255, centre 128
using jcoef = int16_t;
using jblock = jcoef[64];  // one 8x8 block, 128 bytes

inline constexpr int kBlockEdge = 8;                       // samples along a block side
inline constexpr int kBlockSize = kBlockEdge * kBlockEdge;  // coefficients of a block
inline constexpr int kCentreSample = 128;
inline constexpr int kMaxComponents = 4;
inline constexpr int kMaxBlocksInMcu = 10;
inline constexpr int kNumQuantTables = 4;
inline constexpr int kNumHuffmanTables = 4;
inline constexpr int kNumArithTables = 16;

// Small arrays: row pointers; the header lies in front of them (jpeg_memory.cpp).
using sarray = jsample**;
using barray = jblock**;

struct jpeg_run_context;
struct big_sarray_control;
struct big_barray_control;
using big_sarray = big_sarray_control*;
using big_barray = big_barray_control*;

// Colour-space codes.
enum color_space_code : int {
    CS_UNKNOWN = 0,
    CS_GRAYSCALE = 1,
    CS_RGB = 2,
    CS_YCbCr = 3,
    CS_YIQ = 4,
    CS_CMYK = 5,
};

struct jpeg_component {
    int16_t component_id;     // 0..255
    int16_t component_index;  // index in the frame
    int16_t h_samp_factor;    // 1..4
    int16_t v_samp_factor;
    int16_t quant_tbl_no;  // 0..3
    int16_t dc_tbl_no;
    int16_t ac_tbl_no;
    int32_t true_comp_width;  // samples
    int32_t true_comp_height;
    int16_t mcu_width;  // blocks
    int16_t mcu_height;
    int16_t mcu_blocks;
    int32_t subsampled_width;  // padded to whole MCUs
    int32_t subsampled_height;
    jboolean component_needed;
};

struct quant_table {
    int16_t quantval[kBlockSize];  // zig-zag order, 1..32767
};

struct huffman_table {
    uint8_t bits[17];  // codes of each length 1..16; [0] unused
    uint8_t huffval[256];  // symbols in code-length order
    jboolean sent_table;   // its DHT segment has been written
    // Derived tables, encoder or decoder, sharing storage.
    union {
        struct {
            uint16_t ehufco[256];  // code of each symbol
            uint8_t ehufsi[256];   // its length, 0 = no code
        } enc;
        struct {
            uint16_t mincode[17];
            int32_t maxcode[18];  // -1 when a length has no codes; [17] ends every search
            int16_t valptr[17];
        } dec;  // the look-up tables are the decoder's own (jpeg_run_context)
    };
};

struct backing_store {
    void (*read_backing_store)(backing_store* info, void* buffer, int64_t file_offset, int64_t byte_count);
    void (*write_backing_store)(backing_store* info, const void* buffer, int64_t file_offset, int64_t byte_count);
    void (*close_backing_store)(backing_store* info);
    std::FILE* temp_file;
    char temp_name[64];  // never filled: the temporary file has no name
};

// Every operation is handed the services record it was called through; the
// record points at the run it belongs to, which holds the run's state.
struct jpeg_services {
    jpeg_run_context* run;

    void (*error_exit)(jpeg_services* self, const char* message);
    void (*trace_message)(jpeg_services* self, const char* format);
    int trace_level;
    int32_t num_warnings;
    int first_warning_level;
    int more_warning_level;
    int message_params[8];

    void* (*alloc_small)(jpeg_services* self, size_t size);
    void (*free_small)(jpeg_services* self, void* ptr);
    void* (*alloc_medium)(jpeg_services* self, size_t size);  // the same operations as the small ones
    void (*free_medium)(jpeg_services* self, void* ptr);
    sarray (*alloc_small_sarray)(jpeg_services* self, int32_t samples_per_row, int32_t number_of_rows);
    void (*free_small_sarray)(jpeg_services* self, sarray array);
    barray (*alloc_small_barray)(jpeg_services* self, int32_t blocks_per_row, int32_t number_of_rows);
    void (*free_small_barray)(jpeg_services* self, barray array);
    big_sarray (*create_big_sarray)(jpeg_services* self, int32_t samples_per_row, int32_t number_of_rows,
                                    int32_t unit_height);
    big_barray (*create_big_barray)(jpeg_services* self, int32_t blocks_per_row, int32_t number_of_rows,
                                    int32_t unit_height);
    void (*realize_big_arrays)(jpeg_services* self, int32_t extra_samples, int32_t extra_blocks, int32_t extra_bytes);
    sarray (*access_big_sarray)(jpeg_services* self, big_sarray array, int32_t first_row, jboolean writable);
    barray (*access_big_barray)(jpeg_services* self, big_barray array, int32_t first_row, jboolean writable);
    void (*free_big_sarray)(jpeg_services* self, big_sarray array);
    void (*free_big_barray)(jpeg_services* self, big_barray array);
    void (*free_all)(jpeg_services* self);

    int32_t max_memory_to_use;  // bytes
};

// The coding tables a frame uses; both records carry them.
struct jpeg_coding_tables {
    quant_table* quant_tbl_ptrs[kNumQuantTables];
    huffman_table* dc_huff_tbl_ptrs[kNumHuffmanTables];
    huffman_table* ac_huff_tbl_ptrs[kNumHuffmanTables];
    uint8_t arith_dc_L[kNumArithTables];
    uint8_t arith_dc_U[kNumArithTables];
    uint8_t arith_ac_K[kNumArithTables];
};

// Pass counters, the current scan's layout and the entropy coder's state:
// the same in both directions, so scan set-up serves both records.
struct jpeg_scan_state {
    int total_passes;
    int completed_passes;

    // Per scan.
    int16_t comps_in_scan;
    jpeg_component* cur_comp_info[kMaxComponents];
    int32_t MCUs_per_row;
    int32_t MCU_rows_in_scan;
    int16_t blocks_in_MCU;
    int16_t MCU_membership[kMaxBlocksInMcu];

    // Entropy coder state.
    jcoef last_dc_val[kMaxComponents];
    jcoef spare_coefs[4];
    uint16_t restarts_to_go;
    int16_t next_restart_num;  // 0..7
};

struct jpeg_compress_record;
struct jpeg_decompress_record;

// Where an extracted MCU goes: its blocks, in MCU order, quantized and zig-zag.
using mcu_output_method = void (*)(jpeg_compress_record* cinfo, jblock* mcu_data);
// Replays stored MCUs into an output method (the optimizing controller).
using mcu_source_method = void (*)(jpeg_compress_record* cinfo, mcu_output_method output);

struct jpeg_compress_methods {
    void (*ui_selection_hook)(jpeg_compress_record* cinfo);  // never set or called
    void (*report_progress)(jpeg_compress_record* cinfo, int32_t loopcounter, int32_t looplimit);
    // Image reader.
    void (*begin_input)(jpeg_compress_record* cinfo);
    void (*read_input_row)(jpeg_compress_record* cinfo, jsample** pixel_row);  // one row per input component
    void (*end_input)(jpeg_compress_record* cinfo);
    // Colour conversion.
    void (*begin_color_in)(jpeg_compress_record* cinfo);
    void (*read_sample_rows)(jpeg_compress_record* cinfo, int32_t rows_to_read, sarray* image_data);
    void (*end_color_in)(jpeg_compress_record* cinfo);
    // Edge expansion and downsampling.
    void (*expand_edges)(jpeg_compress_record* cinfo, int32_t input_cols, int32_t input_rows, int32_t output_cols,
                         int32_t output_rows, sarray* image_data);
    void (*begin_downsampling)(jpeg_compress_record* cinfo);
    void (*downsample_component[kMaxComponents])(jpeg_compress_record* cinfo, int which_component,
                                                 int32_t output_cols, int32_t output_rows, sarray input_data,
                                                 sarray output_data);
    void (*end_downsampling)(jpeg_compress_record* cinfo);
    // Block extraction, DCT, quantization.
    void (*begin_extraction)(jpeg_compress_record* cinfo);
    void (*extract_mcu_rows)(jpeg_compress_record* cinfo, sarray* component_data, int32_t mcu_rows,
                             mcu_output_method output);
    void (*end_extraction)(jpeg_compress_record* cinfo);
    // Huffman encoder.
    void (*optimize_entropy_tables)(jpeg_compress_record* cinfo, mcu_source_method source);
    void (*begin_entropy_coding)(jpeg_compress_record* cinfo);
    mcu_output_method encode_mcu;
    void (*end_entropy_coding)(jpeg_compress_record* cinfo);
    // JFIF writer.
    void (*write_file_header)(jpeg_compress_record* cinfo);
    void (*write_scan_header)(jpeg_compress_record* cinfo);
    void (*write_coded_data)(jpeg_compress_record* cinfo, const uint8_t* data, int32_t count);
    void (*write_scan_trailer)(jpeg_compress_record* cinfo);
    void (*write_file_trailer)(jpeg_compress_record* cinfo);
    // Pipeline control.
    void (*run_compression_pipeline)(jpeg_compress_record* cinfo);
    void (*emit_coded_data)(jpeg_compress_record* cinfo, const uint8_t* data, int32_t count);
    void (*select_scan_methods)(jpeg_compress_record* cinfo);
};

struct jpeg_compress_record : jpeg_coding_tables, jpeg_scan_state {
    jpeg_compress_methods* methods;
    jpeg_services* services;

    const void* input_source;  // never read
    std::FILE* output_file;    // not set in count-only mode

    int32_t image_width;
    int32_t image_height;
    int16_t input_components;
    int16_t data_precision;

    color_space_code in_color_space;
    color_space_code jpeg_color_space;

    double input_gamma;  // carried, never read

    jboolean write_JFIF_header;
    uint8_t density_unit;  // 0 none, 1 dots/inch, 2 dots/cm
    uint16_t X_density;
    uint16_t Y_density;
    const char* comment_text;  // null: no COM segment

    int16_t num_components;
    jpeg_component* comp_info;

    jboolean arith_code;
    jboolean interleave;
    jboolean optimize_coding;
    jboolean CCIR601_sampling;
    int smoothing_factor;

    uint16_t restart_interval;  // MCUs, 0 = none
    int32_t restart_in_rows;    // > 0 overrides restart_interval at scan set-up

    int16_t max_h_samp_factor;
    int16_t max_v_samp_factor;
};

// Filled by the decoder's stages; the slots follow the compression side's pattern.
struct jpeg_decompress_methods {
    void (*ui_selection_hook)(jpeg_decompress_record* cinfo);  // never set or called
    void (*handle_comment)(jpeg_decompress_record* cinfo, int32_t length);
    void (*progress_monitor)(jpeg_decompress_record* cinfo, int32_t loopcounter, int32_t looplimit);  // null
    // Marker reader and input buffer.
    void (*read_file_header)(jpeg_decompress_record* cinfo);
    jboolean (*read_scan_header)(jpeg_decompress_record* cinfo);
    int (*refill_input)(jpeg_decompress_record* cinfo);
    void (*resync_after_bad_restart)(jpeg_decompress_record* cinfo, int marker);
    void (*read_scan_trailer)(jpeg_decompress_record* cinfo);
    void (*read_file_trailer)(jpeg_decompress_record* cinfo);
    // Huffman decoder.
    void (*begin_entropy_decoding)(jpeg_decompress_record* cinfo);
    void (*decode_mcu)(jpeg_decompress_record* cinfo, jblock* mcu_data);
    void (*end_entropy_decoding)(jpeg_decompress_record* cinfo);
    // MCU splitting, inverse DCT, smoothing.
    void (*begin_mcu_split)(jpeg_decompress_record* cinfo);
    // Decodes one MCU row into the block rows of each scan component:
    // image_data[ci] points at that component's first block row of the MCU row.
    void (*split_mcu_row)(jpeg_decompress_record* cinfo, barray* image_data);
    // block_rows rows of (dequantized) blocks into 8 sample rows each.
    void (*inverse_dct_blocks)(jpeg_decompress_record* cinfo, jpeg_component* compptr, barray coef_rows,
                               int block_rows, sarray output_data);
    void (*end_mcu_split)(jpeg_decompress_record* cinfo);
    // One block row; above or below is null at the picture's top or bottom.
    void (*smooth_block_row)(jpeg_decompress_record* cinfo, jpeg_component* compptr, const jblock* above,
                             const jblock* input, const jblock* below, jblock* output);
    // Upsampling.
    void (*begin_upsampling)(jpeg_decompress_record* cinfo);
    void (*upsample_component[kMaxComponents])(jpeg_decompress_record* cinfo, int which_component,
                                               int32_t input_cols, int input_rows, int32_t output_cols,
                                               int output_rows, sarray input_data, sarray output_data);
    void (*end_upsampling)(jpeg_decompress_record* cinfo);
    // Colour conversion; null when the frame's first component is the
    // output as it is (grey).
    void (*begin_color_out)(jpeg_decompress_record* cinfo);
    void (*convert_color)(jpeg_decompress_record* cinfo, int num_rows, int32_t num_cols, sarray* input_data,
                          sarray* output_data);
    void (*end_color_out)(jpeg_decompress_record* cinfo);
    // Colour quantization: never filled.
    void (*color_quant_init)(jpeg_decompress_record* cinfo);
    void (*color_quantize)(jpeg_decompress_record* cinfo);
    void (*color_quant_prescan)(jpeg_decompress_record* cinfo);
    void (*color_quant_doit)(jpeg_decompress_record* cinfo);
    void (*color_quant_term)(jpeg_decompress_record* cinfo);
    // Output module.
    void (*begin_output)(jpeg_decompress_record* cinfo);
    void (*write_color_map)(jpeg_decompress_record* cinfo);  // null
    void (*write_pixel_rows)(jpeg_decompress_record* cinfo, int num_rows, sarray* pixel_data);
    void (*end_output)(jpeg_decompress_record* cinfo);
    // Pipeline control.
    void (*run_decompression_pipeline)(jpeg_decompress_record* cinfo);
    void (*select_scan_methods)(jpeg_decompress_record* cinfo);
};

inline constexpr int kInputBufferSize = 4096;
inline constexpr int kMinUngetBytes = 4;

struct jpeg_decompress_record : jpeg_coding_tables, jpeg_scan_state {
    jpeg_decompress_methods* methods;
    jpeg_services* services;
    std::FILE* input_file;
    void* output_target;  // never read

    color_space_code out_color_space;
    double output_gamma;  // never read

    jboolean quantize_colors;
    jboolean two_pass_quantize;  // never read
    jboolean use_dithering;      // never read
    int desired_number_of_colors;  // never read

    jboolean do_block_smoothing;
    jboolean do_pixel_smoothing;  // always false

    uint8_t* input_buffer;  // kMinUngetBytes spare, then kInputBufferSize bytes
    uint8_t* next_input_byte;
    int bytes_in_buffer;

    int32_t image_width;
    int32_t image_height;
    int16_t data_precision;
    color_space_code jpeg_color_space;
    uint8_t density_unit;
    uint16_t X_density;
    uint16_t Y_density;

    int16_t num_components;
    jpeg_component* comp_info;
    jboolean arith_code;  // SOF9 only
    jboolean CCIR601_sampling;
    uint16_t restart_interval;

    int16_t max_h_samp_factor;
    int16_t max_v_samp_factor;
    int16_t color_out_comps;
    int16_t final_out_comps;
    jsample* sample_range_limit;  // middle third of 768 bytes: indexes -256..511 clamp
    int actual_number_of_colors;  // never read
    sarray colormap;              // never read
};

}  // namespace ostrel::jpeg
