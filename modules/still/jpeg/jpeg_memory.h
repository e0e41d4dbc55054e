#pragma once
// The codec's memory manager (small objects, chunked sample and block arrays,
// virtual arrays backed by a temporary file) and the system layer beneath
// it (the memory limit, its accounting, the backing store, JPEGMEM).
#include <cstdint>
#include <cstdio>

#include "modules/still/jpeg/jpeg_records.h"

namespace ostrel::jpeg {

inline constexpr int32_t kDefaultMaxMemory = 1000000;
inline constexpr int64_t kMaxChunkBytes = 1000000000;

// Installs the memory operations, empties the run's lists (the services
// must already point at their run), resets the system
// layer and applies JPEGMEM.
void select_memory_manager(jpeg_services* services);

// JPEGMEM's rule: a number with an optional suffix m or M for millions,
// else thousands of bytes; a text without a leading number keeps the
// fallback. Saturates instead of overflowing; never negative.
int32_t parse_jpegmem(const char* text, int32_t fallback);

// System layer. Every request adds to the total taken; releases do not
// subtract, so the limit bounds what one run asks for in all.
void init_system_memory(jpeg_run_context& run, jpeg_services* services);
void term_system_memory(jpeg_run_context& run);
void* get_system_memory(jpeg_run_context& run, size_t size);
void free_system_memory(void* ptr);
int64_t system_memory_available(const jpeg_run_context& run, int64_t min_bytes_needed, int64_t max_bytes_needed);
int64_t system_memory_taken(const jpeg_run_context& run);
void open_backing_store(backing_store* info, int64_t total_bytes_needed);

// round_up(a, b): the least multiple of b that is at least a (a >= 0, b > 0).
int32_t round_up(int32_t a, int32_t b);
void copy_sample_rows(sarray input_array, int source_row, sarray output_array, int dest_row, int num_rows,
                      int32_t num_cols);
void copy_block_row(const jblock* input_row, jblock* output_row, int32_t num_blocks);
void zero_memory(void* target, size_t bytes);

// Test hooks: where temporary files come from (null restores tmpfile), and
// how many backing stores were opened since the manager was last selected.
void set_temp_file_opener_for_testing(std::FILE* (*opener)());
int backing_stores_opened_for_testing();

}  // namespace ostrel::jpeg
