/*
 * Derives the geometry that coding and decoding share from a few header numbers, so the stream
 * need not carry it. Header fields pass through a bit writer or reader in one fixed order;
 * BuildFractalLayout then checks size and depths and fills a domain table per quadtree level. The
 * tile and quadrant walks call back in coding order, and no state is kept between calls.
 */
#include "modules/still/fractal/FractalLayout.h"

#include <cmath>

#include "modules/still/fractal/FractalBits.h"

// Order and widths must match ReadFractalHeader: the fields carry no tags, so one moved or resized
// field shifts all that follow it.
void WriteFractalHeader(const FractalHeader& h, FractalBitWriter* out) {
    write_code_bits(4, h.scaleBits, out);
    write_code_bits(4, h.offsetBits, out);
    write_code_bits(4, h.minDepth, out);
    write_code_bits(4, h.maxDepth, out);
    write_code_bits(4, h.domainStep, out);
    write_code_bits(1, h.stepType, out);
    write_code_bits(2, h.domainType, out);
    write_code_bits(12, h.width, out);
    write_code_bits(12, h.height, out);
}

FractalHeader ReadFractalHeader(FractalBitReader* in) {
    FractalHeader h;
    h.scaleBits = static_cast<int>(read_code_bits(4, in));
    h.offsetBits = static_cast<int>(read_code_bits(4, in));
    h.minDepth = static_cast<int>(read_code_bits(4, in));
    h.maxDepth = static_cast<int>(read_code_bits(4, in));
    h.domainStep = static_cast<int>(read_code_bits(4, in));
    h.stepType = static_cast<int>(read_code_bits(1, in));
    h.domainType = static_cast<int>(read_code_bits(2, in));
    h.width = static_cast<int>(read_code_bits(12, in));
    h.height = static_cast<int>(read_code_bits(12, in));
    return h;
}

int FloorLog2(int n) {
    int k = 0;
    while (n > 1) {
        n >>= 1;
        ++k;
    }
    return k;
}

// The direction with fewer halvings decides. For 720 x 576 and blocks of 16, log2(45) and log2(36)
// both cut to 5, and 512 >> 5 is 16 again.
int FractalDepthFor(int width, int height, int blockSize) {
    // The small margin keeps exact powers of two from falling one short.
    const int across = static_cast<int>(std::log2(static_cast<double>(width) / blockSize) + 0.001);
    const int down = static_cast<int>(std::log2(static_cast<double>(height) / blockSize) + 0.001);
    return across < down ? across : down;
}

namespace {

// A domain step of a level by the header's domain and step type; 0 when the
// combination gives none.
int DomainStep(const FractalHeader& h, int side, int level, int domainSide) {
    int base = domainSide;
    if (h.domainType == 2) return h.domainStep;
    if (h.domainType == 1) {
        // Type 1 runs against the levels: with side 512 and maxDepth 7, level 0 starts from 8 and
        // level 2 from 32, although the domains shrink.
        const int shift = h.maxDepth - level - 1;
        base = shift >= 0 ? side >> shift : 0;
    }
    if (h.stepType == 1) return base * h.domainStep;
    return h.domainStep > 0 ? base / h.domainStep : 0;
}

int IndexBits(int64_t count) {
    int bits = 0;
    while ((int64_t{1} << bits) < count) ++bits;
    return bits;
}

}  // namespace

