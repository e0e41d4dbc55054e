/*
 * Reads a coded file into memory, checks its header against the picture, collects one transform
 * per leaf of the quadtree and applies them repeatedly to a grey picture. Inside the decoder a bad
 * file is reported by throwing Refusal, which FractalDecodeBytes turns into a message and a zeroed
 * picture. The picture itself receives samples only at the end of Run, after the whole file has
 * been accepted. The order in which fields are read has to match the encoder's writing order bit
 * for bit.
 */
#include "modules/still/fractal/FractalDecoder.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <utility>
#include <vector>

#include "imaging/LumImage.h"
#include "modules/still/fractal/FractalBits.h"
#include "modules/still/fractal/FractalLayout.h"
#include "platform/FileReading.h"
#include "platform/MessageBox.h"
#include "platform/TextFormat.h"

namespace {

// Larger files cannot come from a 4095 x 4095 picture.
constexpr long kLargestFile = 128L << 20;

// One leaf of the partition. The domain is twice the block's side, and its position is in picture
// pixels. Domain and orientation stay 0 when the stream carries none for the leaf.
struct FractalTransform {
    int left = 0, top = 0, right = 0, bottom = 0;  // range block, right and bottom exclusive
    int depth = 0;
    int domainX = 0, domainY = 0;
    int orientation = 0;
    double scale = 0, offset = 0;
};

// Raised while reading: the reason the file is refused.
struct Refusal {
    std::string reason;
};

// ReadFile has to succeed before Run, which relies on the transforms it checked. The picture's
// size is taken at construction and sizes both buffers.
class Decoder {
public:
    explicit Decoder(LumImage* image) : image_(image), width_(image->ncol), height_(image->nrow) {}

    void ReadFile(const uint8_t* data, size_t size) {
        StartFractalBitReader(&in_, data, size);
        header_ = ReadFractalHeader(&in_);
        const FractalHeader& h = header_;
        // Tested before the fields are judged, because missing bits read as 0 and would otherwise
        // be reported as a wrong size or bit count.
        if (in_.overrun) throw Refusal{"file ends before the last block"};
        if (h.scaleBits < 1 || h.scaleBits > 8 || h.offsetBits < 1 || h.offsetBits > 8)
            throw Refusal{"scale or offset bits outside 1..8"};
        if (h.width != width_ || h.height != height_) {
            char text[96];
            std::snprintf(text, sizeof text, "size %i x %i differs from the picture's %i x %i", h.width, h.height,
                          width_, height_);
            throw Refusal{text};
        }
        std::string fault;
        if (!BuildFractalLayout(h, &layout_, &fault)) throw Refusal{fault};
        zeroScale_ = FractalZeroScaleIndex(h.scaleBits);
        ForEachFractalTile(width_, height_, layout_.exponent,
                           [this](int x, int y, int side, int depth) { read_tiles(x, y, side, depth); });
        // Past the end a split flag reads as 0, which means a leaf, so a short file still ends the
        // walk and is refused here.
        if (in_.overrun) throw Refusal{"file ends before the last block"};
    }

    // With 0 iterations the result is flat 128. Smoothing changes `current_`, so the next pass
    // already reads its domains from the smoothed picture.
    void Run(int iterations, int smooth) {
        const size_t count = static_cast<size_t>(width_) * height_;
        current_.assign(count, 128);
        next_.assign(count, 128);
        for (int i = 0; i < iterations; ++i) {
            fractal_decoder_apply_transformations();
            if (smooth) smooth_block_edges();
        }
        float* out = image_->FloatPlane();
        for (size_t k = 0; k < count; ++k) out[k] = current_[k];
    }

private:
    void read_tiles(int x, int y, int side, int depth) {
        // Squares above minDepth are split without a flag in the stream, as CodeTile does in the
        // encoder, so no bit may be read here.
        if (depth < header_.minDepth) {
            ForEachFractalQuadrant(x, y, side, [&](int qx, int qy, int half) { read_tiles(qx, qy, half, depth + 1); });
            return;
        }
        read_square(x, y, side, depth);
    }

