// The codec's memory manager: limits from JPEGMEM, small and virtual arrays,
// backing-store spills, and the failures that end a run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "modules/still/jpeg/jpeg_run_context.h"
#include "modules/still/jpeg/jpeg_memory.h"
#include "platform/Memory.h"

namespace {

using namespace ostrel::jpeg;

// Sets or clears JPEGMEM for one scope.
class ScopedJpegmem {
public:
    explicit ScopedJpegmem(std::optional<std::string> value) {
        if (const char* old = std::getenv("JPEGMEM")) old_ = old;
        if (value) ::setenv("JPEGMEM", value->c_str(), 1);
        else ::unsetenv("JPEGMEM");
    }
    ~ScopedJpegmem() {
        if (old_) ::setenv("JPEGMEM", old_->c_str(), 1);
        else ::unsetenv("JPEGMEM");
    }

private:
    std::optional<std::string> old_;
};

// A run's context and services, released at the end of the test.
struct CodecRun {
    jpeg_run_context run;
    jpeg_services& services = run.services;
};

TEST(JpegMemory, JpegmemSetsTheLimit) {
    struct Case {
        std::optional<std::string> value;
        int32_t expected;
    };
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    const Case cases[] = {
        {std::nullopt, 1000000}, {"2M", 2000000},      {"2m", 2000000},          {"300", 300000},
        {"300k", 300000},        {"abc", 1000000},     {"", 1000000},            {" 4m", 4000000},
        {"0", 0},                {"-5", 0},            {"5000m", kMax},          {"99999999999999999999", kMax},
    };
    for (const Case& c : cases) {
        ScopedJpegmem env(c.value);
        CodecRun run;
        EXPECT_EQ(run.services.max_memory_to_use, c.expected) << (c.value ? *c.value : "(unset)");
    }
}

TEST(JpegMemory, RoundUp) {
    EXPECT_EQ(round_up(0, 8), 0);
    EXPECT_EQ(round_up(1, 8), 8);
    EXPECT_EQ(round_up(16, 8), 16);
    EXPECT_EQ(round_up(17, 8), 24);
}

TEST(JpegMemory, SmallArraysSpanChunksAndFreeCleanly) {
    CodecRun run;
    sarray rows = run.services.alloc_small_sarray(&run.services, 100, 30);
    for (int r = 0; r < 30; r++) std::memset(rows[r], r, 100);
    for (int r = 0; r < 30; r++) EXPECT_EQ(rows[r][99], r);
    barray blocks = run.services.alloc_small_barray(&run.services, 3, 4);
    blocks[3][2][63] = 7;
    run.services.free_small_sarray(&run.services, rows);
    run.services.free_small_barray(&run.services, blocks);
    void* object = run.services.alloc_small(&run.services, 10);
    run.services.free_small(&run.services, object);
    // Freeing again is a request for something not in the list: the run ends.
    EXPECT_THROW(run.services.free_small(&run.services, object), jpeg_run_failure);
}

TEST(JpegMemory, ReleasingGivesNoRoomBack) {
    CodecRun run;
    int64_t before = system_memory_taken(run.run);
    void* object = run.services.alloc_small(&run.services, 5000);
    int64_t after = system_memory_taken(run.run);
    EXPECT_GE(after - before, 5000);
    run.services.free_small(&run.services, object);
    EXPECT_EQ(system_memory_taken(run.run), after);
}

// Writes every row with its own pattern, then reads rows in a scattered
// order; the data must survive whatever part of the array is in memory.
void WriteAndReadBack(jpeg_services& s, big_barray array, int32_t rows) {
    for (int32_t r = 0; r < rows; r++) {
        barray w = s.access_big_barray(&s, array, r, 1);
        for (int b = 0; b < 4; b++)
            for (int k = 0; k < 64; k++) w[0][b][k] = static_cast<jcoef>(r * 1000 + b * 64 + k);
    }
    for (int32_t r : {0, rows - 1, rows / 2, 1, rows - 2, 0}) {
        barray w = s.access_big_barray(&s, array, r, 0);
        ASSERT_EQ(w[0][3][63], static_cast<jcoef>(r * 1000 + 3 * 64 + 63)) << "row " << r;
        ASSERT_EQ(w[0][0][0], static_cast<jcoef>(r * 1000)) << "row " << r;
    }
}

TEST(JpegMemory, VirtualArrayThatFitsNeverTouchesAFile) {
    ScopedJpegmem env(std::nullopt);
    CodecRun run;
    big_barray array = run.services.create_big_barray(&run.services, 4, 20, 1);
    run.services.realize_big_arrays(&run.services, 0, 0, 0);
    WriteAndReadBack(run.services, array, 20);
    EXPECT_EQ(backing_stores_opened_for_testing(), 0);
}

TEST(JpegMemory, VirtualArrayBeyondTheLimitSpillsToATemporaryFile) {
    ScopedJpegmem env("1");  // 1000 bytes: less than one band of 4 blocks
    CodecRun run;
    big_barray blocks = run.services.create_big_barray(&run.services, 4, 20, 1);
    big_sarray samples = run.services.create_big_sarray(&run.services, 64, 10, 2);
    run.services.realize_big_arrays(&run.services, 0, 0, 0);
    EXPECT_EQ(backing_stores_opened_for_testing(), 2);
    WriteAndReadBack(run.services, blocks, 20);

    for (int32_t r = 0; r < 10; r += 2) {
        sarray w = run.services.access_big_sarray(&run.services, samples, r, 1);
        w[0][0] = static_cast<jsample>(r);
        w[1][63] = static_cast<jsample>(r + 1);
    }
    for (int32_t r : {8, 0, 4}) {
        sarray w = run.services.access_big_sarray(&run.services, samples, r, 0);
        EXPECT_EQ(w[0][0], r);
        EXPECT_EQ(w[1][63], r + 1);
    }
}

TEST(JpegMemory, AccessOutsideAnArrayEndsTheRun) {
    CodecRun run;
    big_barray array = run.services.create_big_barray(&run.services, 2, 5, 1);
    EXPECT_THROW(run.services.access_big_barray(&run.services, array, 0, 0), jpeg_run_failure);  // not realized
    run.services.realize_big_arrays(&run.services, 0, 0, 0);
    EXPECT_THROW(run.services.access_big_barray(&run.services, array, 5, 0), jpeg_run_failure);
    EXPECT_THROW(run.services.access_big_barray(&run.services, array, -1, 1), jpeg_run_failure);
    EXPECT_NO_THROW(run.services.access_big_barray(&run.services, array, 4, 0));
}

TEST(JpegMemory, ExhaustedMemoryEndsTheRunAndFreeAllReleasesWhatWasTaken) {
    CodecRun run;
    ostrel::platform::FailAllocationsAfterForTesting(3);
    try {
        run.services.alloc_small_sarray(&run.services, 1000, 10);  // header, one chunk
        run.services.alloc_small_sarray(&run.services, 1000, 10);  // header, then the chunk fails
        ADD_FAILURE() << "expected the run to end";
    } catch (const jpeg_run_failure& failure) {
        EXPECT_EQ(failure.message, "Insufficient memory (case 3)");
    }
    ostrel::platform::FailAllocationsAfterForTesting(-1);
    // The CodecRun's free_all releases both arrays; the sanitizer build checks for leaks.
}

TEST(JpegMemory, RowsOverAGigabyteAreRefused) {
    CodecRun run;
    try {
        run.services.alloc_small_barray(&run.services, 8000000, 1);  // 1,024,000,000 bytes per row
        ADD_FAILURE() << "expected the run to end";
    } catch (const jpeg_run_failure& failure) {
        EXPECT_EQ(failure.message, "Image too wide for this implementation");
    }
}

}  // namespace

// A run's context is the only place its stages keep state: two runs alive
// at once each have their own lists and accounting, and a run that goes
// gives back what it left (as a failed run leaves it) without touching the
// other. The sanitizer build reports any block left behind.
TEST(JpegRunContext, RunsKeepTheirOwnMemoryAndReleaseItWhenTheyEnd) {
    jpeg_run_context outer;
    EXPECT_EQ(outer.services.run, &outer);
    void* kept = outer.services.alloc_small(&outer.services, 100);
    const int64_t outerTaken = system_memory_taken(outer);
    {
        jpeg_run_context inner;
        EXPECT_EQ(inner.services.run, &inner);
        EXPECT_NE(inner.services.alloc_small(&inner.services, 100), nullptr);
        EXPECT_NE(inner.services.alloc_small_sarray(&inner.services, 10, 10), nullptr);
        EXPECT_NE(inner.memory.small_list, outer.memory.small_list);
        EXPECT_THROW(inner.services.free_small(&inner.services, kept), jpeg_run_failure);  // not this run's
    }
    EXPECT_EQ(system_memory_taken(outer), outerTaken);
    outer.services.free_small(&outer.services, kept);
    EXPECT_EQ(outer.memory.small_list, nullptr);
}
