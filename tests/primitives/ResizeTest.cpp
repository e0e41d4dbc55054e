// The resize family through every variant and the export: the checks in
// their order, the fall-backs, clipping and mapping, the kernels' cases, a
// per-pixel reference written from the formulas, canaries around random
// destinations, and allocation failures.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "primitives/ResizeLanczosTable.h"
#include "primitives/VekMemory.h"
#include "tests/primitives/VariantEntries.h"

namespace {

using ostrel::vek::test::AllEntries;

// A NaN pattern, so it must be compared as bits; as a float it would be unequal to itself.
constexpr uint32_t kCanary = 0x7FC0DEADu;

// These values are handed to the entries unchanged as the interpolation argument.
enum { kNearest = 1, kLinear = 2, kCubic = 4, kSuper = 8, kLanczos = 16 };

// Rows are packed without padding, so the source step is width * 4 bytes. At takes the column
// first, then the row.
struct Image {
    int width = 0, height = 0;
    std::vector<float> pixels;
    float At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// The generator is taken by reference and advances with each pixel, so adding or moving a call
// changes all later pictures of the same test.
Image RandomImage(int width, int height, std::mt19937& random)
{
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    Image image{width, height, std::vector<float>(size_t(width) * height)};
    for (float& p : image.pixels)
        p = value(random);
    return image;
}

Image Constant(int width, int height, float value)
{
    return {width, height, std::vector<float>(size_t(width) * height, value)};
}

// Each stored row is width + 1 floats long. At therefore accepts x = width, which is the canary
// column, and Untouched works there as well.
struct Result {
    VekResult status;
    int width, height;           // the destination buffer's size
    std::vector<float> pixels;  // with a canary column after every row
    float At(int x, int y) const { return pixels[size_t(y) * (width + 1) + x]; }
    bool Untouched(int x, int y) const { return std::bit_cast<uint32_t>(At(x, y)) == kCanary; }
};

// Runs one entry on a destination that is filled with canaries throughout. The step skips the
// extra column of each row, and one more float follows the last row, so both a write past a row's
// end and one past the buffer's end hit a canary.
Result Resize(VekResizeFn* resize, const Image& image, VekRegion roi, int width, int height,
           double xFactor, double yFactor, int mode)
{
    Result r{vekOk, width, height,
             std::vector<float>(size_t(width + 1) * height + 1, std::bit_cast<float>(kCanary))};
    r.status = resize(image.pixels.data(), {image.width, image.height}, image.width * 4, roi,
                      r.pixels.data(), (width + 1) * 4, {width, height}, xFactor, yFactor, mode);
    return r;
}

// Sizes the destination to exactly the scaled image, so nothing is clipped. The 1e-7 keeps a
// product that rounds to just below a whole number from losing a pixel, and an image is at least
// one pixel wide and high: 1 * 1.7 gives 1.
Result RunWhole(VekResizeFn* resize, const Image& image, double xFactor, double yFactor,
                int mode)
{
    int width = std::max(1, int(image.width * xFactor + 1e-7));
    int height = std::max(1, int(image.height * yFactor + 1e-7));
    return Resize(resize, image, {0, 0, image.width, image.height}, width, height, xFactor, yFactor,
               mode);
}

const auto kEntries = VEK_ALL_ENTRIES(vekiResize_32f_C1R);

// ----------------------------------------------------------------- reference

int ClippedSize(int roi, double factor, int destination)
{
    // The comparison is made in double, before the conversion to int. For a ROI of 7, a factor of
    // 1/3 gives 2.33 and so 2, and 0.1 gives 0.7, which truncates to 0 and is raised to 1. A
    // destination no larger than the scaled size wins as it is.
    double t = std::trunc(roi * factor + 1e-7);
    return t < destination ? std::max(1, int(t)) : destination;
}

// Per-axis index and fraction, by repeated addition, with the edge rules.
void MapReference(int mode, int count, int roi, double factor, int origin, int image,
                  std::vector<int>& index, std::vector<double>& fraction)
{
    // Nearest samples at the centres of the destination pixels: at factor 2 the positions are
    // 0.25, 0.75, 1.25 and so on.
    double step = 1.0 / factor, p = 0.5 * step;
    if (mode != kNearest) {
        // The other filters map the first pixel to position 0 and the last to roi - 1 when the
        // scaled size is whole: 4 pixels at 2 give 3/7 per step. A scaled size of 1 or less would
        // make the divisor zero or negative, so the step becomes 0 and the position stays at 0.
        step = roi * factor > 1.0 ? (roi - 1.0) / (roi * factor - 1.0) : 0.0;
        p = 0.0;
    }
    index.assign(count, 0);
    fraction.assign(count, 0.0);
    for (int i = 0; i < count; ++i, p += step) {
        // The 1e-7 makes up for the drift of the repeated additions, which may leave a position
        // just under a whole number; the fraction can then come out slightly negative. The cap
        // keeps the index inside the ROI.
        int n = int(std::min<double>(std::trunc(p + 1e-7), roi - 1));
        int x = n;
        double f = float(p - n);
        // The linear filter reads x and x + 1. On the image's last column the index steps back and
        // the fraction becomes 1, which gives the same pixel without reading past the edge. The
        // test uses the image's edge, not the ROI's, so a ROI ending further in reads its
        // neighbour outside.
        if (mode == kLinear && origin + n == image - 1) {
            x = n - 1;
            f = 1.0;
        } else if (mode == kCubic) {
            // The cubic filter reads x - 1 to x + 2, and all four taps must lie in the image. On
            // the last column n the index is n - 2, so the taps are n - 3 to n and fraction 2
            // lands on the last one. This needs an image of at least 4 pixels on the axis.
            if (origin + n == image - 1) {
                x = n - 2;
                f = 2.0;
            } else {
                // On column 0 the index moves up to 1 and the fraction lies near -1 to 0; on the
                // last column but one it moves down by one and the fraction lies near 1 to 2. The
                // position itself is unchanged, only the tap it is measured from.
                if (origin + n == 0)
                    x = n + 1;
                else if (origin + n == image - 2)
                    x = n - 1;
                f = float(p - x);
            }
        }
        index[i] = x;
        fraction[i] = f;
    }
}

// The table holds the window at steps of 0.01 and values between are interpolated linearly. The
// weight is even in x, so -2.5 and 2.5 both read entry 250. Returning early from 3 on keeps n + 1
// inside the table.
double LanczosWeight(double x)
{
    if (x <= -3.0 || x >= 3.0)
        return 0.0;
    double a = std::fabs(x) * 100.0;
    int n = int(a);
    return vekLanczosTable[n] + (double(vekLanczosTable[n + 1]) - vekLanczosTable[n]) * (a - n);
}

// Newton's form of the cubic through four samples at -1, 0, 1 and 2; d1, d2 and d3 are the first,
// second and third differences. It passes through the samples: t = 0 gives pm + d1 = p0, t = -1
// gives pm and t = 2 gives p2. MapReference relies on this when it shifts the index at an edge.
double CubicReference(double pm, double p0, double p1, double p2, double t)
{
    double s = 1.0 + t, d1 = p0 - pm, d2 = (p1 - p0) - d1, d3 = (p2 - 2.0 * p1 + p0) - d2;
    return ((pm + (t - 1.0) * t * s * 0.5 / 3 * d3) + s * t * 0.5 * d2) + s * d1;
}

// The clipped result, computed per pixel from the formulas in double.
std::vector<double> Reference(const Image& image, VekRegion roi, int width, int height,
                              double xFactor, double yFactor, int mode, int& outWidth,
                              int& outHeight)
{
    // A ROI reaching past the right or bottom edge is cut there before the scaled size is worked
    // out. The origin must already lie inside the image.
    int roiWidth = std::min(roi.width, image.width - roi.x);
    int roiHeight = std::min(roi.height, image.height - roi.y);
    outWidth = ClippedSize(roiWidth, xFactor, width);
    outHeight = ClippedSize(roiHeight, yFactor, height);
    std::vector<double> out(size_t(outWidth) * outHeight);
    // Taps outside the ROI but inside the image read the real neighbours, as the limits are those
    // of the image.
    auto source = [&](int column, int row) {
        // Relative to the ROI; clamped into the image (only Lanczos needs it).
        int x = std::clamp(roi.x + column, 0, image.width - 1);
        int y = std::clamp(roi.y + row, 0, image.height - 1);
        return double(image.At(x, y));
    };
    if (mode == kSuper) {
        double rx = 1.0 / xFactor, ry = 1.0 / yFactor;
        // Length of the overlap between destination pixel k, which spans k * r to (k + 1) * r in
        // the source, and source pixel at. With r = 2.5, pixel 0 covers source pixels 0 and 1
        // fully and half of pixel 2. Pixels from limit on count as 0.
        auto cover = [](int k, double r, int at, int limit) {
            double low = std::max(k * r, double(at)), high = std::min((k + 1) * r, at + 1.0);
            return at < limit && high > low ? high - low : 0.0;
        };
        for (int j = 0; j < outHeight; ++j)
            for (int k = 0; k < outWidth; ++k) {
                double sum = 0.0;
                // The upper bound is inclusive so that a partly covered last pixel is counted;
                // where the span ends on a whole number, that pixel's cover is simply 0.
                for (int y = int(j * ry); y <= int((j + 1) * ry) && y < roiHeight; ++y)
                    for (int x = int(k * rx); x <= int((k + 1) * rx) && x < roiWidth; ++x)
                        sum += cover(j, ry, y, roiHeight) * cover(k, rx, x, roiWidth) *
                               source(x, y);
                // Multiplying by both factors divides by the area rx * ry of the covered source
                // rectangle.
                out[size_t(j) * outWidth + k] = sum * xFactor * yFactor;
            }
        return out;
    }
    // The order matters, since one fall-back can lead to the next: 3 x 3 Lanczos becomes cubic and
    // then linear. The sizes tested are those of the whole image, so a small ROI in a large image
    // keeps its filter.
    if (image.width < 2 || image.height < 2)
        mode = kNearest;
    if (mode == kLanczos && (image.width < 6 || image.height < 6))
        mode = kCubic;
    if (mode == kCubic && (image.width < 4 || image.height < 4))
        mode = kLinear;
    std::vector<int> columns, rows;
    std::vector<double> u, t;
    MapReference(mode, outWidth, roiWidth, xFactor, roi.x, image.width, columns, u);
    MapReference(mode, outHeight, roiHeight, yFactor, roi.y, image.height, rows, t);
    // Filters one source row at destination column i; the vertical pass below combines 2, 4 or 6
    // such values. Nearest reads its pixel directly and does not come here.
    auto horizontal = [&](int row, int i) {
        int x = columns[i];
        switch (mode) {
        case kLinear:
            return source(x, row) + (source(x + 1, row) - source(x, row)) * float(u[i]);
        case kCubic:
            return CubicReference(source(x - 1, row), source(x, row), source(x + 1, row),
                                  source(x + 2, row), u[i]);
        // Lanczos. Tap k lies k - 2 columns from the index, at distance k - 2 - u from the
        // position. The weights are used as they are, not divided by their sum, so a constant
        // picture may change slightly between whole positions.
        default: {
            double sum = 0.0;
            for (int k = 0; k < 6; ++k)
                sum += double(float(LanczosWeight(k - 2 - u[i]))) * source(x - 2 + k, row);
            return sum;
        }
        }
    };
    for (int j = 0; j < outHeight; ++j)
        for (int i = 0; i < outWidth; ++i) {
            int y = rows[j];
            double value;
            if (mode == kNearest)
                value = source(columns[i], y);
            else if (mode == kLinear)
                value = horizontal(y, i) * (1.0 - t[j]) + horizontal(y + 1, i) * t[j];
            else if (mode == kCubic)
                value = CubicReference(horizontal(y - 1, i), horizontal(y, i),
                                       horizontal(y + 1, i), horizontal(y + 2, i), t[j]);
            else {
                value = 0.0;
                for (int k = 0; k < 6; ++k)
                    value += double(float(LanczosWeight(k - 2 - t[j]))) * horizontal(y - 2 + k, i);
            }
            out[size_t(j) * outWidth + i] = value;
        }
    return out;
}

// ------------------------------------------------------------------- checks

TEST(VekResize, ChecksInOrder)
{
    float pixels[16] = {};
    const VekExtent source{4, 4};
    const VekRegion roi{0, 0, 4, 4};
    // Here the arguments for supersampling are of interest: a factor of 0 or NaN must be reported
    // as -23 before the rule on enlarging, and one factor above 1 is enough for -22 even if the
    // other reduces.
    const struct {
        const char* label;
        bool nullSource;
        VekExtent sourceSize;
        int sourceStep, destinationStep;
        VekRegion region;
        VekExtent destinationSize;
        double xFactor, yFactor;
        int interpolation;
        VekResult result;
    } cases[] = {
        {"NULL source first", true, {0, 0}, 0, 0, roi, source, 0, 0, 3, -8},
        {"source size before steps", false, {0, 4}, 0, 16, roi, source, 1, 1, 1, -6},
        {"steps", false, source, 16, 0, roi, source, 1, 1, 1, -14},
        {"negative ROI origin", false, source, 16, 16, {-1, 0, 4, 4}, source, 1, 1, 1, -6},
        {"empty ROI before outside", false, source, 16, 16, {9, 0, 0, 4}, source, 1, 1, 1, -6},
        {"ROI outside warns", false, source, 16, 16, {4, 0, 4, 4}, {0, 0}, 0, 0, 3, 29},
        {"destination size", false, source, 16, 16, roi, {0, 4}, 0, 1, 3, -6},
        {"zero factor", false, source, 16, 16, roi, source, 0.0, 1, 3, -23},
        {"zero factor, supersampling", false, source, 16, 16, roi, source, 0.5, 0.0, 8, -23},
        {"NaN factor", false, source, 16, 16, roi, source, 1, std::nan(""), 8, -23},
        {"unknown interpolation", false, source, 16, 16, roi, source, 1, 1, 3, -22},
        {"supersampling enlarging", false, source, 16, 16, roi, source, 0.5, 2.0, 8, -22},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (const auto& f : kEntries) {
            float destination[16];
            memset(destination, 0x5A, sizeof destination);
            EXPECT_EQ(f.call(c.nullSource ? nullptr : pixels, c.sourceSize, c.sourceStep,
                             c.region, destination, c.destinationStep, c.destinationSize,
                             c.xFactor, c.yFactor, c.interpolation),
                      c.result)
                << f.name;
            // Holds for the row that gives the warning 29 too: nothing may be written there
            // either.
            for (float value : destination)
                EXPECT_EQ(std::bit_cast<uint32_t>(value), 0x5A5A5A5Au) << f.name;
        }
    }
}

// ------------------------------------------------------ fall-backs, clipping

TEST(VekResize, FallBacksJudgeTheWholeImage)
{
    std::mt19937 random(5);
    // Each row names the filter asked for and the one that must really run; both calls have to
    // give the same bits.
    const struct {
        const char* label;
        int width, height, asked, runs;
    } cases[] = {
        {"1 x N linear", 1, 9, kLinear, kNearest},  {"N x 1 cubic", 9, 1, kCubic, kNearest},
        {"1 x N Lanczos", 1, 9, kLanczos, kNearest}, {"5 x 5 Lanczos", 5, 5, kLanczos, kCubic},
        {"3 x 3 cubic", 3, 3, kCubic, kLinear},     {"3 x 3 Lanczos", 3, 3, kLanczos, kLinear},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Image image = RandomImage(c.width, c.height, random);
        for (const auto& f : kEntries) {
            // Both runs use the same image, factors and destination size, so the mode is the only
            // difference between them.
            Result asked = RunWhole(f.call, image, 1.7, 2.3, c.asked);
            Result runs = RunWhole(f.call, image, 1.7, 2.3, c.runs);
            ASSERT_EQ(asked.status, vekOk) << f.name;
            // Covers the whole buffer with its canaries, which is why the comparison is by bits.
            for (size_t k = 0; k < asked.pixels.size(); ++k)
                ASSERT_EQ(std::bit_cast<uint32_t>(asked.pixels[k]),
                          std::bit_cast<uint32_t>(runs.pixels[k]))
                    << f.name << " at " << k;
        }
    }
}

TEST(VekResize, ClippingWritesOnlyTheScaledRoi)
{
    std::mt19937 random(6);
    Image image = RandomImage(20, 20, random);
    // The last two numbers are the size that must be written. In the corner case 30 x 30 at (15,
    // 16) of a 20 x 20 image is cut to 5 x 4, which at factors 1 and 2 gives 5 x 8. In the last
    // row 40 x 40 would be due, but the destination of 6 x 3 limits it.
    const struct {
        const char* label;
        VekRegion roi;
        int width, height;
        double xFactor, yFactor;
        int mode, writtenWidth, writtenHeight;
    } cases[] = {
        {"ROI 10 x 10 at 1.5 into 100 x 100", {3, 4, 10, 10}, 100, 100, 1.5, 1.5, kLinear, 15, 15},
        {"ROI 7 at 1/3", {0, 0, 7, 7}, 10, 10, 1.0 / 3, 1.0 / 3, kNearest, 2, 2},
        {"ROI 7 at 0.1", {0, 0, 7, 7}, 10, 10, 0.1, 0.1, kNearest, 1, 1},
        {"ROI 7 at 0.1, supersampling", {0, 0, 7, 7}, 10, 10, 0.1, 0.1, kSuper, 1, 1},
        {"ROI past the image's corner", {15, 16, 30, 30}, 40, 40, 1.0, 2.0, kCubic, 5, 8},
        {"smaller destination is kept", {0, 0, 20, 20}, 6, 3, 2.0, 2.0, kLanczos, 6, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (const auto& f : kEntries) {
            Result r = Resize(f.call, image, c.roi, c.width, c.height, c.xFactor, c.yFactor, c.mode);
            ASSERT_EQ(r.status, vekOk) << f.name;
            // Tests both directions: a pixel inside the written size must have lost its canary,
            // and one outside, including the extra column at x = width, must have kept it.
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x <= c.width; ++x)
                    ASSERT_EQ(r.Untouched(x, y), x >= c.writtenWidth || y >= c.writtenHeight)
                        << f.name << " at " << x << ", " << y;
        }
    }
}

// ------------------------------------------------------------------ mapping

TEST(VekResize, MappingPicksTheDocumentedPositions)
{
    for (const auto& f : kEntries) {
        SCOPED_TRACE(f.name);
        // Nearest at 2: pixel centres 0.25 and 0.75 take column 0.
        Image ramp{4, 2, {10, 11, 12, 13, 20, 21, 22, 23}};
        Result nearest = RunWhole(f.call, ramp, 2.0, 1.0, kNearest);
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(nearest.At(x, 0), 10 + x / 2);
        // Linear, a 4-pixel ROI at the right edge at 2: positions 3k/7, the
        // last tabled as column 2 with fraction 1 and so exactly column 3.
        Image wide{6, 2, {0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5}};
        Result linear = Resize(f.call, wide, {2, 0, 4, 2}, 8, 2, 2.0, 1.0, kLinear);
        for (int x = 0; x < 8; ++x)
            EXPECT_NEAR(linear.At(x, 0), 2.0 + 3.0 * x / 7, 1e-6) << x;
        EXPECT_EQ(linear.At(7, 0), 5.0f);
        // Row 1 is the image's last row, so it is reached from row 0 with fraction 1.
        EXPECT_EQ(linear.At(0, 1), 2.0f);
    }
}

// ------------------------------------------------------------------ kernels

TEST(VekResize, KernelCases)
{
    std::mt19937 random(7);
    for (const auto& f : kEntries) {
        SCOPED_TRACE(f.name);
        // Constants stay constant under linear, cubic and supersampling.
        for (int mode : {kLinear, kCubic, kSuper}) {
            // The ROI of 12 x 9 scales to 6.36 x 5.49, so 6 x 5 pixels of the 7 x 6 destination
            // are written and the loops stop there. Lanczos is left out of this loop because its
            // weights need not add up to 1.
            Result r = Resize(f.call, Constant(13, 11, 0.7f), {1, 2, 12, 9}, 7, 6, 0.53, 0.61, mode);
            ASSERT_EQ(r.status, vekOk);
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 6; ++x)
                    EXPECT_NEAR(r.At(x, y), 0.7f, 2e-6) << mode;
        }
        // Lanczos at fraction 0 (8 columns onto 15: positions k/2) is exact
        // on whole positions and the constant times the weight sums between.
        Result lanczos = RunWhole(f.call, Constant(8, 8, 2.0f), 15.0 / 8, 15.0 / 8, kLanczos);
        // The weight sum at position 0.5, where the taps lie at -2.5, -1.5 and so on up to 2.5.
        // Each weight is rounded to float first, as in the reference.
        double between = 0.0;
        for (int k = 0; k < 6; ++k)
            between += float(LanczosWeight(k - 2.5));
        EXPECT_EQ(lanczos.At(0, 0), 2.0f);
        EXPECT_EQ(lanczos.At(4, 6), 2.0f);
        EXPECT_NEAR(lanczos.At(1, 0), 2.0 * between, 1e-5);
        // Both axes lie between whole positions here, so the weight sum enters twice.
        EXPECT_NEAR(lanczos.At(1, 1), 2.0 * between * between, 1e-5);
        // Makes sure the checks above can tell plain weights from ones divided by their sum.
        EXPECT_NE(between, 1.0);

        // Cubic 4 x 4 at 2: columns 0 and 7 reproduce source columns 0 and 3.
        Image small = RandomImage(4, 4, random);
        Result cubic = RunWhole(f.call, small, 2.0, 2.0, kCubic);
        // Integer division turns the destination rows 0 and 7 into the source rows 0 and 3.
        for (int y : {0, 7}) {
            EXPECT_NEAR(cubic.At(0, y), small.At(0, y / 7 * 3), 1e-6);
            EXPECT_NEAR(cubic.At(7, y), small.At(3, y / 7 * 3), 1e-6);
        }

        // Supersampling: block means, and a 5-pixel row at 0.4.
        Image nine = RandomImage(9, 9, random);
        // At 1/2 the nine pixels scale to 4.5 and so to 4: the ninth column and row belong to no
        // block.
        for (int n : {2, 3}) {
            Result mean = RunWhole(f.call, nine, 1.0 / n, 1.0 / n, kSuper);
            for (int y = 0; y < 9 / n; ++y)
                for (int x = 0; x < 9 / n; ++x) {
                    double sum = 0.0;
                    for (int v = 0; v < n; ++v)
                        for (int u = 0; u < n; ++u)
                            sum += nine.At(n * x + u, n * y + v);
                    EXPECT_NEAR(mean.At(x, y), sum / (n * n), 1e-6) << n;
                }
        }
        Image row{5, 1, {1, 2, 4, 8, 16}};
        // Each destination pixel spans 2.5 source pixels, so the middle value 4 is shared half and
        // half.
        Result fifths = RunWhole(f.call, row, 0.4, 1.0, kSuper);
        ASSERT_EQ(fifths.width, 2);
        EXPECT_NEAR(fifths.At(0, 0), (1 + 2 + 0.5 * 4) * 0.4, 1e-6);
        EXPECT_NEAR(fifths.At(1, 0), (0.5 * 4 + 8 + 16) * 0.4, 1e-6);
        EXPECT_TRUE(fifths.Untouched(2, 0));

        // A Lanczos ROI starting on row 1: the row above the image repeats
        // row 0, the same as an image with row 0 written twice.
        Image tall = RandomImage(9, 9, random);
        // The copy gets row 0 of tall inserted once more at the front, so row r of tall is row r +
        // 1 here.
        Image doubled = tall;
        doubled.height = 10;
        doubled.pixels.insert(doubled.pixels.begin(), tall.pixels.begin(),
                              tall.pixels.begin() + 9);
        // Starting on row 1, the taps reach up to row -1, which is clamped to row 0. In the
        // doubled image the ROI starts on row 2 and the same taps find rows 0 and 1, both copies
        // of that row. All other taps shift by one row, so the results must match bit for bit.
        Result fromRow1 = Resize(f.call, tall, {0, 1, 9, 8}, 12, 20, 1.3, 2.5, kLanczos);
        Result fromRow2 = Resize(f.call, doubled, {0, 2, 9, 8}, 12, 20, 1.3, 2.5, kLanczos);
        // (Bit patterns: the canaries are NaNs.)
        EXPECT_EQ(memcmp(fromRow1.pixels.data(), fromRow2.pixels.data(),
                         fromRow1.pixels.size() * sizeof(float)),
                  0);
    }
}

TEST(VekResize, NanReachesEveryPixelWhoseTapsIncludeIt)
{
    std::mt19937 random(8);
    for (int mode : {kNearest, kLinear, kCubic, kLanczos}) {
        Image image = RandomImage(12, 10, random);
        // Puts the NaN at column 6 of row 5, away from the edges.
        image.pixels[5 * 12 + 6] = std::nanf("");
        int outWidth, outHeight;
        std::vector<double> expected =
            Reference(image, {0, 0, 12, 10}, 29, 17, 29.0 / 12, 17.0 / 10, mode, outWidth,
                      outHeight);
        int nans = 0;
        for (const auto& f : kEntries) {
            Result r = Resize(f.call, image, {0, 0, 12, 10}, 29, 17, 29.0 / 12, 17.0 / 10, mode);
            for (int y = 0; y < outHeight; ++y)
                for (int x = 0; x < outWidth; ++x) {
                    // NaN times 0 is still NaN, so a tap with weight 0 counts as well. A variant
                    // that skipped such a tap, or read one more, would differ from the reference
                    // here.
                    bool nan = std::isnan(expected[size_t(y) * outWidth + x]);
                    nans += nan;
                    ASSERT_EQ(std::isnan(r.At(x, y)), nan)
                        << f.name << " mode " << mode << " at " << x << ", " << y;
                }
        }
        // Nearest picks the pixel a few times; the filters spread it wider.
        EXPECT_GT(nans, 0);
    }
}

// ---------------------------------------------------------------- reference

TEST(VekResize, EveryVariantFollowsTheFormulasOnRandomCalls)
{
    std::mt19937 random(2024);
    // The mode distribution includes both ends, 0 to 4, and indexes the five modes below.
    std::uniform_int_distribution<int> size(1, 40), mode(0, 4);
    std::uniform_real_distribution<double> anyFactor(0.1, 4.0), reduce(0.05, 1.0);
    const int modes[] = {kNearest, kLinear, kCubic, kSuper, kLanczos};
    for (int call = 0; call < 300; ++call) {
        Image image = RandomImage(size(random), size(random), random);
        VekRegion roi;
        // The origin is kept inside the image, because a ROI wholly outside gives a warning
        // instead of pixels.
        roi.x = std::uniform_int_distribution<int>(0, image.width - 1)(random);
        roi.y = std::uniform_int_distribution<int>(0, image.height - 1)(random);
        roi.width = size(random);  // may reach past the image
        roi.height = size(random);
        const int m = modes[mode(random)];
        // Supersampling refuses factors above 1, so it draws from a range of its own.
        double xFactor = m == kSuper ? reduce(random) : anyFactor(random);
        double yFactor = m == kSuper ? reduce(random) : anyFactor(random);
        // Each fifth call uses a whole-number ratio, where positions and block edges fall on whole
        // pixels. Odd calls and supersampling take 1 / n, the others n: call 5 reduces, call 10
        // enlarges.
        if (call % 5 == 0) {
            int n = std::uniform_int_distribution<int>(1, 9)(random);
            xFactor = m == kSuper || call % 2 ? 1.0 / n : n;
        }
        // Sizes from 2 to 80 are drawn independently of the scaled ROI, so some calls fill the
        // destination and others leave part of it alone.
        int width = size(random) * 2, height = size(random) * 2;
        int outWidth, outHeight;
        std::vector<double> expected =
            Reference(image, roi, width, height, xFactor, yFactor, m, outWidth, outHeight);
        SCOPED_TRACE(testing::Message() << "call " << call << " mode " << m << " image "
                                        << image.width << "x" << image.height << " roi "
                                        << roi.x << "," << roi.y << " " << roi.width << "x"
                                        << roi.height << " factors " << xFactor << ", "
                                        << yFactor);
        for (const auto& f : kEntries) {
            Result r = Resize(f.call, image, roi, width, height, xFactor, yFactor, m);
            ASSERT_EQ(r.status, vekOk) << f.name;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x <= width; ++x) {
                    // The loops run over the whole destination and its canary column; whatever
                    // lies outside the clipped size must be untouched and has no expected value.
                    if (x >= outWidth || y >= outHeight) {
                        ASSERT_TRUE(r.Untouched(x, y)) << f.name << " at " << x << ", " << y;
                        continue;
                    }
                    double want = expected[size_t(y) * outWidth + x];
                    // Nearest copies pixels, so it must match exactly. The other filters may
                    // differ by rounding, with a limit that grows with the value.
                    if (m == kNearest)
                        ASSERT_EQ(r.At(x, y), float(want)) << f.name << " at " << x << ", " << y;
                    else
                        ASSERT_NEAR(r.At(x, y), want, 2e-5 * (1.0 + std::fabs(want)))
                            << f.name << " at " << x << ", " << y;
                }
        }
    }
}

