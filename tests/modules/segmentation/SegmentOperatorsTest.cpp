// The morphological operators and the watershed flooding on hand-made
// pictures whose answer is known: windows clipped at the border, the
// flooding of flats, marker imposition, automatic markers, the thinning
// rule and the stable sort; and the automatic markers of a large picture
// against a plain fixed-point reconstruction written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "modules/analysis/segmentation/MorphOperators.h"
#include "modules/analysis/segmentation/Reconstruction.h"
#include "modules/analysis/segmentation/WatershedFlood.h"

namespace {

struct Picture {
    int width, height;
    std::vector<int> v;
    Picture(int w, int h, int fill = 0) : width(w), height(h), v(static_cast<size_t>(w) * h, fill) {}
    int& at(int y, int x) { return v[static_cast<size_t>(y) * width + x]; }
    int at(int y, int x) const { return v[static_cast<size_t>(y) * width + x]; }
    int* data() { return v.data(); }
    const int* data() const { return v.data(); }
};

int CountValue(const Picture& p, int value) { return static_cast<int>(std::count(p.v.begin(), p.v.end(), value)); }

struct Flooded {
    int basins;
    Picture segmented, lines, mosaic;
};

// The module's watershed without markers: the gradient as relief.
Flooded FloodGradient(const Picture& grey, int radius) {
    Picture gradient(grey.width, grey.height);
    MorphGradient(grey.data(), gradient.data(), grey.height, grey.width, radius);
    Flooded f{0, grey, Picture(grey.width, grey.height), Picture(grey.width, grey.height)};
    f.basins = WatershedFlood(gradient.data(), f.segmented.data(), f.lines.data(), f.mosaic.data(), grey.height,
                              grey.width);
    return f;
}

TEST(MorphOperators, WindowsAreClippedAtTheBorder) {
    // A single dark pixel spreads by erosion to every pixel whose window
    // holds it: 4 around a corner, 6 around an edge pixel, 9 inside.
    struct Case {
        int y, x, radius, reached;
    };
    for (const Case c : {Case{0, 0, 1, 4}, Case{0, 3, 1, 6}, Case{3, 3, 1, 9}, Case{0, 0, 2, 9}, Case{6, 3, 2, 15}}) {
        SCOPED_TRACE(testing::Message() << "pixel " << c.y << "," << c.x << " r " << c.radius);
        Picture in(7, 7, 100), eroded(7, 7), dilated(7, 7);
        in.at(c.y, c.x) = 0;
        Erode(in.data(), eroded.data(), 7, 7, c.radius);
        EXPECT_EQ(CountValue(eroded, 0), c.reached);
        EXPECT_EQ(CountValue(eroded, 100), 49 - c.reached);
        in.at(c.y, c.x) = 200;
        Dilate(in.data(), dilated.data(), 7, 7, c.radius);
        EXPECT_EQ(CountValue(dilated, 200), c.reached);
    }
    // Nothing from outside: a flat picture stays flat under both, and its
    // gradient is 0.
    Picture flat(5, 4, 77), out(5, 4);
    for (auto op : {Erode, Dilate}) {
        op(flat.data(), out.data(), 4, 5, 3);
        EXPECT_EQ(CountValue(out, 77), 20);
    }
    MorphGradient(flat.data(), out.data(), 4, 5, 2);
    EXPECT_EQ(CountValue(out, 0), 20);
}

TEST(WatershedFlood, FlatsAndTheirLines) {
    // A constant picture: one basin, no line, one non-zero mosaic level.
    {
        const Flooded f = FloodGradient(Picture(12, 9, 90), 2);
        EXPECT_EQ(f.basins, 1);
        EXPECT_EQ(CountValue(f.lines, 0), 12 * 9);
        EXPECT_EQ(CountValue(f.segmented, 90), 12 * 9);
        EXPECT_EQ(CountValue(f.mosaic, 255), 12 * 9);
    }
    // Flats of 10 and 200 side by side: two basins and a line between.
    for (int radius : {1, 2, 3}) {
        SCOPED_TRACE(radius);
        Picture grey(24, 10);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 24; ++x) grey.at(y, x) = x < 12 ? 10 : 200;
        const Flooded f = FloodGradient(grey, radius);
        EXPECT_EQ(f.basins, 2);
        std::set<int> levels;
        for (int y = 0; y < 10; ++y) {
            int lineInRow = 0;
            for (int x = 0; x < 24; ++x) {
                const bool line = f.lines.at(y, x) == kLineGrey;
                lineInRow += line;
                EXPECT_EQ(f.segmented.at(y, x), line ? kLineGrey : grey.at(y, x));
                EXPECT_EQ(f.mosaic.at(y, x) == 0, line);
                if (!line) levels.insert(f.mosaic.at(y, x));
            }
            EXPECT_GE(lineInRow, 1) << "row " << y;
            // Far from the border between the flats, each side is one basin.
            EXPECT_EQ(f.mosaic.at(y, 0), f.mosaic.at(0, 0));
            EXPECT_EQ(f.mosaic.at(y, 23), f.mosaic.at(0, 23));
        }
        EXPECT_EQ(levels, (std::set<int>{127, 255}));
        EXPECT_NE(f.mosaic.at(0, 0), f.mosaic.at(0, 23));
    }
}

