// Greedy bit allocation on three bands of four entries, worked by hand, and
// the two reports on a two-subband record, byte for byte.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "imaging/LumImage.h"
#include "modules/still/sbc/SbcBitAlloc.h"
#include "modules/still/sbc/SbcCodec.h"
#include "platform/MessageRecorder.h"
#include "tests/modules/sbc/SbcTestQuant.h"

namespace {

using ostrel::platform::MessageRecorder;

struct Table {
    std::vector<float> rate, dist;
};

class Tables {
public:
    explicit Tables(const std::vector<Table>& tables) {
        for (const auto& t : tables) {
            PerfQuant* p = nullptr;
            EXPECT_EQ(AllocPerfQuant(&p, static_cast<int>(t.rate.size())), 0);
            p->n = static_cast<int>(t.rate.size());
            for (size_t e = 0; e < t.rate.size(); ++e) {
                p->levels[e] = static_cast<int>(e);
                p->rate[e] = t.rate[e];
                p->dist[e] = t.dist[e];
            }
            tables_.push_back(p);
        }
    }
    ~Tables() {
        for (auto* p : tables_) FreePerfQuant(p);
    }
    PerfQuant* const* get() const { return tables_.data(); }
    int size() const { return static_cast<int>(tables_.size()); }

private:
    std::vector<PerfQuant*> tables_;
};

// By hand, for a rate target: start R 0, D 16; slopes A 6, B 3, C 0.
//  pass 1: A 0->1 (R 1, D 10)   A's next slope 2
//  pass 2: B 0->1 (R 2, D 7)    B's next slope 2
//  pass 3: A 1->2 (R 3, D 5)    equal slopes: the lower index
//  pass 4: B 1->2 (R 4, D 3)
//  pass 5: A 2->3 (R 5, D 2)
//  pass 6: B 2->3 (R 6, D 1.5)
//  pass 7: no slope left: the message.
// C has variance 0 and never gets bits.
const std::vector<Table> kBands = {{{0, 1, 2, 3}, {10, 4, 2, 1}},
                                   {{0, 1, 2, 3}, {6, 3, 1, 0.5f}},
                                   {{0, 1, 2, 3}, {0, 0, 0, 0}}};

TEST(SbcBitAlloc, WorkedByHand) {
    const Tables tables(kBands);
    const struct {
        int mode;
        float target;
        std::vector<int> alloc;
        float rate, dist;
        int passes;
        bool message;
    } cases[] = {
        {1, 0.0f, {0, 0, 0}, 0, 16, 1, false},    // overshoots at once, keeps the start
        {1, 2.5f, {1, 1, 0}, 2, 7, 3, false},     // exactly halfway keeps the earlier state
        {1, 2.6f, {2, 1, 0}, 3, 5, 3, false},     // A, not B, was served on the tie
        {1, 100.0f, {3, 3, 0}, 6, 1.5f, 7, true},  // too high a rate
        {0, 6.0f, {1, 1, 0}, 2, 7, 3, false},     // distortion target, halfway again
        {0, 3.5f, {2, 2, 0}, 4, 3, 4, false},
    };
    for (const auto& c : cases) {
        MessageRecorder messages;
        std::vector<int> alloc(3, 0);
        float rate = -1, dist = -1;
        EXPECT_EQ(SbcBitAlloc(&rate, &dist, alloc.data(), 3, tables.get(), c.mode, c.target), c.passes) << c.target;
        EXPECT_EQ(alloc, c.alloc) << c.target;
        EXPECT_FLOAT_EQ(rate, c.rate) << c.target;
        EXPECT_FLOAT_EQ(dist, c.dist) << c.target;
        if (c.message)
            EXPECT_EQ(messages.Texts(),
                      std::vector<std::string>{"SbcBitAlloc-Too high bitrate or too low distortion specified"});
        else
            EXPECT_TRUE(messages.Empty()) << c.target;
    }
}

TEST(SbcBitAlloc, NothingToGainAndUnusableRows) {
    MessageRecorder messages;
    // Every variance 0: the first pass shows the message and changes nothing.
    const Tables silent({{{0, 1, 2, 3}, {0, 0, 0, 0}}, {{0, 1, 2, 3}, {0, 0, 0, 0}}, {{0, 1, 2, 3}, {0, 0, 0, 0}}});
    std::vector<int> alloc(3, 0);
    float rate = -1, dist = -1;
    EXPECT_EQ(SbcBitAlloc(&rate, &dist, alloc.data(), 3, silent.get(), 1, 1.0f), 1);
    EXPECT_EQ(alloc, std::vector<int>(3, 0));
    EXPECT_EQ(rate, 0);
    EXPECT_EQ(dist, 0);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"SbcBitAlloc-Too high bitrate or too low distortion specified"});

    // A row of equal rate (entry 2) and one of lower rate (entry 3) are
    // skipped, so no slope is infinite; a start beyond the table is clamped.
    messages.Clear();
    const Tables odd({{{0, 1, 1, 0.5f, 2}, {10, 6, 2, 1, 5}}});
    alloc = {1};
    EXPECT_EQ(SbcBitAlloc(&rate, &dist, alloc.data(), 1, odd.get(), 1, 0.5f), 1);
    EXPECT_EQ(alloc, std::vector<int>{1});  // 1 -> 4 overshoots by 1.5, the start by 0.5
    alloc = {9};
    EXPECT_EQ(SbcBitAlloc(&rate, &dist, alloc.data(), 1, odd.get(), 1, 9.0f), 1);
    EXPECT_EQ(alloc, std::vector<int>{4});
    EXPECT_EQ(messages.Count(), 1u);
}

