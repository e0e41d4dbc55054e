// The binary symmetric channel against the generator's published draws:
// after srand(1) the 15-bit generator yields 41, 18467, 6334, 26500, 19169,
// 15724, 11478, 29358, 26962, 24464.
#include <gtest/gtest.h>

#include "modules/still/sbc/SbcChannel.h"
#include "platform/CRuntime.h"

namespace {

class SbcChannel : public ::testing::Test {
protected:
    void SetUp() override { SbcResetChannelSeedForTesting(); }
    void TearDown() override {
        ostrel::crt::SetTimeForTesting(std::nullopt);
        SbcResetChannelSeedForTesting();
    }
};

TEST_F(SbcChannel, NoProbabilityFlipsNothingAndDrawsNothing) {
    ostrel::crt::Srand(99);
    for (float p : {0.0f, -0.5f}) {
        EXPECT_EQ(SbcChannelErrors(0x5A, 8, p), 0x5A);
        EXPECT_EQ(ostrel::crt::RandState(), 99u);
    }
    EXPECT_EQ(SbcChannelSeed(), 0u);  // and took no seed
}

TEST_F(SbcChannel, SeedsFromTheTimeOnlyOnFirstUse) {
    ostrel::crt::SetTimeForTesting(1);
    // First draw (41) is the highest bit: with p = 0.005 (draw < 163.8)
    // only it flips.
    EXPECT_EQ(SbcChannelErrors(0, 8, 0.005f), 0x80);
    EXPECT_EQ(SbcChannelSeed(), 1u);
    // Later calls keep drawing from whatever was seeded last.
    ostrel::crt::SetTimeForTesting(5000);
    ostrel::crt::Srand(1);
    EXPECT_EQ(SbcChannelErrors(0, 8, 0.005f), 0x80);
    EXPECT_EQ(SbcChannelSeed(), 1u);
}

TEST_F(SbcChannel, FlipsTheBitsTheDrawsPredict) {
    SbcChannelErrors(0, 0, 0.5f);  // the one-time seed, drawing nothing
    const struct {
        int index, length;
        float p;
        int received;
    } cases[] = {
        // p = 0.5: draws below 16383.5 flip -> 1 0 1 0 0 1 1 0
        {0, 8, 0.5f, 0b10100110},
        {0xFF, 8, 0.5f, 0b01011001},
        // p = 0.6: below 19660.2 -> 1 1 1 0 1 1 1 0
        {0, 8, 0.6f, 0b11101110},
        // 3 bits: 41, 18467, 6334 at p = 0.5 -> 101
        {0b110, 3, 0.5f, 0b011},
        // p >= 1 flips every bit: the largest draw stays below 1
        {0, 10, 1.0f, 0x3FF},
        {5, 3, 2.0f, 2},
        // no code bits: nothing flips
        {5, 0, 1.0f, 5},
    };
    for (const auto& c : cases) {
        ostrel::crt::Srand(1);
        EXPECT_EQ(SbcChannelErrors(c.index, c.length, c.p), c.received)
            << c.index << " " << c.length << " " << c.p;
    }
}

TEST_F(SbcChannel, DrawsOnePerCodeBit) {
    SbcChannelErrors(0, 0, 0.5f);
    ostrel::crt::Srand(1);
    SbcChannelErrors(0, 6, 0.5f);
    // the seventh draw is 11478 (flips), the eighth 29358 (does not)
    EXPECT_EQ(SbcChannelErrors(0, 2, 0.5f), 0b10);
    // code lengths beyond the word width push bits out instead of overflowing
    ostrel::crt::Srand(1);
    EXPECT_EQ(SbcChannelErrors(0, 40, 1.0f), -1);
}

}  // namespace
