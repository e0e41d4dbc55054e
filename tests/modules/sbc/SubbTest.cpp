// The subband-image record: allocation by sequence type, refusals, release,
// and running out of memory at every allocation.
#include <gtest/gtest.h>

#include "imaging/LumImage.h"
#include "modules/still/sbc/Subb.h"
#include "platform/Memory.h"
#include "platform/MessageRecorder.h"

namespace {

using ostrel::platform::MessageRecorder;

TEST(Subb, AllocationBySequenceType) {
    // For the 4 x 6 picture, type 2 halves the chroma columns (6 to 3) while type 3 keeps all 6;
    // the rows stay 4 in both. The 0 for type 1 is never compared, since its component loop stops
    // after component 0.
    const struct {
        int seqType, representation, components, planes, chromaCols;
    } cases[] = {{1, FLOAT, 1, 1, 0}, {2, PACKED, 3, 3, 3}, {3, INTEGER, 3, 3, 6}};
    for (const auto& c : cases) {
        MessageRecorder messages;
        Subb* s = nullptr;
        ASSERT_EQ(AllocSubb(&s, 4, 6, c.representation, c.seqType), 0);
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(messages.Empty());
        EXPECT_EQ(s->kind, SUBB_WHOLE);
        EXPECT_EQ(SubbComponents(s), c.components);
        EXPECT_STREQ(s->name, "");
        // Checks both directions: planes below the expected count must exist and the rest must be
        // null.
        for (int k = 0; k < 3; ++k) EXPECT_EQ(s->plane[k] != nullptr, k < c.planes) << c.seqType << " " << k;
        for (int comp = 0; comp < c.components; ++comp) {
            EXPECT_EQ(s->nSubb[comp], 1);
            EXPECT_EQ(s->levels[comp], 0);
            EXPECT_EQ(s->splits[comp][0], 0);
            EXPECT_EQ(s->subbRows[comp][0], 4);
            EXPECT_EQ(s->subbCols[comp][0], comp == 0 ? 6 : c.chromaCols);
            EXPECT_EQ(s->subbOffsets[comp][0], 0);
        }
        // The tables hold their full capacity.
        s->splits[0][kSubbSplitCapacity - 1] = 1;
        // Nothing is compared after these two writes; they touch the last element of each table,
        // so a memory checker can report one allocated too short.
        s->subbOffsets[0][kSubbBandCapacity - 1] = 1;
        FreeSubb(s);
    }
}

TEST(Subb, EmptyPictureHasTablesButNoPlane) {
    MessageRecorder messages;
    Subb* s = nullptr;
    ASSERT_EQ(AllocSubb(&s, 0, 0, FLOAT, 1), 0);
    EXPECT_EQ(s->plane[0], nullptr);
    EXPECT_EQ(s->nSubb[0], 1);
    FreeSubb(s);
    // Checked after the release, so it covers messages from both AllocSubb and FreeSubb.
    EXPECT_TRUE(messages.Empty());
}

TEST(Subb, InvalidTypesGiveARecordWithoutPlanes) {
    // Each row breaks one argument and keeps the other valid, so the message shows which check
    // refused.
    const struct {
        int representation, seqType;
        const char* message;
    } cases[] = {{5, 1, "AllocSubb, Invalid representation type"}, {FLOAT, 4, "AllocSubb, Invalid sequence type"}};
    for (const auto& c : cases) {
        MessageRecorder messages;
        Subb* s = nullptr;
        EXPECT_EQ(AllocSubb(&s, 4, 4, c.representation, c.seqType), 1);
        // Status 1 still hands back a record, so the caller has to free it.
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{c.message});
        for (void* p : s->plane) EXPECT_EQ(p, nullptr);
        // Drops the AllocSubb message so that the checks below see only what FreeSubb reports.
        messages.Clear();
        FreeSubb(s);
        if (c.seqType == 4) EXPECT_EQ(messages.Texts(), std::vector<std::string>{"FreeSubb-Invalid subband type"});
        else EXPECT_TRUE(messages.Empty());
    }
}

TEST(Subb, RunningOutOfMemoryLeavesNothing) {
    // Every allocation in turn fails; each time one message, a null record,
    // and (under the sanitizer) no leak.
    for (long successes = 0; successes < 40; ++successes) {
        MessageRecorder messages;
        Subb* s = nullptr;
        ostrel::platform::FailAllocationsAfterForTesting(successes);
        const int status = AllocSubb(&s, 8, 8, FLOAT, 3);
        // Lifts the limit straight after the call, so that it covers AllocSubb alone and not the
        // checks or FreeSubb.
        ostrel::platform::FailAllocationsAfterForTesting(-1);
        if (status == 0) {
            // The first success must come at 11 or later, which means the runs with 0 to 10
            // allowed allocations all took the failure path below.
            EXPECT_GT(successes, 10);
            FreeSubb(s);
            break;
        }
        // Unlike a refused type, a failed allocation leaves no record, so there is nothing to free
        // here.
        EXPECT_EQ(s, nullptr);
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{"AllocSubb-Sorry not enough memory"}) << successes;
    }
}

}  // namespace
