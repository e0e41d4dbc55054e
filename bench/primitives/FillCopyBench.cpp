// Fill and copy against memset and memcpy of the same bytes: in cache and
// from memory, contiguous and strided, for the variant this machine binds
// (through the exports) and for every variant called directly.
// Prints time per call and ratio (ours / C library; below 1 is faster).
#include <cstdio>
#include <cstring>
#include <vector>

#include "primitives/OstrelVek.h"
#include "primitives/VekCpu.h"
#include "primitives/VekDispatch.h"
#include "primitives/VekVariants.h"
#include "bench/support/BenchTiming.h"

namespace {

using ostrel::bench::Clobber;
using ostrel::bench::MedianSecondsPerCall;

constexpr int kRuns = 5;  // timed runs; the median is reported

// Through volatile pointers so the compiler cannot drop or merge the calls.
void* (*volatile libraryMemset)(void*, int, size_t) = memset;
void* (*volatile libraryMemcpy)(void*, const void*, size_t) = memcpy;

// The part worked on is size.width floats by size.height rows. The width must not exceed
// imageWidth, or rows would overlap and the last would run past the buffer; equal widths make the
// image contiguous.
struct Scenario {
    const char* name;
    VekExtent size;
    int imageWidth;  // floats per row of the whole image; the step is this times 4
    int minimumCalls;
};

struct Buffers {
    float* source;
    float* destination;
};

// Makes one library call per row, also when the rows touch: 64 x 64 floats take 64 calls of 256
// bytes. The step is in bytes, hence the char pointer.
void RowMemset(float* destination, int step, VekExtent size)
{
    for (int row = 0; row < size.height; ++row)
        libraryMemset(reinterpret_cast<char*>(destination) + (size_t)row * step, 0,
                      (size_t)size.width * 4);
}

void RowMemcpy(const float* source, float* destination, int step, VekExtent size)
{
    // Rows that touch are copied as one block: 64 floats with a step of 256 bytes and 64 rows give
    // one call of 16384 bytes. With 60 floats per row the loop below copies 240 bytes at a time
    // and leaves the 16 bytes of padding alone.
    if (step == size.width * 4) {
        libraryMemcpy(destination, source, (size_t)step * size.height);
        return;
    }
    for (int row = 0; row < size.height; ++row)
        libraryMemcpy(reinterpret_cast<char*>(destination) + (size_t)row * step,
                      reinterpret_cast<const char*>(source) + (size_t)row * step,
                      (size_t)size.width * 4);
}

// Both times are seconds per call. The rate counts the bytes written once, without padding or the
// bytes a copy reads: 16384 bytes in 0.5 us print as 32.77 GB/s.
void Report(const char* operation, const Scenario& s, const char* entry, double ours,
            double library)
{
    double bytes = (double)s.size.width * 4 * s.size.height;
    std::printf("%-5s %-22s %-9s %9.2f us %7.2f GB/s   C library %9.2f us   ratio %.2f\n",
                operation, s.name, entry, ours * 1e6, bytes / ours / 1e9, library * 1e6,
                ours / library);
}

}  // namespace

int main()
{
    // The small images take 16 KiB per buffer with their padding, the large ones 128 MiB. The
    // strided ones leave a gap of 4 floats (60 of 64) or 1096 floats (3000 of 4096) in each row.
    const Scenario scenarios[] = {
        {"in cache, contiguous", {64, 64}, 64, 20000},
        {"in cache, strided", {60, 64}, 64, 20000},
        {"from memory, contiguous", {4096, 8192}, 4096, 3},
        {"from memory, strided", {3000, 8192}, 4096, 3},
    };
    const struct {
        const char* name;
        VekSetFn* set;
        VekCopyFn* copy;
    } entries[] = {
        {"bound", vekiSet_32f_C1R, vekiCopy_32f_C1R},
        {"v0", vekiSet_32f_C1R_v0, vekiCopy_32f_C1R_v0},
        {"v1", vekiSet_32f_C1R_v1, vekiCopy_32f_C1R_v1},
        {"v2", vekiSet_32f_C1R_v2, vekiCopy_32f_C1R_v2},
        {"v3", vekiSet_32f_C1R_v3, vekiCopy_32f_C1R_v3},
    };

    std::printf("processor type %d, class %d: the library binds variant %d\n", vekGetCpuType(),
                vekGetCpuClass(), vekBoundVariant());
    for (const Scenario& s : scenarios) {
        const int step = s.imageWidth * 4;
        // Counts the padding too. The largest case is 4096 * 8192 * 4 = 134217728 bytes, which
        // still fits the int arithmetic; an image 16 times as large would not.
        const int pixels = s.imageWidth * s.size.height;
        auto* source = reinterpret_cast<float*>(veksMalloc_8u(pixels * 4));
        auto* destination = reinterpret_cast<float*>(veksMalloc_8u(pixels * 4));
        if (source == nullptr || destination == nullptr) {
            std::fprintf(stderr, "out of memory for %s\n", s.name);
            return 1;
        }
        // Writing both buffers here touches their pages before the timing, so first-use page
        // faults stay out of the first measurement.
        memset(source, 1, (size_t)pixels * 4);
        memset(destination, 2, (size_t)pixels * 4);

        // The two library times are taken once per scenario and shared as the reference by all the
        // entries below.
        double memsetTime = MedianSecondsPerCall(
            [&] {
                RowMemset(destination, step, s.size);
                Clobber(destination);
            },
            kRuns, s.minimumCalls);
        double memcpyTime = MedianSecondsPerCall(
            [&] {
                RowMemcpy(source, destination, step, s.size);
                Clobber(destination);
            },
            kRuns, s.minimumCalls);
        for (const auto& entry : entries) {
            double fillTime = MedianSecondsPerCall(
                [&] {
                    // 0.0f has only zero bits, so this leaves the same bytes as the memset of 0 it
                    // is compared with.
                    entry.set(0.0f, destination, step, s.size);
                    Clobber(destination);
                },
                kRuns, s.minimumCalls);
            Report("fill", s, entry.name, fillTime, memsetTime);
        }
        for (const auto& entry : entries) {
            double copyTime = MedianSecondsPerCall(
                [&] {
                    entry.copy(source, step, destination, step, s.size);
                    Clobber(destination);
                },
                kRuns, s.minimumCalls);
            Report("copy", s, entry.name, copyTime, memcpyTime);
        }
        // Freed before the next scenario allocates, so two large pairs of buffers are not held
        // together.
        veksFree(source);
        veksFree(destination);
    }
    return 0;
}
