// The operators against scipy.ndimage and scikit-image (Debian's python3)
// where both sides agree by definition: flat square erosion, dilation and
// gradient (edge replication gives the clipped window's extremes), grey
// reconstruction with the 3 x 3 square, and on smooth pictures the
// watershed's basins (the 8-connected regional minima) and labels away
// from the lines, where tie rules cannot differ.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "modules/analysis/segmentation/MorphOperators.h"
#include "modules/analysis/segmentation/Reconstruction.h"
#include "modules/analysis/segmentation/WatershedFlood.h"
#include "tests/support/TestSupport.h"

using namespace ostrel::test;

namespace {

// Checks the C++ operators by running the same integer pictures through Python scripts and
// comparing the results. Pictures travel as files in a temporary directory, as raw little-endian
// 32-bit integers in row order without a header, so height and width go along as arguments.
// AsBytes and FromBytes convert on this side, and the load and save of kLoad convert on the Python
// side. Filters and reconstruction must agree exactly, while watershed labels need to agree only
// up to renumbering and away from the lines.
std::vector<uint8_t> AsBytes(const std::vector<int>& v) {
    std::vector<uint8_t> bytes(v.size() * 4);
    for (size_t i = 0; i < v.size(); ++i) {
        const uint32_t u = static_cast<uint32_t>(v[i]);
        // Shifting fixes the byte order whatever the host's own is: 258 becomes 2, 1, 0, 0 and -1
        // becomes four bytes of 255.
        for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<uint8_t>(u >> (8 * b));
    }
    return bytes;
}

std::vector<int> FromBytes(const std::vector<uint8_t>& bytes) {
    // An empty file gives an empty picture, and one to three leftover bytes are dropped.
    std::vector<int> v(bytes.size() / 4);
    for (size_t i = 0; i < v.size(); ++i) {
        uint32_t u = 0;
        // The byte is widened to unsigned before the shift; as a plain int, a byte of 128 or more
        // shifted by 24 would run into the sign bit.
        for (int b = 0; b < 4; ++b) u |= static_cast<uint32_t>(bytes[4 * i + b]) << (8 * b);
        v[i] = static_cast<int>(u);
    }
    return v;
}

// Put in front of the scripts, which therefore use sys and np without importing them. reshape
// raises an error if a file does not hold h * w values, and save cuts off fractions, so a script
// with float results has to round first.
const char* kLoad = R"(
import sys
import numpy as np
def load(path, h, w): return np.fromfile(path, dtype='<i4').reshape(h, w)
def save(path, a): np.ascontiguousarray(a, dtype='<i4').tofile(path)
)";

class SegmentOracle : public ::testing::Test {
protected:
    void SetUp() override {
        OSTREL_NEEDS_TOOL(RunPython("import scipy.ndimage, skimage.morphology, skimage.segmentation").status == 0,
                          "Debian's python3 with scipy and scikit-image");
    }
    // Runs `body` (after kLoad) on the pictures, with h and w as its first
    // arguments and the files in order; returns the picture it saves in
    // the file "out".
    std::vector<int> Python(const std::string& body, int w, int h, const std::vector<std::vector<int>>& inputs) {
        // Height comes before width here although the parameters are w, h. The scripts see them as
        // sys.argv[1] and [2], the output path as [3] and the inputs from [4] on.
        std::vector<std::string> args = {std::to_string(h), std::to_string(w), dir_.File("out")};
        for (size_t i = 0; i < inputs.size(); ++i) {
            args.push_back(dir_.File("in" + std::to_string(i)));
            WriteBytes(args.back(), AsBytes(inputs[i]));
        }
        const CommandResult result = RunPython(std::string(kLoad) + body, args);
        // ASSERT_EQ needs a void function, so a failed script only records the failure and control
        // goes on to the read. Callers must check the size of the result before they index it.
        EXPECT_EQ(result.status, 0) << result.output;
        return FromBytes(ReadBytes(dir_.File("out")));
    }
    TempDir dir_;
};

// A linear congruential generator on wrapping unsigned numbers, so the same seed gives the same
// picture on every run. Values lie in 0 to range - 1 and range must be positive. The upper 16 bits
// are used because the low bits of such a generator repeat after short periods.
std::vector<int> Noise(int w, int h, unsigned seed, int range) {
    std::vector<int> v(static_cast<size_t>(w) * h);
    for (int& x : v) {
        seed = seed * 1103515245u + 12345u;
        x = static_cast<int>((seed >> 16) % static_cast<unsigned>(range));
    }
    return v;
}