    void read_square(int x, int y, int side, int depth) {
        // The depth test must come first: at maxDepth no split flag was written, and reading one
        // would shift every later field by a bit.
        if (depth < header_.maxDepth && read_code_bits(1, &in_) == 1) {
            ForEachFractalQuadrant(x, y, side, [&](int qx, int qy, int half) { read_square(qx, qy, half, depth + 1); });
            return;
        }
        // Levels are stored from minDepth on, and read_tiles lets no smaller depth get this far.
        const FractalLevel& level = layout_.levels[depth - header_.minDepth];
        FractalTransform t;
        t.left = x;
        t.top = y;
        t.right = x + side;
        t.bottom = y + side;
        t.depth = depth;
        const int scaleIndex = static_cast<int>(read_code_bits(header_.scaleBits, &in_));
        const int offsetIndex = static_cast<int>(read_code_bits(header_.offsetBits, &in_));
        t.scale = FractalScale(scaleIndex, header_.scaleBits);
        // The offset's range depends on the scale, so the scale has to be decoded first.
        t.offset = FractalOffset(offsetIndex, header_.offsetBits, t.scale);
        // The encoder ends a leaf after the offset when the scale has this index, so there is no
        // orientation or domain to read.
        if (scaleIndex != zeroScale_) {
            t.orientation = static_cast<int>(read_code_bits(3, &in_));
            const int64_t index = read_code_bits(level.indexBits, &in_);
            if (index >= int64_t{level.nh} * level.nv) throw Refusal{"domain index beyond the picture"};
            // The index runs along rows: with nh = 5, index 13 is column 3, row 2.
            t.domainX = static_cast<int>(index % level.nh) * level.hstep;
            t.domainY = static_cast<int>(index / level.nh) * level.vstep;
            // Keeps the whole domain inside the picture, because the passes read its 2x2 cells
            // without further checks.
            if (t.domainX + 2 * side > width_ || t.domainY + 2 * side > height_)
                throw Refusal{"domain index beyond the picture"};
        }
        transforms_.push_back(t);
    }

    // One pass reads only `current_` and writes only `next_`, so the order of the transforms does
    // not matter. The swap then makes the new picture the source for smoothing and for the next
    // pass.
    void fractal_decoder_apply_transformations() {
        for (const FractalTransform& t : transforms_) {
            const int w = t.right - t.left, h = t.bottom - t.top;
            for (int v = 0; v < h; ++v)
                for (int u = 0; u < w; ++u) {
                    int p = 0, q = 0;
                    FractalOrientedCell(t.orientation, u, v, w, h, &p, &q);
                    // Each target pixel takes the mean of a 2x2 cell, which shrinks the domain to
                    // the block's side.
                    const unsigned char* cell =
                        &current_[static_cast<size_t>(t.domainY + 2 * q) * width_ + t.domainX + 2 * p];
                    const double mean = 0.25 * (cell[0] + cell[1] + cell[width_] + cell[width_ + 1]);
                    // Adding 0.5 makes the final truncation round to nearest: mean 100, scale 0.5
                    // and offset 20 give 70.5, stored as 70. The clamp comes before the cast,
                    // since converting an out-of-range double to a byte is undefined.
                    double value = mean * t.scale + t.offset + 0.5;
                    value = value < 0 ? 0 : value > 255 ? 255 : value;
                    next_[static_cast<size_t>(t.top + v) * width_ + t.left + u] = static_cast<unsigned char>(value);
                }
        }
        std::swap(current_, next_);
    }

    // Blends the pixels on both sides of each block's top and left edge in place. Later blocks see
    // values that earlier ones have already changed, so here the order of the transforms does
    // affect the result.
    void smooth_block_edges() {
        for (const FractalTransform& t : transforms_) {
            // The neighbours at top - 1 and left - 1 must exist.
            if (t.left == 0 || t.top == 0) continue;
            // The finest blocks are blended less. Pixels 100 and 160 become 110 and 150 with
            // weight 5, but 120 and 140 with weight 2.
            const int c = t.depth == header_.maxDepth ? 5 : 2;
            for (int x = t.left; x < t.right; ++x)
                Blend(&current_[static_cast<size_t>(t.top) * width_ + x],
                      &current_[static_cast<size_t>(t.top - 1) * width_ + x], c);
            for (int y = t.top; y < t.bottom; ++y)
                Blend(&current_[static_cast<size_t>(y) * width_ + t.left],
                      &current_[static_cast<size_t>(y) * width_ + t.left - 1], c);
        }
    }