TEST(SbcReports, ByteExact) {
    Subb* s = nullptr;
    ASSERT_EQ(AllocSubb(&s, 4, 4, FLOAT, 1), 0);
    s->nSubb[0] = 2;  // two halves of 2 x 4: shares 0.5
    for (int k = 0; k < 2; ++k) {
        s->subbRows[0][k] = 2;
        s->subbCols[0][k] = 4;
        s->subbOffsets[0][k] = 8 * k;
    }
    auto five = ostrel::test::MakeQuant({0, -1.5f, -0.5f, 0.5f, 1.5f}, {-2, -1, 0, 1, 2}, FLC, 3);
    five->rate = 3.0f;
    five->dist = 1.25f;
    auto zero = ostrel::test::MakeQuant({0}, {0}, FLC, 0);
    zero->rate = 0.0f;
    zero->dist = 0.5625f;
    Quant* q[2] = {five.get(), zero.get()};
    const float var[2] = {12.25f, 0.5625f};
    const std::string columns =
        "  #sb     variance     #lev     rate     dist\r\n"
        "  ------    ----------------    -------    -------    --------\r\n";
    EXPECT_EQ(SbcReportAlloc(s, q, var),
              "Results of bit allocation:\r\n" + columns +
                  "    1         12.25\t  5      3.00     1.25\r\n"
                  "    2          0.56\t  1      0.00     0.56\r\n"
                  "\r\n"
                  "  Total variance\t:    12.8\r\n"
                  "  Expected rate\t:    1.50 (bpp)\r\n"
                  "  Expected m-s-e\t:     1.8\r\n"
                  "\r\n");
    const float sbRate[2] = {2.5f, 0.0f}, sbDist[2] = {1.5f, 0.5625f};
    EXPECT_EQ(SbcReportCodec(s, q, sbRate, sbDist, var),
              "Results after coding and decoding:\r\n" + columns +
                  "    1         12.25\t  5      2.50     1.50\r\n"
                  "    2          0.56\t  1      0.00     0.56\r\n"
                  "            ----------------             ---------  -----------\r\n"
                  "                12.81                1.25     2.06\r\n"
                  "\r\n");
    FreeSubb(s);
}

}  // namespace
