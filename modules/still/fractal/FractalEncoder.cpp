/*
 * Codes a float picture as a quadtree of blocks, each described as a scaled, shifted and turned
 * copy of a domain twice its side. The samples are clipped to bytes and halved into a decimated
 * plane, from which the domains of each level are classified into lists. Each block then searches
 * two of these lists, and is written as a leaf or split into quadrants. FractalEncoder wraps this
 * in file handling: open, encode in memory, write, commit. Tile order, split flags and leaf fields
 * must stay in step with the decoder.
 */
#include "modules/still/fractal/FractalEncoder.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <new>

#include "imaging/LumImage.h"
#include "modules/still/fractal/FractalBits.h"
#include "modules/still/fractal/FractalClassify.h"
#include "modules/still/fractal/FractalLayout.h"
#include "platform/ReplacingFile.h"
#include "platform/MessageBox.h"

namespace {

constexpr int kClasses = 3;
constexpr int kSubclasses = 24;

// A power of two has a single bit set, so n & (n - 1) clears it: 8 & 7 is 0, while 12 & 11 is 8.
bool IsBlockSize(int n) { return n >= 2 && n <= 128 && (n & (n - 1)) == 0; }

struct DomainEntry {
    int col = 0, row = 0;
    double sum = 0, sumSquares = 0;
    int orientation = 0;
};

// The domains of one level and their class lists (entry indices, in the
// order the search visits them).
struct DomainPool {
    FractalLevel level;
    std::vector<DomainEntry> entries;
    // No list is empty once BuildDomainPools has run.
    std::vector<int> lists[kClasses][kSubclasses];
};

struct BestFit {
    // High enough that the first candidate tried replaces it.
    double rms = 1e10;
    int scale = 0, offset = 0, orientation = 0, entry = 0;
};

// Good for one Run: the leaf counters and the bit writer are not reset, and Run moves the written
// bytes out.
class Encoder {
public:
    Encoder(const LumImage& image, int threshold, int scaleBits, int offsetBits)
        : width_(image.ncol), height_(image.nrow), threshold_(threshold), scaleBits_(scaleBits),
          offsetBits_(offsetBits) {}

    // False when the block sizes give no level tables (which the parameter
    // check rules out).
    bool Run(const LumImage& image, int maxBlock, int minBlock, std::vector<uint8_t>* bytes, float statistics[2]) {
        FractalHeader header;
        header.scaleBits = scaleBits_;
        header.offsetBits = offsetBits_;
        // Bigger blocks lie nearer the root, so the maximum block size gives the minimum depth.
        header.minDepth = FractalDepthFor(width_, height_, maxBlock);
        header.maxDepth = FractalDepthFor(width_, height_, minBlock);
        header.width = width_;
        header.height = height_;
        header_ = header;
        // Has to run before BuildDomainPools, which classifies from the decimated plane. The
        // layout built in between supplies the levels for the pools.
        BuildPictures(image);
        std::string fault;
        if (!BuildFractalLayout(header, &layout_, &fault)) {
            // The parameter check keeps this from happening.
            std::fprintf(stderr, "compute_sums - Reduce maximum number of quadtree partitions.\n");
            return false;
        }
        BuildDomainPools();

        WriteFractalHeader(header, &out_);
        zeroScale_ = FractalZeroScaleIndex(scaleBits_);

        ForEachFractalTile(width_, height_, layout_.exponent,
                           [this](int x, int y, int side, int depth) { CodeTile(x, y, side, depth); });
        // The flush must come before the count, which covers finished bytes only.
        write_code_bits(-1, 0, &out_);
        const int count = write_code_bits(-2, 0, &out_);
        // Bits per pixel: a 256 x 256 picture coded in 8192 bytes gives 8 / (65536 / 8192) = 1.
        statistics[0] = 8.0f / (static_cast<float>(width_) * height_ / count);
        // The percentage of leaves that met the threshold. A leaf written at the finest level
        // without meeting it counts only in the divisor.
        statistics[1] = 100.0f * static_cast<float>(fitting_) / static_cast<float>(leaves_);
        *bytes = std::move(out_.bytes);
        return true;
    }

private:
    void BuildPictures(const LumImage& image) {
        const float* samples = image.FloatPlane();
        picture_.assign(static_cast<size_t>(width_) * height_, 0);
        for (size_t i = 0; i < picture_.size(); ++i) {
            const float v = samples[i];
            // Clamped before the cast, and the fraction is dropped: 99.9 becomes 99.
            picture_[i] = static_cast<unsigned char>(v <= 0.0f ? 0 : v >= 255.0f ? 255 : static_cast<int>(v));
        }
        // Both sides are even here, because the parameter check demands multiples of a block size
        // of at least 2, so halving loses no row or column.
        halfWidth_ = width_ / 2;
        decimated_.assign(static_cast<size_t>(halfWidth_) * (height_ / 2), 0.0);
        for (int r = 0; r < height_ / 2; ++r)
            for (int c = 0; c < halfWidth_; ++c) {
                const unsigned char* top = &picture_[static_cast<size_t>(2 * r) * width_ + 2 * c];
                // The same 2x2 mean the decoder takes, kept unrounded.
                decimated_[static_cast<size_t>(r) * halfWidth_ + c] =
                    0.25 * (top[0] + top[1] + top[width_] + top[width_ + 1]);
            }
    }

