// Wavelet contexts in every variant: the creation checks, the work-buffer
// sizes, the polyphase split of the synthesis filters, and the validation
// that keeps a context of one kind out of the other kind's functions.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "primitives/VekWavelet.h"
#include "tests/primitives/WaveletTestSupport.h"

namespace {

using ostrel::vek::test::AllWaveletEntries;
using ostrel::vek::test::WaveletEntry;

// Creates forward and inverse contexts through the whole table of entries, the four variants and
// the export, and checks what creation accepts, what it stores and what the size and free
// functions refuse. Tables of cases drive the first three tests, and the expected numbers follow
// from filter lengths and anchors alone. The tests read context fields directly, so they depend on
// the struct layout as well as on the calls. A successfully created context is freed in the same
// iteration, after its last field has been read.
TEST(VekWaveletContext, CreationChecksInOrder)
{
    const float taps[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Null pointers (-8) win over lengths below 2 (-6), and those win over anchors outside 0 to
    // length - 1 (-34). Both lengths are judged before either anchor: a low anchor of 99 with a
    // high length of 1 gives -6.
    const struct {
        const char* label;
        bool nullOut, nullLow, nullHigh;
        int lowLength, lowAnchor, highLength, highAnchor;
        VekResult result;
    } cases[] = {
        {"NULL output", true, false, false, 12, 0, 12, 0, -8},
        {"NULL taps before a bad length", false, true, false, 1, 0, 12, 0, -8},
        {"NULL high taps", false, false, true, 12, 0, 12, 0, -8},
        {"length 1", false, false, false, 1, 0, 12, 0, -6},
        {"bad high length before a bad anchor", false, false, false, 12, 99, 1, 0, -6},
        {"anchor equal to the length", false, false, false, 12, 12, 12, 0, -34},
        {"anchor -1", false, false, false, 12, 0, 12, -1, -34},
        {"high anchor beyond its length", false, false, false, 2, 1, 2, 2, -34},
        {"length 2 with anchors 0 and 1", false, false, false, 2, 0, 2, 1, vekOk},
        {"12 taps anchored at 0", false, false, false, 12, 0, 12, 0, vekOk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const float* low = c.nullLow ? nullptr : taps;
        const float* high = c.nullHigh ? nullptr : taps;
        // Both kinds take the same arguments.
        auto create = [&](auto* init, auto*& context) {
            // The context parameter is a reference to a pointer, so its address is that of the
            // caller's variable, and a successful call fills that variable.
            return init(c.nullOut ? nullptr : &context, low, c.lowLength, c.lowAnchor, high,
                        c.highLength, c.highAnchor);
        };
        for (const WaveletEntry& entry : AllWaveletEntries()) {
            // A made-up non-null address that is compared but never dereferenced. Starting from
            // nullptr would hide a failed creation that clears the output.
            auto* sentinel = reinterpret_cast<VekWTFwdContext*>(uintptr_t{0x2000});
            VekWTFwdContext* forward = sentinel;
            EXPECT_EQ(create(entry.forwardInit, forward), c.result) << entry.name;
            auto* inverseSentinel = reinterpret_cast<VekWTInvContext*>(uintptr_t{0x2000});
            VekWTInvContext* inverse = inverseSentinel;
            EXPECT_EQ(create(entry.inverseInit, inverse), c.result) << entry.name;
            if (c.result != vekOk) {
                // A failed check leaves the output pointer alone.
                EXPECT_EQ(forward, sentinel) << entry.name;
                EXPECT_EQ(inverse, inverseSentinel) << entry.name;
                continue;
            }
            ASSERT_NE(forward, nullptr);
            ASSERT_NE(inverse, nullptr);
            EXPECT_EQ(entry.forwardFree(forward), vekOk) << entry.name;
            EXPECT_EQ(entry.inverseFree(inverse), vekOk) << entry.name;
        }
    }
}

TEST(VekWaveletContext, WorkBufferSizesAndRowFields)
{
    // Forward: left is the larger length - 1 - anchor, rightMinusOne the larger anchor minus 1,
    // and rowLength is 512 plus both. For 9/4 and 7/3 that is 4, 3 and 519. The row's 2076 bytes
    // round up to a multiple of 32, giving 2080, and the size adds one unrounded row: 2080 + 2076
    // = 4156.
    const struct {
        int lowLength, lowAnchor, highLength, highAnchor;
        int left, rightMinusOne, rowLength, rowBytes, forwardSize;
        // Inverse, per filter: left is (length - 1 - anchor) / 2 and right is (anchor + 1) / 2,
        // both rounded down, and the row length is 256 plus both. For 9/4 that is 2, 2 and 260;
        // its 1040 bytes round up to 1056. The size adds the unrounded high row: 1056 + 259 * 4 =
        // 2092.
        int lowLeft, lowRight, highLeft, highRight, lowRowLength, highRowLength, lowRowBytes,
            inverseSize;
    } cases[] = {
        // The watermark's 12-tap filters anchored at 0.
        {12, 0, 12, 0, 11, -1, 522, 2112, 4200, 5, 0, 5, 0, 261, 261, 1056, 2100},
        {2, 1, 2, 1, 0, 0, 512, 2048, 4096, 0, 1, 0, 1, 257, 257, 1056, 2084},
        {9, 4, 7, 3, 4, 3, 519, 2080, 4156, 2, 2, 1, 2, 260, 259, 1056, 2092},
        {2, 0, 5, 4, 1, 3, 516, 2080, 4144, 0, 0, 0, 2, 256, 258, 1024, 2056},
    };
    // Twelve entries cover the longest filter in the table. The values do not matter here, since
    // the checked fields follow from lengths and anchors.
    std::vector<float> taps(12, 0.25f);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lowLength << "/" << c.lowAnchor << " and "
                                        << c.highLength << "/" << c.highAnchor);
        for (const WaveletEntry& entry : AllWaveletEntries()) {
            VekWTFwdContext* forward = nullptr;
            VekWTInvContext* inverse = nullptr;
            ASSERT_EQ(entry.forwardInit(&forward, taps.data(), c.lowLength, c.lowAnchor,
                                        taps.data(), c.highLength, c.highAnchor),
                      vekOk);
            ASSERT_EQ(entry.inverseInit(&inverse, taps.data(), c.lowLength, c.lowAnchor,
                                        taps.data(), c.highLength, c.highAnchor),
                      vekOk);
            int size = -1;
            EXPECT_EQ(entry.forwardSize(forward, &size), vekOk);
            EXPECT_EQ(size, c.forwardSize) << entry.name;
            EXPECT_EQ(entry.inverseSize(inverse, &size), vekOk);
            EXPECT_EQ(size, c.inverseSize) << entry.name;

            // The two kinds carry different identifiers, 46 and 47.
            EXPECT_EQ(forward->identifier, 46);
            EXPECT_EQ(forward->left, c.left);
            EXPECT_EQ(forward->rightMinusOne, c.rightMinusOne);
            EXPECT_EQ(forward->rowLength, c.rowLength);
            EXPECT_EQ(forward->rowBytes, c.rowBytes);
            EXPECT_EQ(inverse->identifier, 47);
            EXPECT_EQ(inverse->low->left, c.lowLeft);
            EXPECT_EQ(inverse->low->right, c.lowRight);
            EXPECT_EQ(inverse->high->left, c.highLeft);
            EXPECT_EQ(inverse->high->right, c.highRight);
            EXPECT_EQ(inverse->lowRowLength, c.lowRowLength);
            EXPECT_EQ(inverse->highRowLength, c.highRowLength);
            EXPECT_EQ(inverse->lowRowBytes, c.lowRowBytes);
            EXPECT_EQ(entry.forwardFree(forward), vekOk);
            EXPECT_EQ(entry.inverseFree(inverse), vekOk);
        }
    }
}

// The taps of a phase record in their plain order, whatever the variant's
// vertical layout (SSE and SSE2 keep them reversed, each repeated four times).
std::vector<float> PhaseTaps(const VekWTPhase& phase, int variant)
{
    std::vector<float> taps;
    // With two taps in the repeated layout, j = 0 reads element 4 and j = 1 reads element 0, which
    // undoes the reversal. One copy out of the four is read; the other three are not compared.
    for (int j = 0; j < phase.taps.count; ++j)
        taps.push_back(variant == 1 || variant == 2
                           ? phase.taps.taps[4 * (phase.taps.count - 1 - j)]
                           : phase.taps.taps[j]);
    return taps;
}

TEST(VekWaveletContext, SynthesisFiltersSplitIntoPhases)
{
    // A tap's value is its index plus one, so the expected lists show directly which indices went
    // to which phase and in what order.
    const float taps[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // The first phase takes the taps whose index has the anchor's parity. Its anchor is anchor / 2
    // and the second's is (anchor + 1) / 2, while an extension is count - 1 - phase anchor. Length
    // 7 with anchor 3 gives {2, 4, 6} with 1 and 1, then {1, 3, 5, 7} with 2 and 1. An extension
    // can be -1, as for a single tap with phase anchor 1.
    const struct {
        int length, anchor;
        std::vector<float> firstTaps;
        int firstAnchor, firstExtension;
        std::vector<float> secondTaps;
        int secondAnchor, secondExtension;
        // Left is the larger extension of the two phases, right the larger phase anchor, and
        // firstLastIndex the first phase's tap count minus 1.
        int left, right, firstLastIndex;
    } cases[] = {
        // Odd anchor: the odd phase comes first.
        {2, 1, {2}, 0, 0, {1}, 1, -1, 0, 1, 0},
        {12, 0, {1, 3, 5, 7, 9, 11}, 0, 5, {2, 4, 6, 8, 10, 12}, 0, 5, 5, 0, 5},
        {3, 2, {1, 3}, 1, 0, {2}, 1, -1, 0, 1, 1},
        {7, 3, {2, 4, 6}, 1, 1, {1, 3, 5, 7}, 2, 1, 1, 2, 2},
    };
    const auto entries = AllWaveletEntries();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "length " << c.length << ", anchor " << c.anchor);
        // Stops before the fifth entry, the export: reading the taps needs the variant's number,
        // and which variant the export binds depends on the machine.
        for (int variant = 0; variant < 4; ++variant) {
            VekWTInvContext* context = nullptr;
            ASSERT_EQ(entries[variant].inverseInit(&context, taps, c.length, c.anchor, taps,
                                                   c.length, c.anchor),
                      vekOk);
            // A reference into the context, so the free must stay after the last check on it.
            const VekWTInvFilter& filter = *context->low;
            EXPECT_EQ(PhaseTaps(*filter.first, variant), c.firstTaps) << variant;
            EXPECT_EQ(filter.first->anchor, c.firstAnchor);
            EXPECT_EQ(filter.first->extension, c.firstExtension);
            EXPECT_EQ(PhaseTaps(*filter.second, variant), c.secondTaps) << variant;
            EXPECT_EQ(filter.second->anchor, c.secondAnchor);
            EXPECT_EQ(filter.second->extension, c.secondExtension);
            EXPECT_EQ(filter.left, c.left);
            EXPECT_EQ(filter.right, c.right);
            EXPECT_EQ(filter.firstLastIndex, c.firstLastIndex);
            EXPECT_EQ(entries[variant].inverseFree(context), vekOk);
        }
    }
}