TEST_F(SegmentOracle, ErosionDilationAndGradientEqualScipy) {
    const int w = 53, h = 41;
    const std::vector<int> in = Noise(w, h, 7, 256);
    const std::string script = R"(
import scipy.ndimage as ndi
h, w, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
a = load(sys.argv[4], h, w)
results = []
for r in (1, 2, 3):
    size = (2 * r + 1, 2 * r + 1)
    results += [ndi.grey_erosion(a, size=size, mode='nearest'), ndi.grey_dilation(a, size=size, mode='nearest'),
                ndi.morphological_gradient(a, size=size, mode='nearest')]
save(out, np.concatenate(results))
)";
    const std::vector<int> theirs = Python(script, w, h, {in});
    // Three radii times three operators give nine pictures laid end to end. The iterator
    // arithmetic below relies on this size.
    ASSERT_EQ(theirs.size(), 9 * in.size());
    for (int r : {1, 2, 3}) {
        // Same order as the script's results list, since k selects the picture in both.
        const auto op = std::vector<void (*)(const int*, int*, int, int, int)>{Erode, Dilate, MorphGradient};
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(testing::Message() << "operator " << k << " r " << r);
            std::vector<int> ours(in.size());
            op[k](in.data(), ours.data(), h, w, r);
            // For r = 2 and k = 1 this is picture 3 * 1 + 1 = 4, which starts at value 4 * 2173 =
            // 8692.
            const auto from = theirs.begin() + static_cast<long>((3 * (r - 1) + k) * in.size());
            EXPECT_TRUE(std::equal(ours.begin(), ours.end(), from));
        }
    }
}

TEST_F(SegmentOracle, ReconstructionEqualsScikitImage) {
    const int w = 70, h = 55;
    // A smooth mask with several domes, and markers below it (a cut-down
    // copy for dilation, a raised one for erosion).
    std::vector<int> mask(static_cast<size_t>(w) * h), below(mask.size()), above(mask.size());
    const std::vector<int> noise = Noise(w, h, 3, 30);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            // The waves span 40 to 200 and the noise adds 0 to 9, so the mask stays within 40 to
            // 209.
            mask[i] = std::clamp(static_cast<int>(120 + 80 * std::sin(x / 6.0) * std::cos(y / 9.0)) + noise[i] / 3, 0, 255);
            // Reconstruction by dilation needs a marker nowhere above the mask. With mask 100 and
            // noise 20 it is 80, or 20 right of column 35, where the deeper cut applies.
            below[i] = std::max(0, mask[i] - noise[i] - (x > 35 ? 60 : 0));
            // The mirror case for erosion, nowhere below the mask: mask 100 and noise 20 give 120,
            // or 170 below row 30.
            above[i] = std::min(255, mask[i] + noise[i] + (y > 30 ? 50 : 0));
        }
    const std::string script = R"(
from skimage.morphology import reconstruction
h, w, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
seed, mask, method = load(sys.argv[4], h, w), load(sys.argv[5], h, w), sys.argv[6]
save(out, np.rint(reconstruction(seed.astype(float), mask.astype(float), method=method, footprint=np.ones((3, 3)))))
)";
    std::vector<int> ours(mask.size());
    ReconstructByDilation(below.data(), mask.data(), ours.data(), h, w);
    WriteBytes(dir_.File("seed"), AsBytes(below));
    WriteBytes(dir_.File("mask"), AsBytes(mask));
    // Started directly and not through Python(), which passes only files, because the script takes
    // the method name as a further argument.
    CommandResult result = RunPython(std::string(kLoad) + script, {std::to_string(h), std::to_string(w), dir_.File("out"),
                                                                   dir_.File("seed"), dir_.File("mask"), "dilation"});
    ASSERT_EQ(result.status, 0) << result.output;
    // Exact equality is fair because reconstruction only picks values that occur in its inputs,
    // and rint brings scikit-image's floats back to integers.
    EXPECT_TRUE(ours == FromBytes(ReadBytes(dir_.File("out"))));

    // The mask file of the first run is used again; the seed file and the output are overwritten.
    ReconstructByErosion(above.data(), mask.data(), ours.data(), h, w);
    WriteBytes(dir_.File("seed"), AsBytes(above));
    result = RunPython(std::string(kLoad) + script, {std::to_string(h), std::to_string(w), dir_.File("out"),
                                                     dir_.File("seed"), dir_.File("mask"), "erosion"});
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(ours == FromBytes(ReadBytes(dir_.File("out"))));
}

// Pixels farther than 2 from a line pixel (0) of either labelling.
std::vector<bool> AwayFromLines(const std::vector<int>& a, const std::vector<int>& b, int w, int h) {
    std::vector<bool> away(a.size(), true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            // A zero in either labelling clears the 5 x 5 square around it, cut at the border: a
            // line pixel in the corner clears 3 x 3.
            if (a[i] != 0 && b[i] != 0) continue;
            for (int yy = std::max(0, y - 2); yy <= std::min(h - 1, y + 2); ++yy)
                for (int xx = std::max(0, x - 2); xx <= std::min(w - 1, x + 2); ++xx)
                    away[static_cast<size_t>(yy) * w + xx] = false;
        }
    return away;
}

