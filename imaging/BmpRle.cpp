#include "imaging/BmpRle.h"

namespace ostrel::imaging {

namespace {

// Where the next pixel goes, and the rows it may go to.
class RleTarget {
public:
    RleTarget(int bitsPerPixel, uint32_t width, uint32_t height, uint8_t* rows, size_t stride)
        : bits_(bitsPerPixel),
          width_(width),
          padded_(static_cast<uint32_t>((static_cast<uint64_t>(width) * bitsPerPixel + 31) / 32 * 32 / bitsPerPixel)),
          height_(height),
          rows_(rows),
          stride_(stride) {}

    // Room for `count` more pixels in the current row. Runs may fill the
    // row's padding too, as some writers code the padded row; what they put
    // there is dropped.
    bool Fits(uint32_t count) const { return y_ < height_ && count <= padded_ - x_; }
    void Put(uint8_t index) {
        if (rows_ && x_ < width_) {
            uint8_t* line = rows_ + static_cast<size_t>(y_) * stride_;
            if (bits_ == 8) line[x_] = index;
            else line[x_ / 2] |= static_cast<uint8_t>((index & 0x0F) << (x_ % 2 ? 0 : 4));
        }
        ++x_;
    }
    // End of line: the next row from its start. A row past the last one
    // takes no pixel, so an end of line after the last row does no harm.
    void NextLine() {
        x_ = 0;
        if (y_ < height_) ++y_;
    }
    bool Move(uint32_t right, uint32_t up) {
        if (y_ >= height_ || right > padded_ - x_ || up >= height_ - y_) return false;
        x_ += right;
        y_ += up;
        return true;
    }
    // Every row reached: past the last one, or at the end of the last.
    bool Complete() const { return y_ >= height_ || (y_ == height_ - 1 && x_ >= width_); }

private:
    int bits_;
    uint32_t width_, padded_, height_;
    uint8_t* rows_;
    size_t stride_;
    uint32_t x_ = 0, y_ = 0;
};

}  // namespace

bool DecodeBmpRle(const uint8_t* data, size_t size, int bitsPerPixel, uint32_t width, uint32_t height, uint8_t* rows,
                  size_t stride) {
    if (bitsPerPixel != 8 && bitsPerPixel != 4) return false;
    RleTarget target(bitsPerPixel, width, height, rows, stride);
    size_t at = 0;
    while (size - at >= 2) {
        const uint32_t count = data[at];
        const uint8_t value = data[at + 1];
        at += 2;
        if (count > 0) {  // a run of one index (RLE4: two, taken in turn)
            if (!target.Fits(count)) return false;
            for (uint32_t i = 0; i < count; ++i)
                target.Put(bitsPerPixel == 8 ? value : (i % 2 ? value & 0x0F : value >> 4));
            continue;
        }
        switch (value) {
            case 0: target.NextLine(); break;
            case 1: return true;  // end of bitmap: what is left keeps index 0
            case 2:
                if (size - at < 2 || !target.Move(data[at], data[at + 1])) return false;
                at += 2;
                break;
            default: {  // an absolute run of `value` indices, padded to a 16-bit boundary
                const size_t bytes = bitsPerPixel == 8 ? value : (value + 1u) / 2;
                if (size - at < bytes || !target.Fits(value)) return false;
                for (uint32_t i = 0; i < value; ++i) {
                    const uint8_t byte = data[at + (bitsPerPixel == 8 ? i : i / 2)];
                    target.Put(bitsPerPixel == 8 ? byte : (i % 2 ? byte & 0x0F : byte >> 4));
                }
                at += bytes + bytes % 2;
                if (at > size) at = size;
                break;
            }
        }
    }
    // Data that ends without its end-of-bitmap code is whole only when
    // every row was filled.
    return target.Complete();
}

}  // namespace ostrel::imaging