bool BuildFractalLayout(const FractalHeader& h, FractalLayout* layout, std::string* fault) {
    *layout = FractalLayout{};
    if (h.width < 1 || h.height < 1) {
        *fault = "empty picture";
        return false;
    }
    layout->exponent = FloorLog2(h.width < h.height ? h.width : h.height);
    layout->side = 1 << layout->exponent;
    // These bounds keep the later shifts valid: minDepth - 1 is not negative, and side >> maxDepth
    // is at least 1, so the remainders never divide by zero.
    if (h.minDepth < 1 || h.minDepth > h.maxDepth || h.maxDepth > layout->exponent) {
        *fault = "quadtree depths out of range";
        return false;
    }
    // Every square of the tiling must reach a leaf at Dmax or above.
    const int smallest = layout->side >> h.maxDepth;
    if (h.width % smallest != 0 || h.height % smallest != 0) {
        *fault = "quadtree depths out of range";
        return false;
    }
    for (int l = 0; l <= h.maxDepth - h.minDepth; ++l) {
        FractalLevel level;
        level.domainSide = layout->side >> (h.minDepth + l - 1);
        level.hstep = DomainStep(h, layout->side, l, level.domainSide);
        level.vstep = level.hstep;
        if (level.hstep < 1) {
            *fault = "domain step below 1";
            return false;
        }
        // Counts the domains that end inside the picture. For 720 x 576 with side and step 32 that
        // is 22 by 18, so 396 domains and 9 index bits.
        level.nh = (h.width - level.domainSide) / level.hstep + 1;
        level.nv = (h.height - level.domainSide) / level.vstep + 1;
        level.indexBits = IndexBits(int64_t{level.nh} * level.nv);
        layout->levels.push_back(level);
    }
    return true;
}

namespace {

// Cuts the largest power-of-two square from the corner, then tiles the strip to its right at full
// height and the rest below it, just s wide so the two do not overlap. 720 x 576 gives a 512
// square, then strips of 208 x 576 and 512 x 64.
void TileRectangle(int x, int y, int w, int h, int exponent,
                   const std::function<void(int, int, int, int)>& square) {
    const int kw = FloorLog2(w), kh = FloorLog2(h);
    const int k = kw < kh ? kw : kh;
    const int s = 1 << k;
    square(x, y, s, exponent - k);
    if (s < w) TileRectangle(x + s, y, w - s, h, exponent, square);
    if (s < h) TileRectangle(x, y + s, s, h - s, exponent, square);
}

}  // namespace

void ForEachFractalTile(int width, int height, int exponent,
                        const std::function<void(int, int, int, int)>& square) {
    // An empty side would otherwise still yield a square of side 1, as FloorLog2(0) is 0.
    if (width < 1 || height < 1) return;
    TileRectangle(0, 0, width, height, exponent, square);
}

void ForEachFractalQuadrant(int x, int y, int side, const std::function<void(int, int, int)>& quadrant) {
    const int half = side / 2;
    quadrant(x, y, half);
    quadrant(x + half, y, half);
    quadrant(x, y + half, half);
    quadrant(x + half, y + half, half);
}

void FractalOrientedCell(int t, int u, int v, int w, int h, int* p, int* q) {
    // Cases 0 to 3 are quarter turns, 4 to 7 mirrored ones. In an 8 x 8 block, t = 1 sends (2, 1)
    // to (1, 5).
    switch (t & 7) {
        case 0: *p = u; *q = v; break;
        case 1: *p = v; *q = w - 1 - u; break;
        case 2: *p = w - 1 - u; *q = h - 1 - v; break;
        case 3: *p = h - 1 - v; *q = u; break;
        case 4: *p = v; *q = u; break;
        case 5: *p = u; *q = h - 1 - v; break;
        case 6: *p = h - 1 - v; *q = w - 1 - u; break;
        default: *p = w - 1 - u; *q = v; break;
    }
}

int FractalZeroScaleIndex(int scaleBits) { return static_cast<int>(0.5 + (1 << scaleBits) / 2.0); }

double FractalScale(int index, int scaleBits) { return 2.0 * index / (1 << scaleBits) - 1.0; }

// The range of offsets follows the scale: 0.5 gives -127.5 to 255, and -0.5 gives 0 to 382.5.
// offsetBits must be at least 1, or the divisor is 0.
double FractalOffset(int index, int offsetBits, double scale) {
    double b = static_cast<double>(index) / ((1 << offsetBits) - 1) * (1.0 + std::fabs(scale)) * 255.0;
    if (scale > 0) b -= 255.0 * scale;
    return b;
}
