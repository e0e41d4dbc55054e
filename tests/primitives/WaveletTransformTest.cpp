// The one-level transforms in every variant: the check order, the two-tap
// averaging example exactly, and random filters against a double-precision
// reference. Every image sits in memory that is NaN wherever the transform
// must not read, and the outputs in memory that holds canaries wherever it
// must not write; work buffers are exactly as long as the size query says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "tests/primitives/WaveletTestSupport.h"

namespace {

using namespace ostrel::vek::test;

// One variant's forward and inverse contexts with their work buffers. The destructor frees the
// contexts, so a test that leaves early through ASSERT still releases them.
struct Contexts {
    // Held by reference and used again in the destructor, so the entry must outlive this object.
    const WaveletEntry& entry;
    VekWTFwdContext* forward = nullptr;
    VekWTInvContext* inverse = nullptr;
    std::vector<uint8_t> forwardWork, inverseWork;

    // Uses EXPECT throughout because the ASSERT macros return from the function, which a
    // constructor does not allow. Tests of one direction still have to pass filters for both.
    Contexts(const WaveletEntry& e, const Filter& p, const Filter& q, const Filter& g,
             const Filter& h)
        : entry(e)
    {
        EXPECT_EQ(entry.forwardInit(&forward, p.taps.data(), p.Length(), p.anchor, q.taps.data(),
                                    q.Length(), q.anchor),
                  vekOk);
        EXPECT_EQ(entry.inverseInit(&inverse, g.taps.data(), g.Length(), g.anchor, h.taps.data(),
                                    h.Length(), h.anchor),
                  vekOk);
        int size = 0;
        // The size depends on an initialised context, so the query comes after both init calls.
        EXPECT_EQ(entry.forwardSize(forward, &size), vekOk);
        // Filled with a nonzero byte so that the transform does not start from cleared memory. The
        // buffer has exactly the queried length, with no slack that would hide an overrun from the
        // sanitizers.
        forwardWork.assign(size, 0xA5);
        EXPECT_EQ(entry.inverseSize(inverse, &size), vekOk);
        inverseWork.assign(size, 0xA5);
    }
    // Frees through this object's own entry, so the pointers must belong to that variant by the
    // time it runs.
    ~Contexts()
    {
        entry.forwardFree(forward);
        entry.inverseFree(inverse);
    }
};

// Output bands of W x H with spare memory round them, all canaries (or, for
// the inverse, given input bands).
struct Bands {
    // Detail X is high-pass down the columns and low-pass along the rows, detail Y is the reverse,
    // and detail XY is high-pass in both directions.
    Plane approximation, detailX, detailY, detailXY;
    // Spare rows and columns round each band, and row steps that differ
    // from band to band.
    Bands(int width, int height)
        : approximation(height, width, 3, 5, CanaryValue()),
          detailX(height, width, 2, 1, CanaryValue()),
          detailY(height, width, 4, 9, CanaryValue()),
          detailXY(height, width, 1, 3, CanaryValue())
    {
    }
    // Takes over ready-made planes, for inverse inputs whose readable windows differ from band to
    // band.
    Bands(Plane a, Plane x, Plane y, Plane xy)
        : approximation(std::move(a)), detailX(std::move(x)), detailY(std::move(y)),
          detailXY(std::move(xy))
    {
    }
};

// Every value inside the region finite, every value outside still the canary.
void ExpectWrittenExactly(Plane& plane, const char* what)
{
    // Counts over the whole storage and reports once per kind, so a badly placed write gives one
    // message and not thousands.
    size_t escaped = 0, unfinished = 0;
    const auto& storage = plane.Storage();
    for (size_t index = 0; index < storage.size(); ++index) {
        bool inside = plane.Inside(index, 0, plane.Rows() - 1, 0, plane.Columns() - 1);
        // Compared as bits, so the check asks for the exact pattern and does not depend on how
        // floats compare.
        uint32_t bits = std::bit_cast<uint32_t>(storage[index]);
        if (!inside && bits != kCanary)
            ++escaped;
        // A NaN picked up from outside the readable window spreads through the sums, so a stray
        // read shows here as a result that is not finite.
        if (inside && !std::isfinite(storage[index]))
            ++unfinished;
    }
    EXPECT_EQ(escaped, 0u) << what << ": written outside the region";
    EXPECT_EQ(unfinished, 0u) << what << ": not written, or read outside its border";
}

// `size` is the extent of one band; the source covers twice that in each direction plus the
// filters' reach. The context is taken from `contexts` at the time of the call, so a test can
// exchange it beforehand.
VekResult Forward(Contexts& contexts, Plane& source, Bands& bands, VekExtent size)
{
    return contexts.entry.forward(source.Origin(), source.Step(), bands.approximation.Origin(),
                                  bands.approximation.Step(), bands.detailX.Origin(),
                                  bands.detailX.Step(), bands.detailY.Origin(),
                                  bands.detailY.Step(), bands.detailXY.Origin(),
                                  bands.detailXY.Step(), size, contexts.forward,
                                  contexts.forwardWork.data());
}

// The counterpart of Forward: the bands are the input, `size` is still the band extent, and the
// destination must hold twice that in each direction.
VekResult Inverse(Contexts& contexts, Bands& bands, VekExtent size, Plane& destination)
{
    return contexts.entry.inverse(bands.approximation.Origin(), bands.approximation.Step(),
                                  bands.detailX.Origin(), bands.detailX.Step(),
                                  bands.detailY.Origin(), bands.detailY.Step(),
                                  bands.detailXY.Origin(), bands.detailXY.Step(), size,
                                  destination.Origin(), destination.Step(), contexts.inverse,
                                  contexts.inverseWork.data());
}

// Two taps never reach outside their own 2 x 2 block here, so the expected values can be written
// out by hand and no border is needed.
TEST(VekWaveletTransform, TwoTapAveragingIsExactBothWays)
{
    // With anchor 1, tap 0 meets sample 2i + 1 and tap 1 meets sample 2i. So q gives half of the
    // second sample minus the first, which sets the signs expected below.
    const Filter p{{0.5f, 0.5f}, 1}, q{{0.5f, -0.5f}, 1};
    // With anchor 0, even outputs use tap 0 and odd outputs tap 1, giving low - high and low +
    // high. The samples 10 and 20 become low 15 and high 5, and come back as 10 and 20.
    const Filter g{{1.0f, 1.0f}, 0}, h{{-1.0f, 1.0f}, 0};
    const VekExtent band{5, 3};
    std::mt19937 random(11);
    // Small whole numbers keep each sum, and its quarter, exact in single precision. That is what
    // allows EXPECT_EQ in place of a tolerance.
    std::uniform_int_distribution<int> value(-50, 50);
    for (const WaveletEntry& entry : AllWaveletEntries()) {
        SCOPED_TRACE(entry.name);
        // No border: only rows and columns 0 .. 2W-1 may be read.
        Plane source(2 * band.height, 2 * band.width, 4, 3, Nan());
        // Fills the region only; the margin and the spare columns stay NaN.
        for (int r = 0; r < source.Rows(); ++r)
            for (int c = 0; c < source.Columns(); ++c)
                source.At(r, c) = static_cast<float>(value(random));
        Contexts contexts(entry, p, q, g, h);
        Bands bands(band.width, band.height);
        ASSERT_EQ(Forward(contexts, source, bands, band), vekOk);
        for (int i = 0; i < band.height; ++i)
            for (int x = 0; x < band.width; ++x) {
                // The 2 x 2 block behind band position (i, x). A block with 1, 2 on top and 3, 4
                // below gives approximation 2.5, detail X 1, detail Y 0.5 and detail XY 0.
                float topLeft = source.At(2 * i, 2 * x), topRight = source.At(2 * i, 2 * x + 1);
                float bottomLeft = source.At(2 * i + 1, 2 * x);
                float bottomRight = source.At(2 * i + 1, 2 * x + 1);
                // The factor is 0.5 from the vertical pass times 0.5 from the horizontal one.
                EXPECT_EQ(bands.approximation.At(i, x),
                          0.25f * (topLeft + topRight + bottomLeft + bottomRight));
                // Bottom minus top, since the high-pass filter runs down the columns.
                EXPECT_EQ(bands.detailX.At(i, x),
                          0.25f * (bottomLeft + bottomRight - topLeft - topRight));
                // Right minus left, since the high-pass filter runs along the rows.
                EXPECT_EQ(bands.detailY.At(i, x),
                          0.25f * (topRight + bottomRight - topLeft - bottomLeft));
                // The signs of the two differences multiply, so both ends of the main diagonal
                // count as positive.
                EXPECT_EQ(bands.detailXY.At(i, x),
                          0.25f * (bottomRight - bottomLeft - topRight + topLeft));
            }
        ExpectWrittenExactly(bands.approximation, "approximation");
        ExpectWrittenExactly(bands.detailXY, "detail XY");

        // The synthesis pair needs no border either and rebuilds the source.
        Bands poisoned(band.width, band.height);
        const std::pair<Plane*, Plane*> copies[] = {
            {&poisoned.approximation, &bands.approximation},
            {&poisoned.detailX, &bands.detailX},
            {&poisoned.detailY, &bands.detailY},
            {&poisoned.detailXY, &bands.detailXY}};
        for (auto [to, from] : copies) {
            // The whole storage becomes NaN before the region is copied in. Passing `bands`
            // directly would leave finite canaries round it, and reading those would not show up
            // as NaN.
            to->FillAll(Nan());
            for (int i = 0; i < band.height; ++i)
                for (int x = 0; x < band.width; ++x)
                    to->At(i, x) = from->At(i, x);
        }
        Plane rebuilt(2 * band.height, 2 * band.width, 2, 3, CanaryValue());
        ASSERT_EQ(Inverse(contexts, poisoned, band, rebuilt), vekOk);
        // Exact again: the bands hold multiples of 0.25, and their sums and differences need no
        // rounding.
        for (int r = 0; r < rebuilt.Rows(); ++r)
            for (int c = 0; c < rebuilt.Columns(); ++c)
                EXPECT_EQ(rebuilt.At(r, c), source.At(r, c)) << r << ", " << c;
        ExpectWrittenExactly(rebuilt, "destination");
    }
}

// Width and height are those of the bands, so the picture is twice as large. Each anchor lies in 0
// .. length - 1.
struct FilterCase {
    int width, height;
    // The anchor decides on which side a filter reaches out. Length 12 with anchor 0 reads 11
    // samples back and none ahead; with anchor 11 it reads none back and 11 ahead.
    int lowLength, lowAnchor, highLength, highAnchor;
};

// Band widths around the strip of 256, anchors at both ends of their filters.
const FilterCase kFilterCases[] = {
    {1, 1, 12, 0, 12, 0},  {255, 2, 9, 4, 7, 3},  {256, 2, 2, 1, 2, 0},
    {257, 3, 5, 4, 3, 0},  {513, 2, 12, 11, 11, 5}, {7, 5, 4, 2, 6, 1},
    {3, 4, 2, 0, 8, 7},
};

testing::Message Describe(const FilterCase& c)
{
    return testing::Message() << c.width << "x" << c.height << " bands, filters " << c.lowLength
                              << "/" << c.lowAnchor << " and " << c.highLength << "/"
                              << c.highAnchor;
}

// The case's low and high filters with random taps, the low one drawn first.
std::pair<Filter, Filter> RandomFilters(const FilterCase& c, std::mt19937& random)
{
    // Separate statements fix the order of the draws, which decides the taps that a given seed
    // produces.
    Filter low = RandomFilter(c.lowLength, c.lowAnchor, random);
    Filter high = RandomFilter(c.highLength, c.highAnchor, random);
    return {std::move(low), std::move(high)};
}

TEST(VekWaveletTransform, ForwardMatchesReferenceAndTouchesOnlyItsMemory)
{
    // One generator serves all cases in turn, so a case added or changed in the middle alters the
    // data of those after it.
    std::mt19937 random(2024);
    for (const FilterCase& c : kFilterCases) {
        SCOPED_TRACE(Describe(c));
        const auto [p, q] = RandomFilters(c, random);
        // The first output uses samples anchor - k, the lowest being anchor - (length - 1), which
        // is -Before(). One source feeds all four bands, so the wider of the two filters counts.
        const int left = std::max(p.Before(), q.Before());
        // The last output reads up to 2n - 2 + anchor. For width 255 and anchor 4 that is column
        // 512, although the picture ends at column 509.
        const int reach = std::max(p.anchor, q.anchor);
        // Readable: rows and columns -left .. 2n - 2 + max(anchor); all else NaN.
        Plane source = Plane::Tight(2 * c.height, 2 * c.width, -left, 2 * c.height - 2 + reach,
                                    -left, 2 * c.width - 2 + reach, 7, Nan());
        // Only the seven spare columns between the rows remain NaN. Before the first and after the
        // last readable sample there is no storage at all.
        source.FillWindow(-left, 2 * c.height - 2 + reach, -left, 2 * c.width - 2 + reach, random);
        auto sample = [&](int r, int col) { return static_cast<double>(source.At(r, col)); };
        const VekExtent band{c.width, c.height};
        for (const WaveletEntry& entry : AllWaveletEntries()) {
            SCOPED_TRACE(entry.name);
            // The inverse is not run in this test; p and q are passed a second time only because
            // the constructor needs a synthesis pair.
            Contexts contexts(entry, p, q, p, q);
            // Fresh canaries for each variant, so results left by the previous one cannot pass for
            // its own.
            Bands bands(c.width, c.height);
            ASSERT_EQ(Forward(contexts, source, bands, band), vekOk);
            // Ties each band to the filters that make it, the vertical one first. Swapping the two
            // would exchange detail X and detail Y.
            const struct {
                Plane& plane;
                const Filter& vertical;
                const Filter& horizontal;
                const char* name;
            } outputs[] = {{bands.approximation, p, p, "approximation"},
                           {bands.detailX, q, p, "detail X"},
                           {bands.detailY, p, q, "detail Y"},
                           {bands.detailXY, q, q, "detail XY"}};
            for (const auto& output : outputs) {
                ExpectWrittenExactly(output.plane, output.name);
                // At most five values are reported per band. The limit sits in the inner loop, so
                // once it is reached the remaining rows pass without any work.
                int failures = 0;
                for (int i = 0; i < c.height; ++i)
                    for (int x = 0; x < c.width && failures < 5; ++x) {
                        Reference expected =
                            AnalysisReference(sample, output.vertical, output.horizontal, i, x);
                        double error = std::fabs(output.plane.At(i, x) - expected.value);
                        // The term count adds the two lengths and does not multiply them, which
                        // allows for one pass down and one along. Two 9-tap filters count as 18
                        // terms, a bound of about 4.3e-6 of the magnitude.
                        double tolerance = Tolerance(
                            expected, output.vertical.Length() + output.horizontal.Length());
                        // Written as a negation so that a NaN error fails too; error > tolerance
                        // would be false for NaN.
                        if (!(error <= tolerance)) {
                            ++failures;
                            ADD_FAILURE() << output.name << " [" << i << "][" << x
                                          << "]: " << output.plane.At(i, x) << " expected "
                                          << expected.value << " within " << tolerance;
                        }
                    }
            }
        }
    }
}

TEST(VekWaveletTransform, InverseMatchesReferenceAndTouchesOnlyItsMemory)
{
    std::mt19937 random(77);
    for (const FilterCase& c : kFilterCases) {
        SCOPED_TRACE(Describe(c));
        const auto [g, h] = RandomFilters(c, random);
        // The lowest upsampled index is -Before(), and only even indices carry band samples. With
        // Before() = 3 the index -3 is skipped and -2 is band sample -1, which is 3 / 2 rounded
        // down.
        auto leftOf = [](const Filter& f) { return f.Before() / 2; };
        // The highest upsampled index is 2n - 1 + anchor. With anchor 4 that is 2n + 3, which is
        // odd, so 2n + 2 is the last one used: band sample n + 1, two past the end.
        auto rightOf = [](const Filter& f) { return (f.anchor + 1) / 2; };
        // Each band readable in rows of its vertical filter's reach and
        // columns of its horizontal filter's reach, NaN in its spare columns,
        // and nothing beyond.
        auto makeBand = [&](const Filter& vertical, const Filter& horizontal, int spare) {
            // Rows depend on the vertical filter and columns on the horizontal one, so the four
            // windows differ. For the 257 x 3 case, detail X is readable in rows -1 .. 2 and
            // columns 0 .. 258.
            const int firstRow = -leftOf(vertical), lastRow = c.height - 1 + rightOf(vertical);
            const int firstColumn = -leftOf(horizontal);
            const int lastColumn = c.width - 1 + rightOf(horizontal);
            Plane plane = Plane::Tight(c.height, c.width, firstRow, lastRow, firstColumn,
                                       lastColumn, spare, Nan());
            plane.FillWindow(firstRow, lastRow, firstColumn, lastColumn, random);
            return plane;
        };
        // Each call draws from the shared generator. A braced list is evaluated left to right, so
        // the random data are the same on each run. The different spare counts help to give the
        // bands unequal row steps.
        Bands bands{makeBand(g, g, 3), makeBand(h, g, 1), makeBand(g, h, 6), makeBand(h, h, 2)};
        // The same planes again, each with the filters it is upsampled through, for the reference
        // sum.
        const struct {
            Plane& plane;
            const Filter& vertical;
            const Filter& horizontal;
        } inputs[] = {{bands.approximation, g, g},
                      {bands.detailX, h, g},
                      {bands.detailY, g, h},
                      {bands.detailXY, h, h}};
        const VekExtent band{c.width, c.height};
        for (const WaveletEntry& entry : AllWaveletEntries()) {
            SCOPED_TRACE(entry.name);
            // Only the inverse is used here, so g and h also stand in as the analysis pair.
            Contexts contexts(entry, g, h, g, h);
            Plane destination(2 * c.height, 2 * c.width, 3, 5, CanaryValue());
            ASSERT_EQ(Inverse(contexts, bands, band, destination), vekOk);
            ExpectWrittenExactly(destination, "destination");
            int failures = 0;
            for (int r = 0; r < destination.Rows(); ++r)
                for (int col = 0; col < destination.Columns() && failures < 5; ++col) {
                    // Gathers both value and magnitude over all four bands, since every output
                    // sample is the sum of four contributions.
                    Reference expected;
                    for (const auto& input : inputs)
                        AddSynthesisReference(
                            expected,
                            [&](int m, int n) { return static_cast<double>(input.plane.At(m, n)); },
                            input.vertical, input.horizontal, r, col);
                    double error = std::fabs(destination.At(r, col) - expected.value);
                    // Both filters take part in both directions, hence twice the sum of the
                    // lengths.
                    double tolerance = Tolerance(expected, 2 * (g.Length() + h.Length()));
                    if (!(error <= tolerance)) {
                        ++failures;
                        ADD_FAILURE() << "[" << r << "][" << col << "]: " << destination.At(r, col)
                                      << " expected " << expected.value << " within " << tolerance;
                    }
                }
        }
    }
}

TEST(VekWaveletTransform, ForwardThenInverseRebuildsWithAnOrthogonalPair)
{
    // Four-tap orthogonal filters: analysis anchored at 2, synthesis with the
    // same taps reversed, anchored at 1; a periodic border lets every band
    // sample exist, and the inner region comes back to single precision.
    const double root3 = std::sqrt(3.0), norm = 4 * std::sqrt(2.0);
    const std::vector<float> low = {float((1 - root3) / norm), float((3 - root3) / norm),
                                    float((3 + root3) / norm), float((1 + root3) / norm)};
    // The low taps reversed with alternating signs, which makes the products of the two filters
    // cancel in pairs: their dot product is zero.
    const std::vector<float> high = {-low[3], low[2], -low[1], low[0]};
    const Filter p{low, 2}, q{high, 2};
    // Reversing four taps moves anchor 2 to 4 - 1 - 2 = 1. With any other anchor the picture would
    // come back shifted.
    const Filter g{{low[3], low[2], low[1], low[0]}, 1}, h{{high[3], high[2], high[1], high[0]}, 1};
    // These filters need just one sample beyond each edge of the picture, so a border of 4 is
    // ample.
    const int size = 16, half = size / 2, border = 4;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> value(0.0f, 255.0f);
    std::vector<float> picture(size * size);
    for (float& v : picture)
        v = value(random);
    // Adding `size` once is enough because no index lies below -4: (-4 + 16) % 16 = 12.
    auto periodic = [&](int r, int c) {
        return picture[((r + size) % size) * size + (c + size) % size];
    };
    for (const WaveletEntry& entry : AllWaveletEntries()) {
        SCOPED_TRACE(entry.name);
        Contexts contexts(entry, p, q, g, h);
        Plane source(size, size, border, 0, Nan());
        for (int r = -border; r < size + border; ++r)
            for (int c = -border; c < size + border; ++c)
                source.At(r, c) = periodic(r, c);
        // Bands with their own periodic border of two samples.
        Bands bands(half + 4, half + 4);
        // The forward transform writes only the plain 8 x 8 bands; their periodic border is added
        // afterwards by copying into the larger planes.
        Bands inner(half, half);
        ASSERT_EQ(Forward(contexts, source, inner, {half, half}), vekOk);
        const std::array<std::pair<Plane*, Plane*>, 4> pairs = {
            std::pair{&bands.approximation, &inner.approximation},
            std::pair{&bands.detailX, &inner.detailX}, std::pair{&bands.detailY, &inner.detailY},
            std::pair{&bands.detailXY, &inner.detailXY}};
        // Position (2, 2) of the wide band is sample (0, 0) of the narrow one. Wide row 0 takes
        // row (0 - 2 + 8) % 8 = 6, and wide row 11 takes row 1.
        for (auto [wide, narrow] : pairs)
            for (int r = 0; r < half + 4; ++r)
                for (int c = 0; c < half + 4; ++c)
                    wide->At(r, c) = narrow->At((r - 2 + half) % half, (c - 2 + half) % half);
        Plane rebuilt(size, size, 2, 2, CanaryValue());
        // Called directly and not through Inverse, because the band origin has to be moved past
        // the two border samples. The synthesis filters read one sample to either side.
        ASSERT_EQ(entry.inverse(&bands.approximation.At(2, 2), bands.approximation.Step(),
                                &bands.detailX.At(2, 2), bands.detailX.Step(),
                                &bands.detailY.At(2, 2), bands.detailY.Step(),
                                &bands.detailXY.At(2, 2), bands.detailXY.Step(), {half, half},
                                rebuilt.Origin(), rebuilt.Step(), contexts.inverse,
                                contexts.inverseWork.data()),
                  vekOk);
        // The whole picture is compared, edges included, since the periodic border holds for both
        // steps. The tolerance covers rounding on values up to 255.
        for (int r = 0; r < size; ++r)
            for (int c = 0; c < size; ++c)
                EXPECT_NEAR(rebuilt.At(r, c), picture[r * size + c], 2e-4) << r << ", " << c;
        ExpectWrittenExactly(rebuilt, "destination");
    }
}

// Most cases break several rules at once, so the returned code tells which check ran first. The
// filters are valid throughout, and both contexts are created properly before any argument is
// spoiled.
TEST(VekWaveletTransform, ChecksInOrderWriteNothing)
{
    const Filter p{{0.5f, 0.5f}, 1}, q{{0.5f, -0.5f}, 1};
    const Filter g{{1.0f, 1.0f}, 0}, h{{-1.0f, 1.0f}, 0};
    // kSource stands for the picture in both directions: the source of the forward call and the
    // destination of the inverse.
    enum Pointer { kNone, kSource, kWork, kApproximation, kDetailX, kDetailY, kDetailXY };
    // kOtherKind hands the inverse context to the forward function and the forward context to the
    // inverse.
    enum ContextKind { kOwn, kNull, kOtherKind };
    // In the table, -8 answers a null pointer, -17 an unsuitable context, -6 a bad extent and -14
    // a bad step. "height 0 before steps" also has a zero step, so its -6 shows that the extent is
    // checked first.
    const struct {
        const char* label;
        ContextKind context;
        Pointer nullPointer;
        VekExtent size;
        int badStepIndex;  // -1 none, 0 source / destination, 1 .. 4 the bands
        // Kept apart because the two directions differ in one case: with the wrong context and no
        // work buffer, forward answers -17 and inverse -8.
        VekResult forward, inverse;
    } cases[] = {
        {"NULL context", kNull, kWork, {0, 0}, 0, -8, -8},
        {"other kind of context", kOtherKind, kNone, {0, 0}, 0, -17, -17},
        // The inverse checks its work buffer before it validates.
        {"NULL work with the other kind", kOtherKind, kWork, {2, 2}, -1, -17, -8},
        {"NULL work", kOwn, kWork, {0, 0}, 0, -8, -8},
        {"NULL source or destination", kOwn, kSource, {0, 0}, 0, -8, -8},
        {"NULL approximation", kOwn, kApproximation, {2, 2}, -1, -8, -8},
        {"NULL detail X", kOwn, kDetailX, {2, 2}, -1, -8, -8},
        {"NULL detail Y", kOwn, kDetailY, {2, 2}, -1, -8, -8},
        {"NULL detail XY", kOwn, kDetailXY, {2, 2}, -1, -8, -8},
        {"height 0 before steps", kOwn, kNone, {2, 0}, 0, -6, -6},
        {"width -1", kOwn, kNone, {-1, 2}, -1, -6, -6},
        {"source or destination step 0", kOwn, kNone, {2, 2}, 0, -14, -14},
        {"approximation step 0", kOwn, kNone, {2, 2}, 1, -14, -14},
        {"detail X step 0", kOwn, kNone, {2, 2}, 2, -14, -14},
        {"detail Y step 0", kOwn, kNone, {2, 2}, 3, -14, -14},
        {"detail XY step 0", kOwn, kNone, {2, 2}, 4, -14, -14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (const WaveletEntry& entry : AllWaveletEntries()) {
            SCOPED_TRACE(entry.name);
            Contexts contexts(entry, p, q, g, h);
            // Serves as the source and then as the destination. The known value 1.0 lets the end
            // of the loop prove that the inverse wrote nothing.
            Plane image(4, 4, 1, 0, 1.0f);
            Bands bands(2, 2);
            // Snapshots for comparison after both calls, since a refused call must leave the work
            // memory untouched as well.
            std::vector<uint8_t> forwardWorkBefore = contexts.forwardWork;
            std::vector<uint8_t> inverseWorkBefore = contexts.inverseWork;
            // Swaps in a null pointer only for the argument that the case names; all others stay
            // valid.
            auto pick = [&](Pointer which, Plane& plane) {
                return c.nullPointer == which ? nullptr : plane.Origin();
            };
            // A step of 0 for the chosen index. With -1 no index matches and the real steps go
            // through.
            auto step = [&](int index, const Plane& plane) {
                return c.badStepIndex == index ? 0 : plane.Step();
            };
            // Only these local pointers are changed. `contexts` keeps its own, so the destructor
            // still frees the right objects.
            const VekWTFwdContext* forwardContext =
                c.context == kNull        ? nullptr
                : c.context == kOtherKind ? reinterpret_cast<const VekWTFwdContext*>(contexts.inverse)
                                          : contexts.forward;
            const VekWTInvContext* inverseContext =
                c.context == kNull        ? nullptr
                : c.context == kOtherKind ? reinterpret_cast<const VekWTInvContext*>(contexts.forward)
                                          : contexts.inverse;
            uint8_t* forwardWork = c.nullPointer == kWork ? nullptr : contexts.forwardWork.data();
            uint8_t* inverseWork = c.nullPointer == kWork ? nullptr : contexts.inverseWork.data();
            EXPECT_EQ(entry.forward(pick(kSource, image), step(0, image),
                                    pick(kApproximation, bands.approximation),
                                    step(1, bands.approximation), pick(kDetailX, bands.detailX),
                                    step(2, bands.detailX), pick(kDetailY, bands.detailY),
                                    step(3, bands.detailY), pick(kDetailXY, bands.detailXY),
                                    step(4, bands.detailXY), c.size, forwardContext, forwardWork),
                      c.forward);
            // Looks at the whole storage, margins included, before the bands are handed to the
            // inverse call.
            for (Plane* plane : {&bands.approximation, &bands.detailX, &bands.detailY,
                                 &bands.detailXY})
                for (float value : plane->Storage())
                    ASSERT_EQ(std::bit_cast<uint32_t>(value), kCanary);
            EXPECT_EQ(entry.inverse(pick(kApproximation, bands.approximation),
                                    step(1, bands.approximation), pick(kDetailX, bands.detailX),
                                    step(2, bands.detailX), pick(kDetailY, bands.detailY),
                                    step(3, bands.detailY), pick(kDetailXY, bands.detailXY),
                                    step(4, bands.detailXY), c.size, pick(kSource, image),
                                    step(0, image), inverseContext, inverseWork),
                      c.inverse);
            for (float value : image.Storage())
                ASSERT_EQ(value, 1.0f);
            EXPECT_EQ(contexts.forwardWork, forwardWorkBefore);
            EXPECT_EQ(contexts.inverseWork, inverseWorkBefore);
        }
    }
}

TEST(VekWaveletTransform, ContextOfAnotherVariantIsRefused)
{
    // Each variant lays out its taps for its own kernels; the exports can
    // only ever meet contexts of the bound variant, direct calls can mix them.
    const Filter p{{0.5f, 0.5f}, 1}, q{{0.5f, -0.5f}, 1};
    // Kept in a local because the Contexts below refer to its elements. It is declared first and
    // so destroyed last, after their destructors have used it.
    const auto entries = AllWaveletEntries();
    Contexts scalar(entries[0], p, q, p, q);
    // The test depends on the order of the list: positions 0 and 2 must be different variants, or
    // the refusals below would not occur.
    Contexts sse2(entries[2], p, q, p, q);
    Plane image(4, 4, 1, 0, 1.0f);
    Bands bands(2, 2);
    // The control: the same image, bands and size succeed with matching contexts, so the -17 below
    // can only come from the exchanged ones.
    EXPECT_EQ(Forward(sse2, image, bands, {2, 2}), vekOk);
    Contexts mixed(entries[2], p, q, p, q);
    // Exchanges the context pointers only. `mixed` keeps its entry and work buffers, so its
    // functions now receive contexts that another variant built.
    std::swap(mixed.forward, scalar.forward);
    std::swap(mixed.inverse, scalar.inverse);
    // Extent, steps and pointers are all valid, so the context is the one thing left to refuse.
    EXPECT_EQ(Forward(mixed, image, bands, {2, 2}), -17);
    EXPECT_EQ(Inverse(mixed, bands, {2, 2}, image), -17);
    // Must happen before the destructors run, so that each context is freed by the variant that
    // created it. The two checks above use EXPECT, so a failure there still reaches these lines.
    std::swap(mixed.forward, scalar.forward);
    std::swap(mixed.inverse, scalar.inverse);
}

}  // namespace
