/*
 * Hands out the codec's memory through the function pointers in jpeg_services: small objects,
 * arrays whose rows are allocated in chunks, and virtual arrays that show a sliding window over
 * rows kept in a temporary file when memory is short. Allocations are linked into the run's
 * memory_lists, from which the free functions unlink them and free_all releases what is left.
 * select_memory_manager comes first, since it installs the pointers, empties the lists and sets
 * the limit. Virtual arrays are then created, given their windows together by realize_big_arrays,
 * and only after that accessed.
 */
#include "modules/still/jpeg/jpeg_memory.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "modules/still/jpeg/jpeg_run_context.h"
#include "platform/Memory.h"

namespace ostrel::jpeg {

// A virtual array: its window is a small array of rows_in_mem rows that
// slides over the whole array; rows outside it live in the backing store.
template <class Array, class Self>
struct big_array_control {
    int32_t rows_in_array;
    int32_t units_per_row;  // samples or blocks
    int32_t unit_height;    // rows one access covers
    int64_t row_bytes;
    Array mem_buffer;  // the window, null until realized
    // Equal to rows_in_array when the whole array fits; then there is no backing store and the
    // window stays at row 0.
    int32_t rows_in_mem;
    // Copied from the window's header. Rows are contiguous only within a chunk, so transfers go by
    // this step.
    int32_t rows_per_chunk;
    int32_t cur_start_row;  // first array row in the window
    // Set while the window may hold rows that the backing store does not have yet.
    jboolean dirty;
    jboolean b_s_open;
    Self* next;
    backing_store b_s_info;
};

// Each control passes itself as Self, so next links controls of its own kind without a cast.
struct big_sarray_control : big_array_control<sarray, big_sarray_control> {};
struct big_barray_control : big_array_control<barray, big_barray_control> {};

// In front of every small object; keeps the object maximally aligned.
struct alignas(std::max_align_t) small_header {
    small_header* next;
};

// In front of the row pointers of a small array, in the same small object.
struct small_array_header {
    small_array_header* next;
    // Rows that have memory so far. After a failure part-way it is lower than requested, and the
    // release stops there.
    int32_t rows_allocated;
    // Needed at release to find the rows that start a system block.
    int32_t rows_per_chunk;
};

namespace {

// What the run's memory manager has handed out (the run's context holds it).
memory_lists& lists(jpeg_services* s) { return run_of(s).memory; }

// Test hooks, kept across runs.
int g_backing_stores_opened = 0;
// Null means std::tmpfile.
std::FILE* (*g_temp_file_opener)() = nullptr;

// ---- small objects --------------------------------------------------------

void* alloc_small(jpeg_services* s, size_t size) {
    void* block = nullptr;
    // Adding the header to a size near the maximum would wrap round to a tiny block, so such a
    // request fails like any other shortage.
    if (size <= std::numeric_limits<size_t>::max() - sizeof(small_header))
        block = get_system_memory(run_of(s), size + sizeof(small_header));
    if (!block) end_run_on_failed_check("Insufficient memory (case %d)", 1);
    auto* header = static_cast<small_header*>(block);
    header->next = lists(s).small_list;
    lists(s).small_list = header;
    // The caller gets the address just behind the header, and free_small steps back by one header
    // to find it.
    return header + 1;
}

void free_small(jpeg_services* s, void* ptr) {
    small_header* header = static_cast<small_header*>(ptr) - 1;
    // Walks the links rather than the objects, so removing the first entry needs no special case.
    // A pointer that is not on the list ends the run before anything is released.
    small_header** link = &lists(s).small_list;
    while (*link && *link != header) link = &(*link)->next;
    if (!*link) end_run_on_failed_check("Bogus free_small request");
    *link = header->next;
    free_system_memory(header);
}

// ---- small arrays ----------------------------------------------------------

small_array_header* header_of(void* row_pointers) { return static_cast<small_array_header*>(row_pointers) - 1; }

// Rows in chunks: one system block holds rows_per_chunk consecutive rows.
char** alloc_small_array(jpeg_services* s, small_array_header** list, int64_t row_bytes, int32_t number_of_rows,
                         int failure_case) {
    // A row of no width still takes a byte, which keeps the division below from dividing by zero.
    if (row_bytes < 1) row_bytes = 1;
    if (number_of_rows < 0) number_of_rows = 0;
    // Whole rows per block. A row longer than kMaxChunkBytes gives 0, and the run ends.
    int64_t rows_per_chunk = kMaxChunkBytes / row_bytes;
    if (rows_per_chunk < 1) end_run_on_failed_check("Image too wide for this implementation");

    // Header and row pointers share one small object, so this block is on small_list as well as on
    // the array's own list.
    auto* header = static_cast<small_array_header*>(
        alloc_small(s, sizeof(small_array_header) + sizeof(char*) * static_cast<size_t>(number_of_rows)));
    header->next = *list;
    *list = header;
    header->rows_per_chunk = static_cast<int32_t>(rows_per_chunk);
    header->rows_allocated = 0;
    char** rows = reinterpret_cast<char**>(header + 1);
    // Linked before the chunks are taken, so free_all finds what a failure leaves.
    while (header->rows_allocated < number_of_rows) {
        // The last chunk takes only what is left: ten rows at four per chunk make chunks of 4, 4
        // and 2.
        int32_t chunk_rows = static_cast<int32_t>(
            std::min<int64_t>(rows_per_chunk, number_of_rows - header->rows_allocated));
        char* chunk = static_cast<char*>(get_system_memory(run_of(s), static_cast<size_t>(chunk_rows * row_bytes)));
        if (!chunk) end_run_on_failed_check("Insufficient memory (case %d)", failure_case);
        for (int32_t i = 0; i < chunk_rows; i++) rows[header->rows_allocated + i] = chunk + i * row_bytes;
        header->rows_allocated += chunk_rows;
    }
    return rows;
}

void free_small_array(jpeg_services* s, small_array_header** list, char** rows, const char* bogus_message) {
    small_array_header* header = header_of(rows);
    small_array_header** link = list;
    while (*link && *link != header) link = &(*link)->next;
    if (!*link) end_run_on_failed_check(bogus_message);
    *link = header->next;
    // Only the first row of a chunk is the address of a system block: with ten rows at four per
    // chunk, rows 0, 4 and 8 are freed. The row pointers must outlive this loop, so their object
    // goes last.
    for (int32_t i = 0; i < header->rows_allocated; i += header->rows_per_chunk) free_system_memory(rows[i]);
    free_small(s, header);
}

sarray alloc_small_sarray(jpeg_services* s, int32_t samples_per_row, int32_t number_of_rows) {
    return reinterpret_cast<sarray>(alloc_small_array(s, &lists(s).sarray_list, samples_per_row, number_of_rows, 3));
}

void free_small_sarray(jpeg_services* s, sarray array) {
    free_small_array(s, &lists(s).sarray_list, reinterpret_cast<char**>(array), "Bogus free_small_sarray request");
}

barray alloc_small_barray(jpeg_services* s, int32_t blocks_per_row, int32_t number_of_rows) {
    // Multiplied in 64 bits, so a very wide row is refused by the chunk limit instead of
    // overflowing.
    return reinterpret_cast<barray>(alloc_small_array(
        s, &lists(s).barray_list, int64_t{blocks_per_row} * int64_t{sizeof(jblock)}, number_of_rows, 4));
}

void free_small_barray(jpeg_services* s, barray array) {
    free_small_array(s, &lists(s).barray_list, reinterpret_cast<char**>(array), "Bogus free_small_barray request");
}

// ---- virtual arrays ---------------------------------------------------------

template <class Control>
Control* create_big_array(jpeg_services* s, Control** list, int32_t units_per_row, int64_t unit_bytes,
                          int32_t number_of_rows, int32_t unit_height) {
    auto* control = static_cast<Control*>(alloc_small(s, sizeof(Control)));
    // The zeros matter: a null mem_buffer marks the array as not yet realized, and b_s_open at 0
    // says there is no store to close.
    std::memset(static_cast<void*>(control), 0, sizeof(Control));
    control->rows_in_array = number_of_rows < 0 ? 0 : number_of_rows;
    control->units_per_row = units_per_row;
    // realize_list divides by this, so it must be at least 1.
    control->unit_height = unit_height < 1 ? 1 : unit_height;
    control->row_bytes = int64_t{units_per_row} * unit_bytes;
    control->next = *list;
    *list = control;
    return control;
}

big_sarray create_big_sarray(jpeg_services* s, int32_t samples_per_row, int32_t number_of_rows, int32_t unit_height) {
    return create_big_array(s, &lists(s).big_sarray_list, samples_per_row, 1, number_of_rows, unit_height);
}

big_barray create_big_barray(jpeg_services* s, int32_t blocks_per_row, int32_t number_of_rows, int32_t unit_height) {
    return create_big_array(s, &lists(s).big_barray_list, blocks_per_row, sizeof(jblock), number_of_rows, unit_height);
}

template <class Control>
void add_space_needs(Control* list, int64_t& per_unit, int64_t& maximum) {
    for (Control* c = list; c; c = c->next) {
        // Arrays realized by an earlier call keep their windows, so they need no further space.
        if (c->mem_buffer) continue;
        // per_unit is the cost of one access height in every waiting array, maximum the cost of
        // holding them whole.
        per_unit += int64_t{c->unit_height} * c->row_bytes;
        maximum += int64_t{c->rows_in_array} * c->row_bytes;
    }
}

template <class Control, class AllocWindow>
void realize_list(jpeg_services* s, Control* list, int64_t limit, AllocWindow alloc_window) {
    for (Control* c = list; c; c = c->next) {
        if (c->mem_buffer) continue;
        // Rounded up: 100 rows in units of 16 make 7 units.
        int64_t units = (int64_t{c->rows_in_array} + c->unit_height - 1) / c->unit_height;
        if (units <= limit) {
            c->rows_in_mem = c->rows_in_array;
        } else {
            // The limit is below the array's unit count here, so the window is smaller than the
            // array. A limit of 3 with units of 16 rows gives 48 rows.
            c->rows_in_mem = static_cast<int32_t>(limit * c->unit_height);
            open_backing_store(&c->b_s_info, int64_t{c->rows_in_array} * c->row_bytes);
            // Set only once the store is open, so releasing after a failed open does not try to
            // close it.
            c->b_s_open = 1;
        }
        c->mem_buffer = alloc_window(s, c->units_per_row, c->rows_in_mem);
        c->rows_per_chunk = header_of(c->mem_buffer)->rows_per_chunk;
        c->cur_start_row = 0;
        c->dirty = 0;
    }
}

void realize_big_arrays(jpeg_services* s, int32_t extra_samples, int32_t extra_blocks, int32_t extra_bytes) {
    int64_t extra_space = int64_t{extra_samples} + int64_t{sizeof(jblock)} * extra_blocks + extra_bytes;
    int64_t per_unit_space = 0;
    int64_t maximum_space = extra_space;
    add_space_needs(lists(s).big_sarray_list, per_unit_space, maximum_space);
    add_space_needs(lists(s).big_barray_list, per_unit_space, maximum_space);
    // No array is waiting for a window; returning here also avoids dividing by zero below.
    if (per_unit_space == 0) return;

    int64_t available = system_memory_available(run_of(s), per_unit_space + extra_space, maximum_space);
    int64_t limit;
    if (available >= maximum_space) {
        // Used here as a large count of units, not as a size in bytes.
        limit = kMaxChunkBytes;
    } else {
        // Every array gets the same number of units. With 1000000 bytes available, 100000 extra
        // and 200000 per unit, that is 4.
        limit = (available - extra_space) / per_unit_space;
        // Even when memory is used up, a window holds one unit, the least an access can work with.
        if (limit <= 0) limit = 1;
    }
    realize_list(s, lists(s).big_sarray_list, limit, alloc_small_sarray);
    realize_list(s, lists(s).big_barray_list, limit, alloc_small_barray);
}

// Moves the window's rows to or from the backing store, chunk by chunk.
template <class Control>
void transfer_window(Control* c, bool writing) {
    // The offset follows from cur_start_row, so the window must be written out before that field
    // changes and read in after it has changed.
    int64_t file_offset = int64_t{c->cur_start_row} * c->row_bytes;
    for (int32_t i = 0; i < c->rows_in_mem; i += c->rows_per_chunk) {
        int64_t rows = c->rows_per_chunk;
        rows = std::min<int64_t>(rows, c->rows_in_mem - i);
        // The window may reach past the end of the array: in an array of 100 rows, a window of 12
        // starting at row 96 has only 4 rows to move.
        rows = std::min<int64_t>(rows, int64_t{c->rows_in_array} - (c->cur_start_row + i));
        if (rows <= 0) break;
        int64_t bytes = rows * c->row_bytes;
        void* chunk = c->mem_buffer[i];
        if (writing)
            c->b_s_info.write_backing_store(&c->b_s_info, chunk, file_offset, bytes);
        else
            c->b_s_info.read_backing_store(&c->b_s_info, chunk, file_offset, bytes);
        file_offset += bytes;
    }
}

template <class Control>
auto access_big_array(Control* c, int32_t start_row, jboolean writable, const char* bogus_message) {
    // Also catches an array that has no window yet. The sum is formed in 64 bits, so a start row
    // near the maximum cannot wrap round and pass.
    if (start_row < 0 || int64_t{start_row} + c->unit_height > c->rows_in_array || !c->mem_buffer)
        end_run_on_failed_check(bogus_message);
    if (start_row < c->cur_start_row || int64_t{start_row} + c->unit_height > int64_t{c->cur_start_row} + c->rows_in_mem) {
        // An array held whole has every valid row in its window, so a move is needed only where
        // there is a store.
        if (!c->b_s_open) end_run_on_failed_check("Virtual array controller messed up");
        if (c->dirty) {
            transfer_window(c, true);
            c->dirty = 0;
        }
        // Moving forward, the window starts at the requested row, so the rows that follow are
        // ready for the next accesses.
        if (start_row > c->cur_start_row) {
            c->cur_start_row = start_row;
        } else {
            // Moving backward, it ends with the requested rows instead. Row 40 with units of 8 and
            // a window of 24 gives start 24, so rows 24 to 47 are held. Near the top the start is
            // held at 0.
            int32_t ltemp = start_row + c->unit_height - c->rows_in_mem;
            c->cur_start_row = ltemp < 0 ? 0 : ltemp;
        }
        // A move for writing reads nothing in: the window still has the bytes of its former rows,
        // and the caller has to fill the rows it asked for.
        if (!writable) transfer_window(c, false);
    }
    // Read accesses leave the flag alone, so written rows are saved at the next move whatever the
    // access that causes it.
    if (writable) c->dirty = 1;
    return c->mem_buffer + (start_row - c->cur_start_row);
}

sarray access_big_sarray(jpeg_services*, big_sarray array, int32_t start_row, jboolean writable) {
    return access_big_array(array, start_row, writable, "Bogus access_big_sarray request");
}

barray access_big_barray(jpeg_services*, big_barray array, int32_t start_row, jboolean writable) {
    return access_big_array(array, start_row, writable, "Bogus access_big_barray request");
}

template <class Control, class FreeWindow>
void free_big_array(jpeg_services* s, Control** list, Control* c, const char* bogus_message, FreeWindow free_window) {
    Control** link = list;
    while (*link && *link != c) link = &(*link)->next;
    if (!*link) end_run_on_failed_check(bogus_message);
    *link = c->next;
    if (c->b_s_open) {
        // Cleared before the close, so the store is not closed a second time should this control
        // be released again.
        c->b_s_open = 0;
        c->b_s_info.close_backing_store(&c->b_s_info);
    }
    // The window goes before the control that holds its pointer.
    if (c->mem_buffer) free_window(s, c->mem_buffer);
    free_small(s, c);
}

void free_big_sarray(jpeg_services* s, big_sarray array) {
    free_big_array(s, &lists(s).big_sarray_list, array, "Bogus free_big_sarray request", free_small_sarray);
}

void free_big_barray(jpeg_services* s, big_barray array) {
    free_big_array(s, &lists(s).big_barray_list, array, "Bogus free_big_barray request", free_small_barray);
}

// Releases everything a run took; it must not fail part-way, so it never
// reports a check of its own.
void free_all(jpeg_services* s) {
    // The order matters. Windows of virtual arrays are on the array lists, and controls and row
    // pointers are small objects, so releasing small_list first would pull them from under the
    // other lists. Each loop ends because the free function unlinks the head it is given.
    memory_lists& l = lists(s);
    while (l.big_sarray_list) free_big_sarray(s, l.big_sarray_list);
    while (l.big_barray_list) free_big_barray(s, l.big_barray_list);
    while (l.sarray_list) free_small_sarray(s, reinterpret_cast<sarray>(l.sarray_list + 1));
    while (l.barray_list) free_small_barray(s, reinterpret_cast<barray>(l.barray_list + 1));
    while (l.small_list) free_small(s, l.small_list + 1);
    term_system_memory(run_of(s));
}

// ---- backing store -------------------------------------------------------------

void read_backing_store(backing_store* info, void* buffer, int64_t file_offset, int64_t byte_count) {
    // Every transfer positions the file itself; C also requires this between a read and a write on
    // the same stream.
    if (fseeko(info->temp_file, static_cast<off_t>(file_offset), SEEK_SET) != 0)
        end_run_on_failed_check("fseek failed on temporary file");
    // Reading past the furthest byte written comes up short and ends the run, so rows must be
    // written before they are read back.
    if (static_cast<int64_t>(std::fread(buffer, 1, static_cast<size_t>(byte_count), info->temp_file)) != byte_count)
        end_run_on_failed_check("fread failed on temporary file");
}

void write_backing_store(backing_store* info, const void* buffer, int64_t file_offset, int64_t byte_count) {
    if (fseeko(info->temp_file, static_cast<off_t>(file_offset), SEEK_SET) != 0)
        end_run_on_failed_check("fseek failed on temporary file");
    if (static_cast<int64_t>(std::fwrite(buffer, 1, static_cast<size_t>(byte_count), info->temp_file)) != byte_count)
        end_run_on_failed_check("fwrite failed on temporary file --- out of disk space?");
}

void close_backing_store(backing_store* info) {
    // Closing a std::tmpfile stream also deletes the file.
    if (info->temp_file) std::fclose(info->temp_file);
    info->temp_file = nullptr;
}

}  // namespace

// ---- system layer --------------------------------------------------------------

void* get_system_memory(jpeg_run_context& run, size_t size) {
    // A running total of the bytes requested: releasing a block does not lower it, and a request
    // that fails is counted too.
    run.total_taken += static_cast<int64_t>(std::min<size_t>(size, std::numeric_limits<int64_t>::max() / 2));
    return platform::AllocBlock(size);
}

void free_system_memory(void* ptr) { platform::FreeBlock(ptr); }

int64_t system_memory_available(const jpeg_run_context& run, int64_t, int64_t) {
    // May be negative once more was taken than the limit allows; realize_big_arrays then falls
    // back to windows of one unit.
    return int64_t{run.max_memory_to_use} - run.total_taken;
}

int64_t system_memory_taken(const jpeg_run_context& run) { return run.total_taken; }

void open_backing_store(backing_store* info, int64_t) {
    info->temp_file = g_temp_file_opener ? g_temp_file_opener() : std::tmpfile();
    if (!info->temp_file) end_run_on_failed_check("Failed to create temporary file");
    info->read_backing_store = read_backing_store;
    info->write_backing_store = write_backing_store;
    info->close_backing_store = close_backing_store;
    // Reached only when the file could be opened, so failed attempts are not counted.
    g_backing_stores_opened++;
}

void init_system_memory(jpeg_run_context& run, jpeg_services* services) {
    run.max_memory_to_use = kDefaultMaxMemory;
    run.total_taken = 0;
    if (services) services->max_memory_to_use = kDefaultMaxMemory;
}

void term_system_memory(jpeg_run_context&) {}

// Reads a count of thousands, or of millions with an m or M behind it: "512" gives 512000 and "4M"
// gives 4000000. Text without a number gives the fallback, and anything else after the digits is
// ignored.
int32_t parse_jpegmem(const char* text, int32_t fallback) {
    if (!text) return fallback;
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) p++;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    if (!std::isdigit(static_cast<unsigned char>(*p))) return fallback;
    constexpr int64_t kCap = int64_t{1} << 40;  // far above any limit a 32-bit count can hold
    int64_t value = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        // Capping at each digit keeps a long number from overflowing, and the cap times a million
        // still fits in 64 bits.
        value = std::min(kCap, value * 10 + (*p - '0'));
        p++;
    }
    // A negative number means no memory at all, so virtual arrays get the smallest windows.
    if (negative) return 0;
    int64_t bytes = (*p == 'm' || *p == 'M') ? value * 1000000 : value * 1000;
    // "3000M" exceeds the result type and becomes 2147483647.
    return static_cast<int32_t>(std::min<int64_t>(bytes, std::numeric_limits<int32_t>::max()));
}