    void BuildDomainPools() {
        pools_.resize(layout_.levels.size());
        for (size_t l = 0; l < layout_.levels.size(); ++l) {
            DomainPool& pool = pools_[l];
            pool.level = layout_.levels[l];
            const FractalLevel& lv = pool.level;
            pool.entries.resize(static_cast<size_t>(lv.nh) * lv.nv);
            // Column by column; each domain goes to the head of its list, so
            // a list holds its domains in the reverse of this order.
            for (int col = 0; col < lv.nh; ++col)
                for (int row = 0; row < lv.nv; ++row) {
                    // This number goes into the stream, and the decoder splits it again with nh.
                    // The column-wise visiting order affects only the order within the lists.
                    const int index = row * lv.nh + col;
                    const FractalBlockClass k = ClassifyDomainBlock(decimated_.data(), halfWidth_, col * lv.hstep,
                                                                    row * lv.vstep, lv.domainSide, lv.domainSide);
                    pool.entries[index] = DomainEntry{col, row, k.sum, k.sumSquares, k.orientation};
                    pool.lists[k.cls][k.subclass].push_back(index);
                }
            // An empty list gets domain 0, so every search has at least one candidate. The others
            // are reversed once at the end, which avoids inserting at the front each time.
            for (auto& byClass : pool.lists)
                for (std::vector<int>& list : byClass) {
                    if (list.empty()) list.push_back(0);  // the level's top-left domain
                    else std::reverse(list.begin(), list.end());
                }
        }
    }

    void CodeTile(int x, int y, int side, int depth) {
        // Squares larger than the maximum block have no domain pool and are split without writing
        // a flag.
        if (depth < header_.minDepth) {
            ForEachFractalQuadrant(x, y, side, [&](int qx, int qy, int half) { CodeTile(qx, qy, half, depth + 1); });
            return;
        }
        code_square(x, y, side, depth);
    }

    // Finds the best domain for the square, then writes it or recurses. When the square is split,
    // its own fit is dropped and the quadrants search afresh in the next level's pool.
    void code_square(int x, int y, int side, int depth) {
        const DomainPool& pool = pools_[depth - header_.minDepth];
        const FractalBlockClass range = ClassifyRangeBlock(picture_.data(), width_, x, y, side, side);
        BestFit best;
        const int row = range.cls == 2 ? 1 : 0;
        Search(pool, pool.lists[range.cls][range.subclass], range.orientation, range, x, y, side, &best);
        // The second list holds domains whose quadrant order matches the range with light and dark
        // exchanged, which are the candidates for a negative scale. Class 2 has its own row in the
        // mirror tables.
        Search(pool, pool.lists[range.cls][mirror_subclass[row][range.subclass]],
               mirror_orientation[row][range.orientation], range, x, y, side, &best);

        // A flag is written only where a split is possible. The decoder applies the same depth
        // test before reading one.
        const bool canSplit = depth < header_.maxDepth;
        if (best.rms <= threshold_) {
            ++fitting_;
            if (canSplit) write_code_bits(1, 0, &out_);
            WriteLeaf(pool, best);
        } else if (canSplit) {
            write_code_bits(1, 1, &out_);
            ForEachFractalQuadrant(x, y, side, [&](int qx, int qy, int half) { code_square(qx, qy, half, depth + 1); });
        } else {
            // At the finest level the best fit is written even though it misses the threshold,
            // since the block must be covered.
            WriteLeaf(pool, best);
        }
    }