TEST(VekWaveletContext, ValidationKeepsTheKindsApart)
{
    const float taps[4] = {0.5f, 0.5f, 0.5f, -0.5f};
    for (const WaveletEntry& entry : AllWaveletEntries()) {
        SCOPED_TRACE(entry.name);
        VekWTFwdContext* forward = nullptr;
        VekWTInvContext* inverse = nullptr;
        ASSERT_EQ(entry.forwardInit(&forward, taps, 2, 1, taps + 2, 2, 1), vekOk);
        ASSERT_EQ(entry.inverseInit(&inverse, taps, 2, 0, taps + 2, 2, 0), vekOk);
        // The casts change only the pointer type, so a live context of the wrong kind reaches the
        // function and has to be refused at run time.
        auto* forwardAsInverse = reinterpret_cast<VekWTInvContext*>(forward);
        auto* inverseAsForward = reinterpret_cast<VekWTFwdContext*>(inverse);
        int size = -1;

        // Size queries: NULL context, then validation, then the size pointer.
        EXPECT_EQ(entry.forwardSize(nullptr, &size), -8);
        // Two faults at once, the wrong kind and a null size pointer: -17 shows that the kind is
        // checked first.
        EXPECT_EQ(entry.forwardSize(inverseAsForward, nullptr), -17);
        EXPECT_EQ(entry.forwardSize(forward, nullptr), -8);
        EXPECT_EQ(entry.inverseSize(nullptr, &size), -8);
        EXPECT_EQ(entry.inverseSize(forwardAsInverse, nullptr), -17);
        EXPECT_EQ(entry.inverseSize(inverse, nullptr), -8);
        // The calls that received a real size pointer had a null context, and they must not have
        // written through it.
        EXPECT_EQ(size, -1);

        // Free refuses the other kind and releases nothing (a double release
        // below would show under the sanitizers).
        EXPECT_EQ(entry.forwardFree(nullptr), -8);
        EXPECT_EQ(entry.forwardFree(inverseAsForward), -17);
        EXPECT_EQ(entry.inverseFree(nullptr), -8);
        EXPECT_EQ(entry.inverseFree(forwardAsInverse), -17);
        // The real frees come after the refused ones, so both contexts must still be valid here.
        // Moving them up would make the refusal checks read released memory.
        EXPECT_EQ(entry.forwardFree(forward), vekOk);
        EXPECT_EQ(entry.inverseFree(inverse), vekOk);
    }
}

TEST(VekWaveletContext, ZeroNanAndInfiniteTapsAreAccepted)
{
    // Creation judges pointers, lengths and anchors, not tap values. No transform runs here, so
    // nothing is said about the output such taps produce.
    const float taps[3] = {0.0f, std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity()};
    for (const WaveletEntry& entry : AllWaveletEntries()) {
        VekWTFwdContext* forward = nullptr;
        VekWTInvContext* inverse = nullptr;
        EXPECT_EQ(entry.forwardInit(&forward, taps, 3, 0, taps, 2, 1), vekOk) << entry.name;
        EXPECT_EQ(entry.inverseInit(&inverse, taps, 3, 2, taps, 3, 1), vekOk) << entry.name;
        EXPECT_EQ(entry.forwardFree(forward), vekOk);
        EXPECT_EQ(entry.inverseFree(inverse), vekOk);
    }
}

}  // namespace
