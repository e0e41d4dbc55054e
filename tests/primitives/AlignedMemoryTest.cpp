/*
 * Exercises the aligned allocators by their results: addresses must be multiples of 32 and the
 * requested length must be writable. A length that is zero, negative or too large to pad must give
 * null. Blocks go back through the library's own free calls, and veksFree also accepts null.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>

#include "primitives/OstrelVek.h"
#include "primitives/VekMemory.h"

namespace {

bool Aligned32(const void* block)
{
    return reinterpret_cast<uintptr_t>(block) % 32 == 0;
}

TEST(VekAlignedMemory, BlocksAre32ByteAlignedAndWholeWritable)
{
    // Many live blocks at once so the header below each one must hold the
    // full 64-bit malloc pointer for every free to succeed.
    const int lengths[] = {1, 3, 31, 32, 33, 64, 1000, 4097, 1 << 20};
    uint8_t* blocks[std::size(lengths)][8] = {};
    for (size_t i = 0; i < std::size(lengths); ++i) {
        for (auto& block : blocks[i]) {
            block = veksMalloc_8u(lengths[i]);
            ASSERT_NE(block, nullptr) << lengths[i];
            EXPECT_TRUE(Aligned32(block)) << lengths[i];
            memset(block, 0xAB, lengths[i]);
        }
    }
    for (auto& row : blocks)
        for (uint8_t* block : row)
            veksFree(block);
}

TEST(VekAlignedMemory, NonPositiveLengthsGiveNull)
{
    for (int length : {0, -1, -5, INT_MIN}) {
        EXPECT_EQ(veksMalloc_8u(length), nullptr) << length;
        EXPECT_EQ(vekMallocFloat(length), nullptr) << length;
        EXPECT_EQ(vekMalloc16(length), nullptr) << length;
    }
    veksFree(nullptr);
}

TEST(VekAlignedMemory, ElementAllocatorsSizeByElement)
{
    // The odd count 1001 needs 4004 bytes as floats and 2002 as 16-bit elements; writing them in
    // full would overrun a block sized by count alone.
    float* floats = vekMallocFloat(1001);
    void* halves = vekMalloc16(1001);
    ASSERT_NE(floats, nullptr);
    ASSERT_NE(halves, nullptr);
    EXPECT_TRUE(Aligned32(floats));
    EXPECT_TRUE(Aligned32(halves));
    memset(floats, 0, 1001 * sizeof(float));
    memset(halves, 0, 1001 * 2);
    veksFree(floats);
    vekFreeAligned(halves);
}

TEST(VekAlignedMemory, SizeWhosePaddingWouldOverflowGivesNull)
{
    EXPECT_EQ(vekMallocAligned(LLONG_MAX, 4), nullptr);
    // SIZE_MAX / 4 * 4 is SIZE_MAX - 3, so the product itself fits and only the added padding
    // wraps; the case above already wraps in the product.
    EXPECT_EQ(vekMallocAligned((long long)(SIZE_MAX / 4), 4), nullptr);
    EXPECT_EQ(vekMallocAligned((long long)(SIZE_MAX / 2 - 8), 2), nullptr);
}

}  // namespace