    void Search(const DomainPool& pool, const std::vector<int>& list, int base, const FractalBlockClass& range, int x,
                int y, int side, BestFit* best) const {
        for (int index : list) {
            const DomainEntry& d = pool.entries[index];
            const int g = d.orientation;
            // Combines both canonical orientations into the one that lays the domain on the range.
            // If both are mirrored or both are not, it is a plain turn: g = 3 and base = 1 give 2.
            // Otherwise it is a mirrored one: g = 6 and base = 1 give 4 + (2 + 1) % 4 = 7.
            const int t = (g < 4) == (base < 4) ? (g % 4 - base % 4 + 4) % 4 : 4 + (g % 4 + base % 4) % 4;
            int scale = 0, offset = 0;
            const double rms = fit_orientation(pool, d, t, range, x, y, side, &scale, &offset);
            // The strict comparison keeps the earlier of two equal fits, so list order decides
            // ties and changing it can change the coded file.
            if (rms < best->rms) *best = BestFit{rms, scale, offset, t, index};
        }
    }

    // The least-squares grey map of the domain in orientation t onto the
    // range, quantised; returns its rms error.
    double fit_orientation(const DomainPool& pool, const DomainEntry& d, int t, const FractalBlockClass& range, int x,
                           int y, int side, int* scaleIndex, int* offsetIndex) const {
        // Domain positions are in picture pixels, while the decimated plane has half as many
        // samples each way.
        const int left = d.col * pool.level.hstep / 2, top = d.row * pool.level.vstep / 2;
        double sumDr = 0;
        for (int v = 0; v < side; ++v) {
            const unsigned char* rangeRow = &picture_[static_cast<size_t>(y + v) * width_ + x];
            for (int u = 0; u < side; ++u) {
                int p = 0, q = 0;
                FractalOrientedCell(t, u, v, side, side, &p, &q);
                // The only sum that depends on the orientation. The others were taken during
                // classification, so each candidate costs one pass over the block.
                sumDr += decimated_[static_cast<size_t>(top + q) * halfWidth_ + left + p] * rangeRow[u];
            }
        }
        const double n = static_cast<double>(side) * side;
        const double denominator = n * d.sumSquares - d.sum * d.sum;
        // A flat domain makes the denominator 0. The slope is then 0 and the block is matched by
        // its offset alone.
        const double a = denominator == 0 ? 0.0 : (n * sumDr - d.sum * range.sum) / denominator;
        // Slopes -1..1 are spread over the levels: with 5 bits, 0.5 gives 0.75 * 32 + 0.5 = 24.5,
        // index 24. A slope of 1 gives 32.5 and is clamped to 31.
        const int scaleLevels = 1 << scaleBits_;
        *scaleIndex = QuantiseIndex((a + 1) / 2 * scaleLevels + 0.5, scaleLevels - 1);
        // From here on the quantised scale replaces the exact slope, so that the offset and the
        // error fit what the decoder will use.
        const double scale = FractalScale(*scaleIndex, scaleBits_);

        double beta = (range.sum - scale * d.sum) / n;
        // A positive scale can need an offset down to -255 * scale, so the shift makes the value
        // non-negative before it is divided by its full range. With scale 0.5 and means 100
        // (range) and 120 (domain), 40 becomes 167.5, and 167.5 / 382.5 * 127 + 0.5 gives index 56
        // in 7 bits.
        if (scale > 0) beta += 255 * scale;
        const int offsetTop = (1 << offsetBits_) - 1;
        *offsetIndex = QuantiseIndex(beta / ((1 + std::fabs(scale)) * 255) * offsetTop + 0.5, offsetTop);
        const double offset = FractalOffset(*offsetIndex, offsetBits_, scale);

        // The mean of (scale * d + offset - r)^2, multiplied out so that the sums suffice. It
        // leaves out the decoder's rounding and clamping.
        const double squared = (range.sumSquares + scale * (scale * d.sumSquares - 2 * sumDr + 2 * offset * d.sum) +
                                offset * (offset * n - 2 * range.sum)) /
                               n;
        // Rounding can take an exact fit a hair below zero.
        return std::sqrt(squared > 0 ? squared : 0.0);
    }

    // trunc(value) clamped to 0..top, without converting an out-of-range double.
    static int QuantiseIndex(double value, int top) {
        // Written as a negation so that NaN also ends up as 0.
        if (!(value > 0)) return 0;
        if (value >= top) return top;
        return static_cast<int>(value);
    }

    // The field order is the one read_square expects.
    void WriteLeaf(const DomainPool& pool, const BestFit& best) {
        ++leaves_;
        write_code_bits(scaleBits_, best.scale, &out_);
        write_code_bits(offsetBits_, best.offset, &out_);
        // The decoder stops at the same index, so writing more here would put all later blocks out
        // of step.
        if (best.scale == zeroScale_) return;
        write_code_bits(3, best.orientation, &out_);
        write_code_bits(pool.level.indexBits, best.entry, &out_);
    }