    static void Blend(unsigned char* inside, unsigned char* outside, int c) {
        // Both old values are kept, so the second result does not depend on the first.
        const int a = *inside, e = *outside;
        *inside = static_cast<unsigned char>((a * c + e) / (c + 1));
        *outside = static_cast<unsigned char>((e * c + a) / (c + 1));
    }

    LumImage* image_;
    int width_, height_;
    FractalBitReader in_;
    FractalHeader header_;
    FractalLayout layout_;
    int zeroScale_ = 0;
    std::vector<FractalTransform> transforms_;
    std::vector<unsigned char> current_, next_;
};

// Accepts a null picture, one without samples or one that is not FLOAT, because it also runs for
// pictures refused for exactly those reasons. Negative sides count as 0.
void FillZero(LumImage* image) {
    if (!image || !image->plane[0] || image->representation != FLOAT) return;
    float* out = image->FloatPlane();
    const size_t count = static_cast<size_t>(image->nrow > 0 ? image->nrow : 0) * (image->ncol > 0 ? image->ncol : 0);
    for (size_t k = 0; k < count; ++k) out[k] = 0.0f;
}

int Refuse(LumImage* image, const std::string& reason) {
    FillZero(image);
    ostrel::platform::ShowMessage(FractalRefusalText(reason));
    return kFractalRefused;
}

}  // namespace

std::string FractalRefusalText(const std::string& reason) {
    return "FractalDecoder - Cannot decode image. The coded file is damaged: " + reason + ".";
}

// Catches both Refusal and a failed allocation, so neither leaves this function. In each case the
// picture is zeroed before the message is shown.
int FractalDecodeBytes(LumImage* image, int iterations, int smooth, const uint8_t* data, size_t size) {
    if (!image || !image->plane[0] || image->representation != FLOAT || image->nrow < 1 || image->ncol < 1) {
        FillZero(image);
        ostrel::platform::ShowMessage("FractalDecoder - The picture holds no float samples.");
        return kFractalRefused;
    }
    try {
        Decoder decoder(image);
        decoder.ReadFile(data, size);
        decoder.Run(iterations, smooth);
    } catch (const Refusal& refusal) {
        return Refuse(image, refusal.reason);
    } catch (const std::bad_alloc&) {
        FillZero(image);
        std::fprintf(stderr, "\nNo memory in matrix allocate.\n");
        ostrel::platform::ShowMessage("FractalDecoder - Not enough memory to decode the image.");
        return kFractalRefused;
    }
    return kFractalDecoded;
}

int FractalDecoder(LumImage* image, int iterations, int smooth, const std::string& path) {
    // Only a file that is not there is missing. Any other failure, to open
    // it (no permission, a link loop, an I/O error) or to read it, is the
    // file's fault, never its end: it is named with the reason.
    const int fd = ostrel::platform::OpenForReading(path);
    // errno is copied at once, since later calls may change it.
    int readError = fd < 0 ? errno : 0;
    if (readError == ENOENT) {
        FillZero(image);
        return kFractalNoFile;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    bool tooLarge = false;
    while (fd >= 0) {
        const ssize_t got = ostrel::platform::ReadRetrying(fd, chunk, sizeof chunk);
        if (got < 0) readError = errno;
        if (got <= 0) break;
        // Checked before the chunk is added, so the buffer never grows past the limit.
        if (static_cast<long>(bytes.size()) + got > kLargestFile) {
            tooLarge = true;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    if (fd >= 0) ::close(fd);
    if (readError) {
        FillZero(image);
        ostrel::platform::ShowMessagef("FractalDecoder - Cannot read %s: %s", path.c_str(),
                                       ostrel::platform::SystemReason(readError).c_str());
        return kFractalRefused;
    }
    if (tooLarge) return Refuse(image, "file too large");
    // An empty file also comes through here and is refused as ending too early, since its first
    // header bit is already missing.
    return FractalDecodeBytes(image, iterations, smooth, bytes.data(), bytes.size());
}