TEST(WatershedFlood, MosaicLevelsStayDistinctAndNonZero) {
    EXPECT_EQ(MosaicLevel(0, 5), 0);
    EXPECT_EQ(MosaicLevel(1, 1), 255);
    for (int count : {1, 2, 3, 17, 128, 255}) {
        std::set<int> levels;
        for (int label = 1; label <= count; ++label) levels.insert(MosaicLevel(label, count));
        EXPECT_EQ(static_cast<int>(levels.size()), count) << count;
        EXPECT_GT(*levels.begin(), 0);
        EXPECT_EQ(*levels.rbegin(), 255);
    }
    // Above 255 basins the levels repeat but never reach 0 or pass 255.
    EXPECT_EQ(MosaicLevel(1, 300), 1);
    EXPECT_EQ(MosaicLevel(255, 300), 255);
    EXPECT_EQ(MosaicLevel(256, 300), 1);
    EXPECT_EQ(MosaicLevel(300, 300), 45);
}

TEST(WatershedFlood, AfterThinningDifferentBasinsNeverTouch) {
    // A relief full of small minima: a pseudo-random picture's gradient.
    const int w = 61, h = 47;
    Picture grey(w, h);
    unsigned seed = 12345;
    for (int& v : grey.v) {
        seed = seed * 1103515245u + 12345u;
        v = static_cast<int>((seed >> 16) % 256);
    }
    Picture gradient(w, h), labels(w, h);
    MorphGradient(grey.data(), gradient.data(), h, w, 1);
    const int basins = FloodLabels(gradient.data(), labels.data(), h, w);
    EXPECT_GT(basins, 5);
    std::set<int> seen;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int l = labels.at(y, x);
            ASSERT_GE(l, 0);
            ASSERT_LE(l, basins);
            if (l == 0) continue;
            seen.insert(l);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int yy = y + dy, xx = x + dx;
                    if (yy < 0 || yy >= h || xx < 0 || xx >= w) continue;
                    const int m = labels.at(yy, xx);
                    EXPECT_TRUE(m == 0 || m == l) << y << "," << x << " touches " << yy << "," << xx;
                }
        }
    EXPECT_GE(static_cast<int>(seen.size()), 1);
}

TEST(WatershedFlood, SortByGreyLevelIsStable) {
    const std::vector<int> values = {3, 1, 3, 0, 1, 255, 3, 0, 1};
    std::vector<int> sorted(values.size());
    std::vector<int> histogram(256, 0);
    SortByGreyLevel(values.data(), sorted.data(), histogram.data(), static_cast<int>(values.size()));
    EXPECT_EQ(sorted, (std::vector<int>{3, 7, 1, 4, 8, 0, 2, 6, 5}));
    EXPECT_EQ(histogram[0], 2);
    EXPECT_EQ(histogram[1], 3);
    EXPECT_EQ(histogram[3], 3);
    EXPECT_EQ(histogram[255], 1);
}

TEST(Reconstruction, ImpositionWithoutMarkersGivesOneBasin) {
    const int w = 20, h = 15;
    Picture grey(w, h), gradient(w, h), relief(w, h), noMarkers(w, h, 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) grey.at(y, x) = (x * 37 + y * 11) % 200;
    MorphGradient(grey.data(), gradient.data(), h, w, 2);
    ImposeMarkers(gradient.data(), noMarkers.data(), relief.data(), h, w);
    EXPECT_EQ(CountValue(relief, 255), w * h);
    Picture labels(w, h);
    EXPECT_EQ(FloodLabels(relief.data(), labels.data(), h, w), 1);
    EXPECT_EQ(CountValue(labels, 1), w * h);

    // Two marker blocks: the relief is 0 exactly on them and they are the
    // only basins.
    Picture markers(w, h, 255);
    for (int y = 2; y < 5; ++y)
        for (int x = 2; x < 5; ++x) markers.at(y, x) = markers.at(y + 8, x + 12) = 0;
    ImposeMarkers(gradient.data(), markers.data(), relief.data(), h, w);
    for (size_t i = 0; i < relief.v.size(); ++i) EXPECT_EQ(relief.v[i] == 0, markers.v[i] == 0) << i;
    EXPECT_EQ(FloodLabels(relief.data(), labels.data(), h, w), 2);
}