TEST_F(SegmentOracle, WatershedOfSmoothPicturesEqualsScikitImage) {
    const int w = 160, h = 120;
    const auto blob = [](int y, int x, double cy, double cx, double s) {
        return std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (2 * s * s));
    };
    struct Case {
        std::string name;
        std::function<double(int y, int x)> grey;
        int radius;
    };
    // Blobs only with the 3 x 3 element: on their tails the gradient of a
    // picture rounded to integers has wide, nearly flat slopes strewn with
    // tiny minima, between which the two tie rules move the lines by more
    // than 2 pixels once the element is larger.
    std::vector<Case> cases = {
        {"blobs r1",
         [&](int y, int x) {
             // At a peak the tails of the other blobs lift the sum slightly above 255, which the
             // clamp below cuts off.
             return 255 * (blob(y, x, 60, 40, 20) + blob(y, x, 60, 120, 20) + blob(y, x, 20, 80, 16) +
                           blob(y, x, 100, 80, 16));
         },
         1},
    };
    for (int r : {1, 2, 3}) {
        cases.push_back({"sinusoids r" + std::to_string(r),
                         [](int y, int x) { return 128 + 100 * std::sin(x / 9.0) * std::sin(y / 11.0); }, r});
        // The gradient is 190 in a band 2r columns wide around column 70 and zero on both sides,
        // which gives two flat basins.
        cases.push_back({"two flats r" + std::to_string(r), [](int, int x) { return x < 70 ? 10.0 : 200.0; }, r});
    }
    // One run of the interpreter for all cases: relief files in, labels out.
    const std::string script = R"(
from skimage.morphology import local_minima
from skimage.measure import label
from skimage.segmentation import watershed
h, w = int(sys.argv[1]), int(sys.argv[2])
for path in sys.argv[3:]:
    relief = load(path, h, w)
    markers = label(local_minima(relief, connectivity=2), connectivity=2)
    save(path + '.labels', watershed(relief, markers=markers, connectivity=2, watershed_line=True))
)";
    std::vector<std::vector<int>> reliefs;
    std::vector<std::string> args = {std::to_string(h), std::to_string(w)};
    for (const Case& c : cases) {
        std::vector<int> grey(static_cast<size_t>(w) * h), relief(grey.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                grey[static_cast<size_t>(y) * w + x] = std::clamp(static_cast<int>(c.grey(y, x)), 0, 255);
        // Both watersheds flood this same relief, so a difference can come only from the flooding.
        MorphGradient(grey.data(), relief.data(), h, w, c.radius);
        args.push_back(dir_.File("relief" + std::to_string(reliefs.size())));
        WriteBytes(args.back(), AsBytes(relief));
        reliefs.push_back(relief);
    }
    const CommandResult result = RunPython(std::string(kLoad) + script, args);
    ASSERT_EQ(result.status, 0) << result.output;

    for (size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].name);
        std::vector<int> ours(reliefs[k].size());
        const int basins = FloodLabels(reliefs[k].data(), ours.data(), h, w);
        const std::vector<int> theirs = FromBytes(ReadBytes(args[k + 2] + ".labels"));
        ASSERT_EQ(theirs.size(), ours.size());
        // label numbers the minima from 1 without gaps, so the largest label is scikit-image's
        // basin count.
        EXPECT_EQ(basins, *std::max_element(theirs.begin(), theirs.end()));
        EXPECT_GT(basins, 1);

        // One-to-one relabelling on every pixel away from the lines.
        const std::vector<bool> away = AwayFromLines(ours, theirs, w, h);
        // Two maps, because one would miss a merge: if our labels 1 and 2 both met their 5,
        // toTheirs would agree, but toOurs holds 5 to 1 and counts the pixels of 2.
        std::map<int, int> toTheirs, toOurs;
        int compared = 0, mismatched = 0;
        for (size_t i = 0; i < ours.size(); ++i) {
            if (!away[i]) continue;
            ++compared;
            const auto a = toTheirs.emplace(ours[i], theirs[i]).first;
            const auto b = toOurs.emplace(theirs[i], ours[i]).first;
            if (a->second != theirs[i] || b->second != ours[i]) ++mismatched;
        }
        EXPECT_EQ(mismatched, 0);
        // At least a third of the picture, 6400 pixels, has to be compared, or a picture full of
        // lines would pass with hardly a check.
        EXPECT_GT(compared, w * h / 3);
    }
}

}  // namespace