// ------------------------------------------------------ canaries, failures

// Also run in the sanitizer build: the ROIs and factors that reach the
// edges of the tables and the accumulator.
TEST(VekResize, RandomCallsWriteOnlyTheClippedDestination)
{
    std::mt19937 random(99);
    std::uniform_int_distribution<int> size(1, 120), mode(0, 4);
    const int modes[] = {kNearest, kLinear, kCubic, kSuper, kLanczos};
    for (int call = 0; call < 400; ++call) {
        Image image = RandomImage(size(random), size(random), random);
        VekRegion roi{std::uniform_int_distribution<int>(0, image.width - 1)(random),
                      std::uniform_int_distribution<int>(0, image.height - 1)(random),
                      size(random), size(random)};
        // Draws 1 / n or a factor a hair below or above 1, where the 1e-7 in the size calculation
        // decides. Ten pixels at 1 - 1e-9 still give 10, while at 1 - 1e-7 the product 9.999999
        // gives 9.
        auto factor = [&] {
            int n = std::uniform_int_distribution<int>(1, 100)(random);
            switch (std::uniform_int_distribution<int>(0, 2)(random)) {
            case 0: return 1.0 / n;
            case 1: return 1.0 - 1e-9 * n;
            default: return 1.0 + 1e-9 * n;
            }
        };
        const int m = modes[mode(random)];
        double xFactor = factor(), yFactor = factor();
        // Factors just above 1 are brought down to 1 here, as supersampling would refuse them and
        // the status check would fail.
        if (m == kSuper) {
            xFactor = std::min(xFactor, 1.0);
            yFactor = std::min(yFactor, 1.0);
        }
        int width = size(random), height = size(random);
        // The same cut and size rules as in Reference, repeated here because only the written area
        // is checked and not the values.
        int roiWidth = std::min(roi.width, image.width - roi.x);
        int roiHeight = std::min(roi.height, image.height - roi.y);
        int outWidth = ClippedSize(roiWidth, xFactor, width);
        int outHeight = ClippedSize(roiHeight, yFactor, height);
        for (const auto& f : kEntries) {
            Result r = Resize(f.call, image, roi, width, height, xFactor, yFactor, m);
            ASSERT_EQ(r.status, vekOk);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x <= width; ++x)
                    ASSERT_EQ(r.Untouched(x, y), x >= outWidth || y >= outHeight)
                        << f.name << " call " << call << " mode " << m << " at " << x << ", "
                        << y;
            // The single float after the last row catches a write past the end of the buffer.
            ASSERT_EQ(std::bit_cast<uint32_t>(r.pixels.back()), kCanary);
        }
    }
}

