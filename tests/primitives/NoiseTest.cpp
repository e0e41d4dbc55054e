// Additive noise in every variant: the worked example of seed 7437438, the
// check order, the generator's bookkeeping across rows (pairs split over a
// row end, the Gaussian's second normal, the written-back seed), and the
// statistics of a large image.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/primitives/VariantEntries.h"

namespace {

// The literal pixels and seeds in WorkedExampleInEveryVariant hold for this value only, so
// changing it means working those numbers out again.
constexpr uint32_t kSeed = 7437438;

// An image of `height` rows of `stride` floats; the region is the first
// `width` of each row, the rest holds canaries.
struct Image {
    int width, height, stride;
    std::vector<float> pixels;
    // The fill goes through At, which relies on stride and pixels having been set by the
    // initialiser list. With s equal to w there are no spare floats and so no canaries.
    Image(int w, int h, int s, float value = 0.0f)
        : width(w), height(h), stride(s), pixels(static_cast<size_t>(s) * h)
    {
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < s; ++c)
                At(r, c) = c < w ? value : std::bit_cast<float>(0x7FC0BEEFu);
    }
    // Indexing goes by stride, so a column from width to stride - 1 reaches the spare floats of
    // the same row. The range is not checked.
    float& At(int r, int c) { return pixels[static_cast<size_t>(r) * stride + c]; }
    // The entries take the row step in bytes, so a stride of 13 floats gives 52.
    int Step() const { return stride * 4; }
    VekExtent Size() const { return {width, height}; }
    // Bit patterns are compared because the canary is a NaN, which as a float is unequal even to
    // itself. An image whose stride equals its width has nothing to compare and yields true.
    bool SpareUntouched()
    {
        for (int r = 0; r < height; ++r)
            for (int c = width; c < stride; ++c)
                if (std::bit_cast<uint32_t>(At(r, c)) != 0x7FC0BEEFu)
                    return false;
        return true;
    }
};

TEST(VekNoise, WorkedExampleInEveryVariant)
{
    for (const auto& f : VEK_ALL_ENTRIES(vekiAddRandUniform_Direct_32f_C1IR)) {
        SCOPED_TRACE(f.name);
        Image image(2, 2, 2);
        uint32_t seed = kSeed;
        // The image starts at zero, so each pixel ends up as its noise alone. With bounds 0 and 1
        // the first one is 638631318 * 2^-32 = 0.148693, plus the middle 0.5.
        ASSERT_EQ(f.call(image.pixels.data(), image.Step(), image.Size(), 0.0f, 1.0f, &seed), vekOk);
        // r = 638631318, 118654207, 1536358352, -1490756046 scaled by 2^-32, plus 0.5.
        EXPECT_FLOAT_EQ(image.At(0, 0), 0.64869297f);
        EXPECT_FLOAT_EQ(image.At(0, 1), 0.52762634f);
        EXPECT_FLOAT_EQ(image.At(1, 0), 0.85771132f);
        EXPECT_FLOAT_EQ(image.At(1, 1), 0.15290631f);
        // One step is taken per pixel, and the value written back is the borrow value of the
        // fourth step, not the fourth output -1490756046.
        EXPECT_EQ(seed, 2116561301u);
    }
    for (const auto& f : VEK_ALL_ENTRIES(vekiAddRandGauss_Direct_32f_C1IR)) {
        SCOPED_TRACE(f.name);
        // Starting from 10 instead of 0 shows that the noise is added to the pixel rather than
        // stored over it.
        Image image(2, 1, 2, 10.0f);
        uint32_t seed = kSeed;
        ASSERT_EQ(f.call(image.pixels.data(), image.Step(), image.Size(), 1.0f, 3.0f, &seed), vekOk);
        // The first pair is accepted: about 2.150215 and 0.399498 standard normals.
        EXPECT_NEAR(image.At(0, 0), 10.0f + 1.0f + 3.0f * 2.150215f, 1e-4);
        EXPECT_NEAR(image.At(0, 1), 10.0f + 1.0f + 3.0f * 0.399498f, 1e-4);
        // Two steps taken: the second borrow value of the worked sequence.
        EXPECT_EQ(seed, 693203492u);
    }
}

