// The arithmetic coder's bit count: exact on sequences worked out by hand,
// close to the information content on a long random one, and always ending.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "modules/still/sbc/SbcArithBitCount.h"
#include "platform/MessageRecorder.h"

namespace {

using VlcPtr = std::unique_ptr<Vlc, void (*)(Vlc*)>;

VlcPtr FrequencyTable(const std::vector<int>& freq) {
    Vlc* v = nullptr;
    EXPECT_EQ(AllocVlc(&v, static_cast<int>(freq.size()), 1, 2), 0);
    for (size_t k = 0; k < freq.size(); ++k) v->VlcCodeLen[k] = freq[k];
    v->codeType = 3;
    return VlcPtr(v, FreeVlc);
}

TEST(SbcArithBitCount, HandWorkedSequences) {
    // Equal halves: every symbol but the last costs one shift, the last
    // flushes 2 bits; the first 15 shifts only fill the register, and a run
    // of symbol 0 never sets a bit, so nothing is stuffed.
    auto halves = FrequencyTable({32768, 32768});
    std::vector<int> zeros(100, 0);
    EXPECT_EQ(SbcArithBitCount(zeros.data(), 0, halves.get()), 31);  // 46 flush steps
    EXPECT_EQ(SbcArithBitCount(zeros.data(), 1, halves.get()), 2);
    EXPECT_EQ(SbcArithBitCount(zeros.data(), 100, halves.get()), 101);
}

TEST(SbcArithBitCount, StaysCloseToTheInformationContent) {
    const std::vector<int> freq = {40000, 16000, 6000, 3536};
    auto table = FrequencyTable(freq);
    std::vector<int> symbols;
    double information = 0;
    unsigned state = 12345;
    for (int k = 0; k < 20000; ++k) {
        state = state * 1103515245u + 12345u;
        const int u = static_cast<int>((state >> 8) % 65536);
        const int x = u < 40000 ? 0 : u < 56000 ? 1 : u < 62000 ? 2 : 3;
        symbols.push_back(x);
        information -= std::log2(freq[x] / 65536.0);
    }
    ostrel::platform::MessageRecorder messages;
    const int bits = SbcArithBitCount(symbols.data(), static_cast<int>(symbols.size()), table.get());
    EXPECT_GE(bits, information);
    // 16-bit ranges cost a little; stuffing one bit in 15 at worst.
    EXPECT_LE(bits, information * 1.01 + 40);
    EXPECT_TRUE(messages.Empty());
}

TEST(SbcArithBitCount, BadSymbolsAreReportedAndCountingEnds) {
    auto quarters = FrequencyTable({49152, 16384});
    ostrel::platform::MessageRecorder messages;
    const int outside[] = {0, 7, -1, 0};
    EXPECT_GT(SbcArithBitCount(outside, 4, quarters.get()), 0);
    EXPECT_EQ(messages.Count(), 2u);
    EXPECT_EQ(messages.Last(), "Invalid symbol index");

    messages.Clear();
    auto certain = FrequencyTable({65536, 0});
    const int zeroWidth[] = {0, 1, 1, 0};
    EXPECT_GT(SbcArithBitCount(zeroWidth, 4, certain.get()), 0);
    EXPECT_EQ(messages.Count(), 2u);
    EXPECT_EQ(messages.Last(), "Subinterval width is zero");
}

}  // namespace