TEST(VekResize, AllocationFailureWritesNothing)
{
    std::mt19937 random(10);
    Image image = RandomImage(16, 16, random);
    for (int mode : {kNearest, kLinear, kCubic, kSuper, kLanczos}) {
        for (const auto& f : kEntries) {
            int failures = 0;
            // Allows 0, 1, 2 and more allocations in turn until the call succeeds. Each round
            // before that must fail, so failures ends up as the number of allocations the call
            // needs.
            for (int allowed = 0;; ++allowed) {
                vekFailAllocationsAfter(allowed);
                Result r = RunWhole(f.call, image, 0.75, 0.5, mode);
                // Put back to -1 before any assertion can leave the test, so the limit does not
                // carry over into later calls.
                vekFailAllocationsAfter(-1);
                if (r.status == vekOk)
                    break;
                ASSERT_EQ(r.status, vekErrNoMemory) << f.name << " mode " << mode;
                // Goes over the whole buffer: a call that fails at a late allocation must not have
                // written its first rows already.
                for (size_t k = 0; k < r.pixels.size(); ++k)
                    ASSERT_EQ(std::bit_cast<uint32_t>(r.pixels[k]), kCanary);
                ++failures;
                // Stops the otherwise endless loop if the call never succeeds.
                ASSERT_LT(allowed, 20);
            }
            // Every allocation of the call failed once.
            const int expected = mode == kNearest ? 2 : mode == kLinear ? 6
                                 : mode == kCubic ? 8 : mode == kSuper ? 1 : 12;
            // The counts are tied to how many buffers each kernel allocates for this 16 x 16
            // image, which is large enough for every filter to run without a fall-back. Adding or
            // merging a buffer means changing them here.
            EXPECT_EQ(failures, expected) << f.name << " mode " << mode;
        }
    }
}

}  // namespace