TEST(VekNoise, ChecksInOrderLeaveImageAndSeed)
{
    const auto uniform = VEK_ALL_ENTRIES(vekiAddRandUniform_Direct_32f_C1IR);
    const auto gauss = VEK_ALL_ENTRIES(vekiAddRandGauss_Direct_32f_C1IR);
    // Rows that name an order carry later faults as well, so the result tells which check came
    // first: a NULL seed with size 0 x 0 and step 0 must give -8, not -6 or -14. The remaining
    // rows have a single fault each, which pins the code to its check.
    const struct {
        const char* label;
        bool nullImage, nullSeed;
        VekExtent size;
        int step;
        VekResult result;
    } cases[] = {
        {"NULL image first", true, true, {0, 0}, 0, -8},
        {"NULL seed before sizes", false, true, {0, 0}, 0, -8},
        {"height 0", false, false, {4, 0}, 16, -6},
        {"width 0", false, false, {0, 4}, 16, -6},
        {"negative width", false, false, {-3, 4}, 16, -6},
        {"step 0 even for one row", false, false, {4, 1}, 0, -14},
        {"negative step", false, false, {4, 4}, -16, -14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // One index serves both families, so the two lists must have the same length and order;
        // the name printed on failure is taken from the uniform list.
        for (size_t v = 0; v < uniform.size(); ++v) {
            for (int family = 0; family < 2; ++family) {
                float image[16] = {};
                uint32_t seed = kSeed;
                float* imagePointer = c.nullImage ? nullptr : image;
                uint32_t* seedPointer = c.nullSeed ? nullptr : &seed;
                // The bounds -1 to 1 and the deviation 1 ask for noise other than zero, so a call
                // that ran on past a failed check would show in the image or the seed.
                VekResult result =
                    family == 0 ? uniform[v].call(imagePointer, c.step, c.size, -1, 1, seedPointer)
                                : gauss[v].call(imagePointer, c.step, c.size, 0, 1, seedPointer);
                EXPECT_EQ(result, c.result) << uniform[v].name;
                EXPECT_EQ(seed, kSeed);
                for (float value : image)
                    EXPECT_EQ(value, 0.0f);
            }
        }
    }
}

// The reference of the generator, written from its definition: the output
// sequence and the borrow value after each step.
struct Sequence {
    // Both vectors grow by one entry per step, so index n holds the output and the borrow value of
    // the same step.
    std::vector<int32_t> outputs;
    std::vector<uint32_t> borrowValues;
};

// Adds a subtract-with-borrow generator, which depends on the seed, to a congruential one that
// starts from a fixed constant. Unsigned arithmetic supplies the wrap at 2^32 that both halves
// need.
Sequence ReferenceSequence(uint32_t seed, int steps)
{
    // Three words of history are grown from one seed, oldest first: x[2] is the seed, x[1] one
    // congruential step on it and x[0] two. For 7437438 that is 737591736, 3609201241, 7437438.
    uint32_t x[3] = {69069u * (69069u * seed + 1013904243u) + 1013904243u,
                     69069u * seed + 1013904243u, seed};
    // The first step starts with a borrow pending (-1 as a wrapped word), and e starts at the same
    // constant whatever the seed is.
    uint32_t carry = 0xFFFFFFFFu, e = 1131199209u;
    Sequence sequence;
    for (int n = 0; n < steps; ++n) {
        // The sign bit of the wrapped difference decides the borrow, not an unsigned comparison.
        // For kSeed the first step gives 3609201241 - 737591736 - 1 = 2871609504, negative as a
        // signed number, so 18 is taken off and 2871609486 kept. The second gives 7437438 -
        // 3609201241 - 1, which wraps to 693203492, counts as non-negative and stays as it is.
        int32_t d = static_cast<int32_t>(x[1] - x[0] + carry);
        carry = d < 0 ? 0xFFFFFFFFu : 0u;
        uint32_t value = d < 0 ? static_cast<uint32_t>(d) - 18u : static_cast<uint32_t>(d);
        // The history keeps the borrow value without e; the sum with e goes to the output only.
        // The shift must run from the oldest word to the newest, or a word would be overwritten
        // before it is copied.
        x[0] = x[1], x[1] = x[2], x[2] = value;
        e = 69069u * e + 1013904243u;
        sequence.outputs.push_back(static_cast<int32_t>(value + e));
        sequence.borrowValues.push_back(value);
    }
    return sequence;
}

TEST(VekNoise, UniformFollowsTheSequenceAcrossRowsInEveryVariant)
{
    // Widths 1, 2 and 3 (scalar, paired, pairs split over row ends), wide
    // rows whose spare floats must stay untouched, and a low bound above the
    // high one.
    const struct {
        int width, height, stride;
        float low, high;
    } cases[] = {
        {1, 5, 4, -2.0f, 3.0f}, {2, 3, 2, 0.0f, 1.0f}, {3, 4, 13, -1.0f, 1.0f},
        {3, 3, 3, 5.0f, -5.0f}, {7, 5, 29, 100.0f, 356.0f}, {64, 3, 70, -0.5f, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " step " << c.stride);
        // One step per pixel, with none spent on the spare floats or at a row end, so width *
        // height steps cover the call.
        const Sequence sequence = ReferenceSequence(kSeed, c.width * c.height);
        // The constant is 2^-32. A signed output spans -2^31 up to 2^31, so the product spans half
        // the range on either side of the middle. With low 5 and high -5 the scale is negative and
        // the noise is merely mirrored.
        const double scale = ((double)c.high - c.low) * 2.3283064365387e-10;
        const double mid = ((double)c.low + c.high) * 0.5;
        for (const auto& f : VEK_ALL_ENTRIES(vekiAddRandUniform_Direct_32f_C1IR)) {
            SCOPED_TRACE(f.name);
            Image image(c.width, c.height, c.stride, 1.0f);
            uint32_t seed = kSeed;
            ASSERT_EQ(f.call(image.pixels.data(), image.Step(), image.Size(), c.low, c.high, &seed),
                      vekOk);
            // The seed comes back as the borrow value of the last pixel's step, also when that
            // pixel is the first half of a pair, as with 1 x 5.
            EXPECT_EQ(seed, sequence.borrowValues.back());
            EXPECT_TRUE(image.SpareUntouched());
            for (int r = 0; r < c.height; ++r)
                for (int col = 0; col < c.width; ++col) {
                    // The sequence is indexed by width, not stride, because the noise runs on from
                    // the last pixel of one row to the first of the next.
                    double noise = sequence.outputs[r * c.width + col] * scale + mid;
                    // The paired body rounds the noise to float before adding.
                    EXPECT_NEAR(image.At(r, col), noise + 1.0, (std::fabs(noise) + 1.0) * 2.5e-7)
                        << r << ", " << col;
                }
        }
    }
}

TEST(VekNoise, GaussianPairsRunAcrossRowsAndDropTheLastSecond)
{
    // With 3 x 3 a pair straddles a row end and the tenth normal is left over; 1 x 1 and 5 x 1
    // also drop a second normal, while 4 x 2 uses up each pair it accepts.
    const struct {
        int width, height, stride;
    } cases[] = {{1, 1, 1}, {3, 3, 8}, {4, 2, 4}, {5, 1, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        // The reference: normals in visiting order from accepted pairs.
        const Sequence sequence = ReferenceSequence(kSeed, 8 * c.width * c.height + 16);
        std::vector<double> normals;
        size_t step = 0;
        uint32_t lastBorrow = 0;
        // Both normals of an accepted pair are pushed, so an odd count leaves one surplus at the
        // end. The loop reads the sequence without a bounds check, which is why 8 steps per pixel
        // plus 16 were prepared, 88 for 3 x 3, to leave room for rejected pairs.
        while (normals.size() < static_cast<size_t>(c.width * c.height)) {
            // The constant is 2^-31, which maps a signed output to -1 up to 1.
            double u1 = sequence.outputs[step] * 4.656612873077e-10;
            double u2 = sequence.outputs[step + 1] * 4.656612873077e-10;
            // Stored before the rejection test along with the advance of step, so a rejected pair
            // is consumed too. The loop ends right after an accepted pair, and that pair's second
            // step supplies the final seed.
            lastBorrow = sequence.borrowValues[step + 1];
            step += 2;
            double s = u1 * u1 + u2 * u2;
            // Points outside the unit circle are rejected, and so is s = 0, for which the
            // logarithm and the division below have no finite result.
            if (s >= 1.0 || s == 0.0)
                continue;
            // The polar method. For the first pair of kSeed, u1 = 0.297386 and u2 = 0.055253 give
            // s = 0.091491 and f = 7.2304, hence the normals 2.1502 and 0.3995 of the worked
            // example.
            double f = std::sqrt(std::log(s) * -2.0 / s);
            normals.push_back(u1 * f);
            normals.push_back(u2 * f);
        }
        for (const auto& f : VEK_ALL_ENTRIES(vekiAddRandGauss_Direct_32f_C1IR)) {
            SCOPED_TRACE(f.name);
            Image image(c.width, c.height, c.stride, 0.0f);
            uint32_t seed = kSeed;
            ASSERT_EQ(f.call(image.pixels.data(), image.Step(), image.Size(), -1.0f, 2.0f, &seed),
                      vekOk);
            EXPECT_EQ(seed, lastBorrow);
            EXPECT_TRUE(image.SpareUntouched());
            for (int r = 0; r < c.height; ++r)
                for (int col = 0; col < c.width; ++col)
                    EXPECT_NEAR(image.At(r, col), 2.0 * normals[r * c.width + col] - 1.0, 2e-6)
                        << r << ", " << col;
        }
    }
}

TEST(VekNoise, EqualSettingsGiveEqualNoiseAndTheSeedDoesNotContinue)
{
    for (int family = 0; family < 2; ++family) {
        const auto uniform = VEK_ALL_ENTRIES(vekiAddRandUniform_Direct_32f_C1IR);
        const auto gauss = VEK_ALL_ENTRIES(vekiAddRandGauss_Direct_32f_C1IR);
        for (size_t v = 0; v < uniform.size(); ++v) {
            // Gives both families one shape, so the same comparisons run on each; the seed is
            // passed by reference and holds the written-back value afterwards.
            auto run = [&](Image& image, uint32_t& seed) {
                return family == 0 ? uniform[v].call(image.pixels.data(), image.Step(),
                                                     image.Size(), -8.0f, 8.0f, &seed)
                                   : gauss[v].call(image.pixels.data(), image.Step(),
                                                   image.Size(), 0.0f, 8.0f, &seed);
            };
            // Seven rows of nine make 63 pixels, an odd count, and whole has exactly twice as many
            // rows.
            Image first(9, 7, 9), second(9, 7, 9), continued(9, 7, 9), whole(9, 14, 9);
            uint32_t seedFirst = kSeed, seedSecond = kSeed, seedWhole = kSeed;
            ASSERT_EQ(run(first, seedFirst), vekOk);
            ASSERT_EQ(run(second, seedSecond), vekOk);
            // The vectors can be compared as floats because the stride equals the width: there are
            // no NaN canaries to make equal images differ.
            EXPECT_EQ(first.pixels, second.pixels) << uniform[v].name;
            EXPECT_EQ(seedFirst, seedSecond);
            // A written-back seed restarts the congruential half, so a second
            // call is not the second half of one longer call.
            ASSERT_EQ(run(continued, seedFirst), vekOk);
            ASSERT_EQ(run(whole, seedWhole), vekOk);
            // Pixel 63 = 9 * 7 is where the second half of the long call begins.
            EXPECT_NE(std::vector<float>(whole.pixels.begin() + 63, whole.pixels.end()),
                      continued.pixels);
        }
    }
}

TEST(VekNoise, StatisticsOfALargeImage)
{
    // 512 x 512 pixels: the sample mean lies within 5 standard errors of the
    // distribution's mean and the variance within 5 of its standard errors.
    const int width = 512, height = 512;
    const double count = double(width) * height;
    for (int family = 0; family < 2; ++family) {
        const auto uniform = VEK_ALL_ENTRIES(vekiAddRandUniform_Direct_32f_C1IR);
        const auto gauss = VEK_ALL_ENTRIES(vekiAddRandGauss_Direct_32f_C1IR);
        for (size_t v = 0; v < uniform.size(); ++v) {
            SCOPED_TRACE(uniform[v].name);
            Image image(width, height, width, 0.0f);
            // A fixed seed makes the sample the same on each run, so the limits below either hold
            // or fail repeatably.
            uint32_t seed = 12345;
            double mean, variance, fourthMoment;
            if (family == 0) {
                ASSERT_EQ(uniform[v].call(image.pixels.data(), image.Step(), image.Size(), -3.0f,
                                          5.0f, &seed),
                          vekOk);
                // For a uniform range of length 8 the variance is 8^2 / 12 = 5.333 and the fourth
                // central moment 8^4 / 80 = 51.2.
                mean = 1.0, variance = 64.0 / 12.0, fourthMoment = std::pow(8.0, 4) / 80.0;
            } else {
                ASSERT_EQ(gauss[v].call(image.pixels.data(), image.Step(), image.Size(), 2.0f,
                                        3.0f, &seed),
                          vekOk);
                // For a normal distribution the fourth central moment is three times the squared
                // variance, 3 * 9^2 = 243.
                mean = 2.0, variance = 9.0, fourthMoment = 3.0 * 81.0;
            }
            double sum = 0, squares = 0, low = 1e30, high = -1e30;
            for (float value : image.pixels) {
                sum += value;
                low = std::min(low, double(value));
                high = std::max(high, double(value));
            }
            double sampleMean = sum / count;
            for (float value : image.pixels)
                squares += (value - sampleMean) * (value - sampleMean);
            double sampleVariance = squares / (count - 1);
            // The standard error of the mean is sqrt(variance / count): with 262144 pixels the
            // limit is about 0.0226 for the uniform case and 0.0293 for the Gaussian one. That of
            // the variance comes from the fourth moment, giving about 0.047 and 0.124.
            EXPECT_NEAR(sampleMean, mean, 5.0 * std::sqrt(variance / count));
            EXPECT_NEAR(sampleVariance, variance,
                        5.0 * std::sqrt((fourthMoment - variance * variance) / count));
            // Only the uniform noise has bounds to check; a normal value can lie at any distance
            // from its mean.
            if (family == 0) {
                EXPECT_GE(low, -3.0);
                EXPECT_LT(high, 5.0);
            }
        }
    }
}

}  // namespace
