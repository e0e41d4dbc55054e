/*
 * Checks that allocation gives null on an overflowing size and on an injected failure.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/Memory.h"

using namespace ostrel::platform;

TEST(Memory, OverflowingAndInjectedFailuresGiveNull) {
    EXPECT_EQ(AllocArray<uint32_t>(std::numeric_limits<size_t>::max() / 2), nullptr);
    // With 1, one allocation succeeds and the next fails, until -1 lifts it.
    FailAllocationsAfterForTesting(1);
    void* first = AllocBlock(16);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(AllocBlock(16), nullptr);
    FailAllocationsAfterForTesting(-1);
    void* again = AllocBlock(16);
    EXPECT_NE(again, nullptr);
    FreeBlock(first);
    FreeBlock(again);
}