TEST(Reconstruction, AutomaticMarkersOfABrightSquare) {
    struct Case {
        int square, radius;
    };
    for (const Case c : {Case{200, 1}, Case{200, 2}, Case{200, 3}, Case{110, 2}}) {
        SCOPED_TRACE(testing::Message() << "square " << c.square << " r " << c.radius);
        const int w = 30, h = 26;
        Picture in(w, h, 100), markers(w, h);
        for (int y = 8; y < 18; ++y)
            for (int x = 10; x < 20; ++x) in.at(y, x) = c.square;
        AutomaticMarkers(in.data(), markers.data(), h, w, c.radius, 20);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Below the H-parameter's contrast the whole picture is one maximum.
                const bool inside = c.square == 110 || (y >= 8 + c.radius && y < 18 - c.radius &&
                                                        x >= 10 + c.radius && x < 20 - c.radius);
                ASSERT_EQ(markers.at(y, x), inside ? 0 : 255) << y << "," << x;
            }
    }
}

// --- A plain reconstruction: raster and anti-raster sweeps until nothing
// changes (each sweep takes the largest neighbour met so far, cut by the
// mask), then the automatic markers step by step from it.
std::vector<int> PlainReconstruction(std::vector<int> j, const std::vector<int>& mask, int w, int h) {
    for (bool changed = true; changed;) {
        changed = false;
        for (int pass = 0; pass < 2; ++pass)
            for (int k = 0; k < w * h; ++k) {
                const int i = pass == 0 ? k : w * h - 1 - k;
                const int y = i / w, x = i % w;
                int best = j[i];
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int yy = y + dy, xx = x + dx;
                        if (yy >= 0 && yy < h && xx >= 0 && xx < w) best = std::max(best, j[yy * w + xx]);
                    }
                best = std::min(best, mask[i]);
                if (best > j[i]) {
                    j[i] = best;
                    changed = true;
                }
            }
    }
    return j;
}

std::vector<int> PlainAutomaticMarkers(const std::vector<int>& in, int w, int h, int r, int hParam) {
    const size_t n = in.size();
    std::vector<int> eroded(n), dilated(n);
    Erode(in.data(), eroded.data(), h, w, r);
    const std::vector<int> opened = PlainReconstruction(eroded, in, w, h);
    std::vector<int> lowered(n);
    for (size_t i = 0; i < n; ++i) lowered[i] = opened[i] - hParam;
    const std::vector<int> c = PlainReconstruction(lowered, opened, w, h);
    std::vector<int> raised(n);
    for (size_t i = 0; i < n; ++i) raised[i] = c[i] + 1;
    const std::vector<int> b = PlainReconstruction(c, raised, w, h);
    std::vector<int> notMaximum(n);
    for (size_t i = 0; i < n; ++i) notMaximum[i] = raised[i] == b[i];
    Dilate(notMaximum.data(), dilated.data(), h, w, r);
    std::vector<int> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = dilated[i] ? 255 : 0;
    return out;
}

TEST(Reconstruction, AWaveMayHoldNearlyEveryPixel) {
    // Ramps of 0..199 along the rows under a mask one above them: every
    // pixel but the ramps' tops and the last column has a higher neighbour,
    // so the first wave holds 1,094,000 of the 1,100,000 pixels.
    const int w = 1100, h = 1000;
    std::vector<int> marker(static_cast<size_t>(w) * h), mask(marker.size()), out(marker.size());
    for (size_t i = 0; i < marker.size(); ++i) {
        marker[i] = static_cast<int>(i % w) % 200;
        mask[i] = marker[i] + 1;
    }
    ReconstructByDilation(marker.data(), mask.data(), out.data(), h, w);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], marker[i] == 199 || i % w == w - 1 ? marker[i] : marker[i] + 1) << i;
}

TEST(Reconstruction, LargePictureMatchesAPlainFixedPoint) {
    // Wider than 1000 x 1000, so the waves must be sized by the picture.
    const int w = 1100, h = 1000;
    std::vector<int> in(static_cast<size_t>(w) * h);
    unsigned seed = 99;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            const double blobs = 90 * std::exp(-((x - 300.0) * (x - 300.0) + (y - 400.0) * (y - 400.0)) / 20000.0) +
                                 70 * std::exp(-((x - 800.0) * (x - 800.0) + (y - 700.0) * (y - 700.0)) / 9000.0) +
                                 40 * std::sin(x / 37.0) * std::cos(y / 53.0);
            in[static_cast<size_t>(y) * w + x] = std::clamp(static_cast<int>(100 + blobs) + static_cast<int>((seed >> 16) % 9), 0, 255);
        }
    std::vector<int> ours(in.size());
    AutomaticMarkers(in.data(), ours.data(), h, w, 2, 25);
    const std::vector<int> plain = PlainAutomaticMarkers(in, w, h, 2, 25);
    EXPECT_EQ(std::count(ours.begin(), ours.end(), 0), std::count(plain.begin(), plain.end(), 0));
    EXPECT_GT(std::count(ours.begin(), ours.end(), 0), 0);
    EXPECT_TRUE(ours == plain);
}

}  // namespace
