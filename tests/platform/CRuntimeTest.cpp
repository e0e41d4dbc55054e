/*
 * Checks the generator against fixed values and a separately stepped state, then time and clock,
 * first fixed and then released.
 */
#include <gtest/gtest.h>

#include "platform/CRuntime.h"

using namespace ostrel;

TEST(CRuntime, RandFollowsThe15BitRuleFromSeedOne) {
    // The sequence every program of the old runtime produced before srand.
    crt::Srand(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int e : expected) EXPECT_EQ(crt::Rand(), e);
}

TEST(CRuntime, SrandRestartsTheSequenceAndStaysIn15Bits) {
    crt::Srand(7437438);
    // RandStep advances this copy in parallel with the state behind Rand.
    uint32_t state = 7437438;
    for (int i = 0; i < 1000; ++i) {
        int r = crt::Rand();
        ASSERT_EQ(r, crt::RandStep(state));
        ASSERT_GE(r, 0);
        ASSERT_LE(r, crt::kRandMax);
    }
    // Draws show only 15 bits, so the full state is compared too.
    EXPECT_EQ(crt::RandState(), state);
}

TEST(CRuntime, TimeAndClockCanBeFixedForTests) {
    crt::SetTimeForTesting(123456);
    crt::SetClockForTesting(42);
    EXPECT_EQ(crt::Time(), 123456);
    EXPECT_EQ(crt::Clock(), 42);
    // Without this reset, Time would still give 123456 and fail the check below.
    crt::SetTimeForTesting(std::nullopt);
    crt::SetClockForTesting(std::nullopt);
    EXPECT_GT(crt::Time(), 1600000000);
    long a = crt::Clock();
    // Equal readings pass, since both calls may fall within one tick.
    EXPECT_GE(crt::Clock(), a);
}
