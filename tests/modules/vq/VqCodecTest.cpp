// The coder: full search against a plain reference search, the channel,
// the rates a codebook holds, and failed allocations.
#include <gtest/gtest.h>

#include <vector>

#include "imaging/ImageHolder.h"
#include "modules/still/sbc/SbcChannel.h"
#include "modules/still/vq/VqCodec.h"
#include "modules/still/vq/VqTexts.h"
#include "platform/CRuntime.h"
#include "platform/Memory.h"
#include "platform/MessageRecorder.h"
#include "tests/modules/vq/VqTestSupport.h"

namespace {

using ostrel::platform::MessageRecorder;
using ostrel::test::BlockOf;
using ostrel::test::CodevectorsOf;
using ostrel::test::ConstantDesign;
using ostrel::test::FloatImage;

// With vectors 4 wide and 2 high this gives 16 rows of 12 blocks, with no pixels left over.
constexpr int kRows = 32, kCols = 48;

// A designed 4x2 codebook for rates 1..6 over the textured fixture.
struct Fixture {
    // Input() wraps these samples, so an image it returns may be used just as long as the fixture
    // lives.
    std::vector<float> picture = ostrel::test::TexturedSamples(kRows, kCols, 11);
    CImageHolder book;
    Fixture() { EXPECT_TRUE(VqCodebookDesign(Input(), &book, ConstantDesign(4, 2, 1, 6), nullptr)); }
    LumImage Input() { return FloatImage(picture, kRows, kCols); }
};

// Index of the nearest codevector by a plain double-precision search;
// ties go to the lowest index.
size_t ReferenceNearest(const std::vector<std::vector<float>>& codevectors, const std::vector<float>& x) {
    // The strict < keeps the earlier codevector on equal distance, which is how ties fall to the
    // lowest index. 1e300 lies above the sums that pixel values can reach, so the first codevector
    // is taken at once.
    size_t best = 0;
    double bestSum = 1e300;
    for (size_t k = 0; k < codevectors.size(); ++k) {
        double sum = 0;
        for (size_t i = 0; i < x.size(); ++i) sum += (double(x[i]) - codevectors[k][i]) * (double(x[i]) - codevectors[k][i]);
        if (sum < bestSum) bestSum = sum, best = k;
    }
    return best;
}

TEST(VqCodec, FullSearchPicksTheNearestCodevectorAtEveryRate) {
    Fixture f;
    for (int rate = 1; rate <= 6; ++rate) {
        SCOPED_TRACE(rate);
        // The picture is filled with -1 beforehand, so a block the coder skipped would not match
        // its codevector.
        std::vector<float> out(f.picture.size(), -1.0f);
        LumImage output = FloatImage(out, kRows, kCols);
        // A vector has 4 * 2 = 8 pixels, so rate 6 gives 6 / 8 = 0.75 bits per pixel.
        EXPECT_DOUBLE_EQ(VqCodec(f.Input(), *f.book.image, &output, rate, 0.0f), rate / 8.0);
        const auto codevectors = CodevectorsOf(*f.book.image, rate);
        for (int by = 0; by < kRows / 2; ++by)
            for (int bx = 0; bx < kCols / 4; ++bx) {
                const size_t expected = ReferenceNearest(codevectors, BlockOf(f.Input(), 4, 2, by, bx));
                // The samples are compared and not the index, which the coder doesn't return.
                // Exact equality holds because the output is made of copies of codevectors.
                ASSERT_EQ(BlockOf(output, 4, 2, by, bx), codevectors[expected]) << by << "," << bx;
            }
    }
}

TEST(VqCodec, TiesGoToTheLowestIndex) {
    // Codevectors 0 and 1 are both 10 from a block of 20s.
    // H = 1, V = 1, rates 2..2: the header and four codevectors in one row.
    std::vector<float> book = {1, 1, 2, 2, 10, 30, 10, 200};
    // The squared distances from 20 are 100, 100, 100 and 32400, so 10 must win over the equally
    // near 30. With one pixel per vector, rate 2 means 2 bits per pixel.
    std::vector<float> in(3, 20.0f), out(3, 0.0f);
    LumImage output = FloatImage(out, 1, 3);
    EXPECT_DOUBLE_EQ(VqCodec(FloatImage(in, 1, 3), FloatImage(book, 1, 8), &output, 2, 0.0f), 2.0);
    EXPECT_EQ(out, (std::vector<float>{10, 10, 10}));
}

TEST(VqCodec, ChannelErrorsKeepIndicesInsideTheCodebook) {
    Fixture f;
    // Both random sources are set to a known state, so the channel makes the same errors in each
    // run of the test.
    ostrel::crt::Srand(2024);
    SbcResetChannelSeedForTesting();
    const auto codevectors = CodevectorsOf(*f.book.image, 3);
    std::vector<float> clean(f.picture.size()), noisy(f.picture.size());
    LumImage cleanOut = FloatImage(clean, kRows, kCols), noisyOut = FloatImage(noisy, kRows, kCols);
    ASSERT_GT(VqCodec(f.Input(), *f.book.image, &cleanOut, 3, 0.0f), 0.0);
    ASSERT_GT(VqCodec(f.Input(), *f.book.image, &noisyOut, 3, 0.3f), 0.0);
    int changed = 0;
    for (int by = 0; by < kRows / 2; ++by)
        for (int bx = 0; bx < kCols / 4; ++bx) {
            const auto block = BlockOf(noisyOut, 4, 2, by, bx);
            bool found = false;
            // Rate 3 has 2^3 = 8 codevectors. Wrong bits may turn an index into another one from 0
            // to 7, so a noisy block must still equal one of the eight.
            for (const auto& cv : codevectors) found = found || cv == block;
            ASSERT_TRUE(found) << by << "," << bx;
            changed += block != BlockOf(cleanOut, 4, 2, by, bx);
        }
    // Without this the test would also pass if the channel made no errors.
    EXPECT_GT(changed, 0);
}

TEST(VqCodec, RatesOutsideTheCodebookAndUnfitPicturesAreRefused) {
    Fixture f;
    // The 7s are a marker: if they are still there after the calls, a refusal left the output
    // alone.
    std::vector<float> out(f.picture.size(), 7.0f);
    LumImage output = FloatImage(out, kRows, kCols);
    std::vector<float> small(4 * 4, 0.0f);
    LumImage smallOut = FloatImage(small, 4, 4);
    const struct {
        int rate;
        LumImage* target;
        const char* message;
    } cases[] = {
        {7, &output, kVqNoCodebookForRate},
        {0, &output, kVqNoCodebookForRate},
        {-3, &output, kVqNoCodebookForRate},
        {2, &smallOut, "VqCodec - The output picture must be a float picture of the input's size"},
    };
    for (const auto& c : cases) {
        MessageRecorder messages;
        EXPECT_EQ(VqCodec(f.Input(), *f.book.image, c.target, c.rate, 0.0f), 0.0);
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{c.message});
    }
    EXPECT_EQ(out, std::vector<float>(f.picture.size(), 7.0f));
    EXPECT_EQ(small, std::vector<float>(16, 0.0f));

