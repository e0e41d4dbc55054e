// Embed then recover (or detect) for each technique, with and without the
// library's Gaussian noise in between.
#include <gtest/gtest.h>

#include "modules/analysis/watermark/DctWatermark.h"
#include "modules/analysis/watermark/LsbWatermark.h"
#include "modules/analysis/watermark/ProductHash.h"
#include "modules/analysis/watermark/WatermarkKey.h"
#include "modules/analysis/watermark/WaveletWatermark.h"
#include "tests/modules/watermark/WatermarkTestPictures.h"

namespace {

using watermark_test::RandomBytes;
using watermark_test::Textured;
using watermark_test::WithGaussNoise;

// Marks textured pictures with the LSB, DCT and wavelet techniques and reads the marks back,
// through keys built from three numbers. LSB and DCT carry a signature that must return bit by
// bit, while the wavelet technique takes no signature and only answers whether its mark is
// present. Embedding and reading must use the same key numbers and sizes; a second set of numbers
// shows that a wrong key fails for LSB and wavelets.
struct Keys {
    int k1, k2, k3;
};
constexpr Keys kKey{3, 5, 7}, kOtherKey{4, 1, 9};

TEST(WatermarkRoundTrip, LsbComesBackExactlyAndOnlyWithItsKey) {
    const CProductHash hash;
    const ByteMatrix host = Textured(40, 30);
    const ByteMatrix signature = RandomBytes(20, 15, 11);
    CLsbWatermark technique;
    auto key = MakePermutationKey(hash, 20, 15, 40, 30, kKey.k1, kKey.k2, kKey.k3);
    const ByteMatrix marked = technique.Embed(host, &signature, key.get());
    // The same key object served Embed, and its generator keeps a counter, so the bits line up
    // only if both calls walk the positions from the same start.
    const ByteMatrix recovered = technique.Recover(marked, key.get());
    ASSERT_EQ(recovered.Size(), signature.Size());
    for (size_t i = 0; i < signature.Size(); ++i)
        ASSERT_EQ(recovered.Data()[i], (signature.Data()[i] & 1) ? 255 : 0) << i;

    auto other = MakePermutationKey(hash, 20, 15, 40, 30, kOtherKey.k1, kOtherKey.k2, kOtherKey.k3);
    const ByteMatrix wrong = technique.Recover(marked, other.get());
    int differing = 0;
    for (size_t i = 0; i < signature.Size(); ++i) differing += wrong.Data()[i] != recovered.Data()[i];
    // Unrelated bits agree about half the time, so some 150 of the 300 should differ; more than 75
    // leaves room for chance.
    EXPECT_GT(differing, static_cast<int>(signature.Size()) / 4);
}

// Bits of a DCT embedding read back right, after optional noise.
int DctBitsRight(double difference, float noise) {
    const CProductHash hash;
    const ByteMatrix host = Textured(64, 64, 21);
    const ByteMatrix signature = RandomBytes(8, 8, 5);
    CDctWatermark technique(2, 3, 3, 1, difference);
    // The grid is counted in blocks here, not pixels: 64 x 64 pixels hold 8 x 8 blocks, exactly
    // one for each signature byte.
    auto key = MakePermutationKey(hash, 8, 8, 8, 8, kKey.k1, kKey.k2, kKey.k3);
    ByteMatrix marked = technique.Embed(host, &signature, key.get());
    if (noise > 0) marked = WithGaussNoise(marked, noise);
    const ByteMatrix recovered = technique.Recover(marked, key.get());
    int right = 0;
    // DCT takes any nonzero byte as a 1, where LSB takes the lowest bit: a byte of 2 comes back as
    // 255 here but as 0 from LSB.
    for (size_t i = 0; i < signature.Size(); ++i) right += recovered.Data()[i] == (signature.Data()[i] ? 255 : 0);
    return right;
}

TEST(WatermarkRoundTrip, DctIsExactAtAModerateDifferenceAndALargerOneResistsNoise) {
    EXPECT_EQ(DctBitsRight(20.0, 0.0f), 64);
    EXPECT_GE(DctBitsRight(20.0, 2.0f), DctBitsRight(0.1, 2.0f));
    EXPECT_GT(DctBitsRight(20.0, 2.0f), 48);
}

bool Detected(const ByteMatrix& picture, Keys keys) {
    const CProductHash hash;
    auto key = MakeWaveletKey(hash, picture.Width(), picture.Height(), keys.k1, keys.k2, keys.k3);
    CWaveletWatermark detector(0.0f);
    const bool detected = detector.Detect(picture, key.get());
    // Detect also returns a plain bool, so without this check a failed run could pass for "no mark
    // found" in the EXPECT_FALSE cases.
    EXPECT_EQ(detector.status, 0);
    return detected;
}

TEST(WatermarkRoundTrip, WaveletMarkIsDetectedWithItsKeyOnly) {
    const CProductHash hash;
    for (auto [width, height] : {std::pair{128, 128}, std::pair{127, 127}, std::pair{128, 127}, std::pair{96, 90}}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        const ByteMatrix host = Textured(width, height, 31);
        CWaveletWatermark embedder(0.1f);
        auto key = MakeWaveletKey(hash, width, height, kKey.k1, kKey.k2, kKey.k3);
        const ByteMatrix marked = embedder.Embed(host, nullptr, key.get());
        ASSERT_EQ(marked.Width(), width);
        ASSERT_EQ(marked.Height(), height);
        EXPECT_TRUE(Detected(marked, kKey));
        EXPECT_FALSE(Detected(host, kKey));
        EXPECT_FALSE(Detected(marked, kOtherKey));
        for (float deviation : {5.0f, 10.0f}) EXPECT_TRUE(Detected(WithGaussNoise(marked, deviation), kKey)) << deviation;
    }
}

}  // namespace
