// The LSB technique on its own.
#include <gtest/gtest.h>

#include "modules/analysis/watermark/LsbWatermark.h"
#include "modules/analysis/watermark/ProductHash.h"
#include "modules/analysis/watermark/WatermarkKey.h"
#include "tests/modules/watermark/WatermarkTestPictures.h"

namespace {

using watermark_test::RandomBytes;

// Embeds a signature in the lowest bit of the host's pixels and reads it back with the same key.
// The tests cover the size limit, the round trip, the one-pixel result and positions that fall
// outside the host. The key carries the signature's size as well as the host's, which is how
// Recover knows the shape to return without being given a signature.
struct LsbCase {
    int hostWidth, hostHeight, signatureWidth, signatureHeight;
    bool accepted;
};

TEST(LsbWatermark, TakesASignatureOfAtMostTheHostsPixelCount) {
    const CProductHash hash;
    // Only pixel counts matter, not shapes: 4x6 fills 6x4 exactly with 24 pixels, while 25 into 24
    // and 24 into 23 are one too many.
    for (const LsbCase& c : {LsbCase{6, 4, 4, 6, true}, LsbCase{6, 4, 5, 5, false}, LsbCase{23, 1, 4, 6, false},
                             LsbCase{12, 10, 3, 2, true}}) {
        SCOPED_TRACE(testing::Message() << c.hostWidth << "x" << c.hostHeight << " <- " << c.signatureWidth << "x"
                                        << c.signatureHeight);
        const ByteMatrix host = RandomBytes(c.hostWidth, c.hostHeight, 1);
        const ByteMatrix signature = RandomBytes(c.signatureWidth, c.signatureHeight, 2);
        CLsbWatermark technique;
        auto key = MakePermutationKey(hash, c.signatureWidth, c.signatureHeight, c.hostWidth, c.hostHeight, 3, 4, 5);
        const ByteMatrix marked = technique.Embed(host, &signature, key.get());
        if (!c.accepted) {
            EXPECT_TRUE(IsRefusedResult(marked));
            EXPECT_EQ(marked.GetAt(0), 0);
            EXPECT_EQ(technique.status, kWatermarkRefused);
            continue;
        }
        EXPECT_EQ(technique.status, 0);
        ASSERT_EQ(marked.Width(), c.hostWidth);
        ASSERT_EQ(marked.Height(), c.hostHeight);
        int changed = 0;
        for (int i = 0; i < c.hostWidth * c.hostHeight; ++i) {
            // Masking bit 0 on both sides lets a pixel differ by at most 1 from the host.
            EXPECT_EQ(marked.GetAt(i) & ~1, host.GetAt(i) & ~1) << "only bit 0 may change, pixel " << i;
            changed += marked.GetAt(i) != host.GetAt(i);
        }
        EXPECT_GT(changed, 0);
        // The key was already used by Embed, and Recover must visit the same positions in the same
        // order for the bits to line up.
        const ByteMatrix recovered = technique.Recover(marked, key.get());
        ASSERT_EQ(recovered.Width(), c.signatureWidth);
        ASSERT_EQ(recovered.Height(), c.signatureHeight);
        // Only the signature's lowest bit survives, spread to black or white: a pixel of 7 comes
        // back as 255 and one of 6 as 0.
        for (int i = 0; i < c.signatureWidth * c.signatureHeight; ++i)
            EXPECT_EQ(recovered.GetAt(i), (signature.GetAt(i) & 1) ? 255 : 0) << i;
    }
}

TEST(LsbWatermark, OneByOneIntoOneByOneGivesTheOnePixelRefusal) {
    const CProductHash hash;
    const ByteMatrix host = RandomBytes(1, 1, 3), signature = RandomBytes(1, 1, 4);
    CLsbWatermark technique;
    auto key = MakePermutationKey(hash, 1, 1, 1, 1, 1, 2, 3);
    // Accepted by the technique, but a one-pixel result is what callers read as refused.
    EXPECT_TRUE(IsRefusedResult(technique.Embed(host, &signature, key.get())));
}

TEST(LsbWatermark, RecoverRefusesAnImageSmallerThanTheSignature) {
    const CProductHash hash;
    const ByteMatrix image = RandomBytes(4, 4, 5);
    CLsbWatermark technique;
    // The key asks for 17 pixels from an image of 16, one more than it can hold.
    auto key = MakePermutationKey(hash, 17, 1, 4, 4, 1, 2, 3);
    const ByteMatrix recovered = technique.Recover(image, key.get());
    EXPECT_TRUE(IsRefusedResult(recovered));
    EXPECT_EQ(technique.status, kWatermarkRefused);
}

TEST(LsbWatermark, PositionsOutsideTheHostAreSkipped) {
    // Negative keys make the generator leave the grid; nothing outside is written.
    const CProductHash hash;
    const ByteMatrix host = RandomBytes(9, 7, 6), signature = RandomBytes(9, 7, 7);
    CLsbWatermark technique;
    // The signature is as large as the host, so the generator is asked for 63 positions.
    auto key = MakePermutationKey(hash, 9, 7, 9, 7, -5, -3, -11);
    const ByteMatrix marked = technique.Embed(host, &signature, key.get());
    ASSERT_EQ(marked.Width(), 9);
    // Bits whose positions were skipped are lost, so only the size of the result is checked and
    // not its values.
    const ByteMatrix recovered = technique.Recover(marked, key.get());
    EXPECT_EQ(recovered.Width(), 9);
}

}  // namespace