    int width_, height_, threshold_, scaleBits_, offsetBits_;
    int halfWidth_ = 0, zeroScale_ = 0;
    FractalHeader header_;
    FractalLayout layout_;
    std::vector<unsigned char> picture_;
    std::vector<double> decimated_;
    std::vector<DomainPool> pools_;
    FractalBitWriter out_;
    long leaves_ = 0, fitting_ = 0;
};

}  // namespace

// Returns the text for the first rule broken, or an empty string when the values can be used. The
// maximum block may be at most half the shorter side, because its domain is twice as large: a 64 x
// 48 picture accepts 16 but not 32.
std::string FractalParameterFault(int width, int height, int maxBlock, int minBlock, int scaleBits, int offsetBits) {
    char text[256];
    const int shorter = width < height ? width : height;
    if (width > kFractalMaxSide || height > kFractalMaxSide) {
        std::snprintf(text, sizeof text,
                      "Fractal Image Coding - The picture is %i x %i pixels: sides above %i pixels cannot be coded.",
                      width, height, kFractalMaxSide);
    } else if (shorter < 4) {
        std::snprintf(text, sizeof text,
                      "Fractal Image Coding - The picture is %i x %i pixels: both sides must be at least 4 pixels.",
                      width, height);
    } else if (scaleBits < 1 || scaleBits > 8 || offsetBits < 1 || offsetBits > 8) {
        std::snprintf(text, sizeof text, "Fractal Image Coding - Bits for scaling and offset must be 1 to 8.");
    } else if (!IsBlockSize(maxBlock) || !IsBlockSize(minBlock) || minBlock > maxBlock || maxBlock > shorter / 2 ||
               width % minBlock != 0 || height % minBlock != 0) {
        std::snprintf(text, sizeof text,
                      "Fractal Image Coding - Block sizes %i (maximum) and %i (minimum) do not fit a %i x %i picture.",
                      maxBlock, minBlock, width, height);
    } else {
        return {};
    }
    return text;
}

FractalEncodeStatus FractalEncodeBytes(const LumImage& image, int maxBlock, int minBlock, int threshold,
                                       int scaleBits, int offsetBits, std::vector<uint8_t>* bytes,
                                       float statistics[2]) {
    // Cleared first and filled only at the end of a successful run, so any status but Done leaves
    // it empty.
    bytes->clear();
    if (!image.plane[0] || image.representation != FLOAT) {
        ostrel::platform::ShowMessage("FractalEncoder - The picture holds no float samples.");
        return FractalEncodeStatus::Refused;
    }
    const std::string fault = FractalParameterFault(image.ncol, image.nrow, maxBlock, minBlock, scaleBits, offsetBits);
    if (!fault.empty()) {
        ostrel::platform::ShowMessage(fault);
        return FractalEncodeStatus::Refused;
    }
    try {
        Encoder encoder(image, threshold, scaleBits, offsetBits);
        if (!encoder.Run(image, maxBlock, minBlock, bytes, statistics)) return FractalEncodeStatus::Refused;
    } catch (const std::bad_alloc&) {
        std::printf("matrix-allocate - No memory in matrix allocate.\n");
        bytes->clear();
        return FractalEncodeStatus::NoMemory;
    }
    return FractalEncodeStatus::Done;
}

// `image` and `statistics` must not be null, while `written` and `fileError` may be. The figures
// and bytes reach the caller only after the commit, so a failed run leaves both untouched.
FractalEncodeStatus FractalEncoder(const LumImage* image, int maxBlock, int minBlock, int threshold, int scaleBits,
                                   int offsetBits, float statistics[2], const std::string& path,
                                   std::vector<uint8_t>* written, int* fileError) {
    // The output is opened before any coding: a file that may not be
    // replaced (a folder of that name, a folder that takes no file, another
    // user's file in a sticky folder) refuses the run at once.
    ostrel::platform::ReplacingFile file;
    if (const int opened = file.Open(path)) {
        if (fileError) *fileError = opened;
        return FractalEncodeStatus::CannotOpen;
    }
    std::vector<uint8_t> bytes;
    float figures[2] = {0, 0};
    const FractalEncodeStatus status =
        FractalEncodeBytes(*image, maxBlock, minBlock, threshold, scaleBits, offsetBits, &bytes, figures);
    if (status != FractalEncodeStatus::Done) return status;  // the temporary goes with `file`
    int error = file.Write(bytes.data(), bytes.size());
    // Commit runs only after a complete write, so a partly written file is not put in place.
    if (!error) error = file.Commit();
    if (error) {
        if (fileError) *fileError = error;
        return FractalEncodeStatus::CannotWrite;
    }
    statistics[0] = figures[0];
    statistics[1] = figures[1];
    if (written) *written = std::move(bytes);
    return FractalEncodeStatus::Done;
}