void select_memory_manager(jpeg_services* services) {
    services->alloc_small = alloc_small;
    services->free_small = free_small;
    services->alloc_medium = alloc_small;
    services->free_medium = free_small;
    services->alloc_small_sarray = alloc_small_sarray;
    services->free_small_sarray = free_small_sarray;
    services->alloc_small_barray = alloc_small_barray;
    services->free_small_barray = free_small_barray;
    services->create_big_sarray = create_big_sarray;
    services->create_big_barray = create_big_barray;
    services->realize_big_arrays = realize_big_arrays;
    services->access_big_sarray = access_big_sarray;
    services->access_big_barray = access_big_barray;
    services->free_big_sarray = free_big_sarray;
    services->free_big_barray = free_big_barray;
    services->free_all = free_all;

    jpeg_run_context& run = run_of(services);
    // Forgets the lists without releasing anything, so free_all must have ended the previous run
    // in this context.
    run.memory = memory_lists{};
    g_backing_stores_opened = 0;
    init_system_memory(run, services);
    // Comes after init_system_memory because the default set there is the fallback.
    run.max_memory_to_use = parse_jpegmem(std::getenv("JPEGMEM"), run.max_memory_to_use);
    // A copy for the services record; system_memory_available goes by the value in the run's
    // context.
    services->max_memory_to_use = run.max_memory_to_use;
}