    // A codebook image its header does not describe is never read.
    f.book.image->FloatPlane()[0] = 40.0f;
    // With the header's width changed from 4 to 40, rate 6 would need 4 + 40 * 64 = 2564 columns,
    // while the image still has 4 + 4 * 64 = 260. Reading by the header would run past the end of
    // the rows.
    MessageRecorder messages;
    EXPECT_EQ(VqCodec(f.Input(), *f.book.image, &output, 2, 0.0f), 0.0);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{
                                    "VqCodec - A 40x2 Codebook for rates 1..6 is 2564 x 12 pixels, but this one is 260 x 12."});
    EXPECT_EQ(out, std::vector<float>(f.picture.size(), 7.0f));
}

TEST(VqCodec, FailedAllocationEndsTheCallAfterItsMessage) {
    Fixture f;
    std::vector<float> out(f.picture.size(), 7.0f);
    LumImage output = FloatImage(out, kRows, kCols);
    // The number is how many allocations succeed before one fails, so the first, second and third
    // are hit in turn.
    for (long successes : {0L, 1L, 2L}) {
        MessageRecorder messages;
        ostrel::platform::FailAllocationsAfterForTesting(successes);
        const double rate = VqCodec(f.Input(), *f.book.image, &output, 4, 0.0f);
        // -1 switches the failures off, straight after the call, so that they don't reach the
        // checks or the next round.
        ostrel::platform::FailAllocationsAfterForTesting(-1);
        EXPECT_EQ(rate, 0.0);
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{kVqCodecMemory});
    }
    // The 7s are still in place, so none of the three failures comes after the coder has begun to
    // write its output.
    EXPECT_EQ(out, std::vector<float>(f.picture.size(), 7.0f));
}

}  // namespace