// ---- utilities ---------------------------------------------------------------

int32_t round_up(int32_t a, int32_t b) {
    // For a of 0 or more and a positive b: 17 to a multiple of 8 gives 24, and 16 stays 16. The
    // 64-bit sum cannot overflow.
    int64_t sum = int64_t{a} + b - 1;
    return static_cast<int32_t>(sum - sum % b);
}

void copy_sample_rows(sarray input_array, int source_row, sarray output_array, int dest_row, int num_rows,
                      int32_t num_cols) {
    // Copied row by row, since neighbouring rows may lie in different chunks. Source and
    // destination rows must not overlap.
    for (int r = 0; r < num_rows; r++)
        std::memcpy(output_array[dest_row + r], input_array[source_row + r], static_cast<size_t>(num_cols));
}

void copy_block_row(const jblock* input_row, jblock* output_row, int32_t num_blocks) {
    std::memcpy(output_row, input_row, static_cast<size_t>(num_blocks) * sizeof(jblock));
}

void zero_memory(void* target, size_t bytes) { std::memset(target, 0, bytes); }

void set_temp_file_opener_for_testing(std::FILE* (*opener)()) { g_temp_file_opener = opener; }

// Counts from the last select_memory_manager, which resets it.
int backing_stores_opened_for_testing() { return g_backing_stores_opened; }

}  // namespace ostrel::jpeg
