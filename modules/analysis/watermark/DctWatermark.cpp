/*
 * Hides signature bits one to a block, in 8 x 8 blocks chosen by the key, and reads them back.
 * Embedding takes a block index from the key's generator, transforms that block of the host,
 * reorders two coefficients where needed and writes the rounded inverse into an integer copy,
 * which becomes bytes after the last block. Recovery walks the same indices and only compares the
 * pair. Both reset the generator first, because bit i belongs to the i-th index it gives. The
 * inverse transform records its pixel range in two members, which decide whether the copy is
 * folded.
 */
#include "modules/analysis/watermark/DctWatermark.h"

#include <algorithm>
#include <cmath>

#include "modules/analysis/watermark/DctWatermarkTable.h"
#include "modules/analysis/watermark/WatermarkKey.h"
#include "platform/MessageBox.h"

CDctWatermark::CDctWatermark(int row1, int col1, int row2, int col2, double difference)
    : row1(row1), col1(col1), row2(row2), col2(col2), difference(difference) {}

// Must pass before the pair serves as array indices, which then stay within 0 to 63. The first bad
// position ends the loop, so one message is shown at most.
bool CDctWatermark::PositionsInsideBlock(const char* routine) const {
    const auto inside = [](int k) { return k >= 0 && k <= 7; };
    // Row and column each: (0, 9) must not pass as the linear index of (1, 1).
    for (const auto& [row, col] : {std::pair{row1, col1}, std::pair{row2, col2}}) {
        if (!inside(row) || !inside(col)) {
            ostrel::platform::ShowMessagef(
                "%s - the coefficient position (%d, %d) lies outside the 8 x 8 block: row and column must be 0 to 7",
                routine, row, col);
            return false;
        }
    }
    return true;
}

// Each coefficient is the dot product of its table row with the 64 pixels: a block of all 100
// gives coefficient 0 as 64 x 100 x 0.125 = 800.
DctCoefficients CDctWatermark::ForwardTransform(const DctBlockPixels& block) {
    const DctMatrix64& t = DctWatermarkTable();
    DctCoefficients coefficients{};
    for (int k = 0; k < 64; ++k) {
        double sum = 0.0;
        for (int n = 0; n < 64; ++n) sum += t[k][n] * block[n];
        coefficients[k] = sum;
    }
    return coefficients;
}

// The table's rows are orthonormal up to their rounding, so the transpose undoes the forward
// transform.
DctSpatialBlock CDctWatermark::InverseTransform(const DctCoefficients& coefficients) {
    const DctMatrix64& transposed = DctWatermarkTableTransposed();
    DctSpatialBlock pixels{};
    for (int k = 0; k < 64; ++k) {
        double sum = 0.0;
        for (int n = 0; n < 64; ++n) sum += transposed[k][n] * coefficients[n];
        const double below = std::floor(sum);
        // The midpoint goes down for negative sums too: 2.5 becomes 2 and -1.5 becomes -2.
        const int rounded = static_cast<int>(sum - below <= 0.5 ? below : std::ceil(sum));
        if (rounded > maxValue)
            maxValue = rounded;
        else if (rounded < minValue)
            minValue = rounded;
        pixels[k] = rounded;
    }
    return pixels;
}

// With D = 0.1, bit 0 and the pair (5, 3), the result is (2.95, 5.05): the values trade places and
// their gap grows by D.
void CDctWatermark::EmbedBit(DctCoefficients& c, bool bit) const {
    const double a = c[FirstIndex()], b = c[SecondIndex()];
    const double half = difference / 2;
    if (!bit && a > b) {
        c[FirstIndex()] = b - half;
        c[SecondIndex()] = a + half;
    } else if (bit && a < b) {
        c[FirstIndex()] = b + half;
        c[SecondIndex()] = a - half;
    }
}

bool CDctWatermark::ReadBit(const DctCoefficients& c) const { return c[FirstIndex()] > c[SecondIndex()]; }

bool CDctWatermark::ReadBlock(const ByteMatrix& picture, int p, DctBlockPixels* block) {
    const int blocksAcross = picture.Width() / 8;
    // Pictures narrower than 8 pixels have 0 blocks and leave here, before the divisions by
    // blocksAcross.
    if (p < 0 || p >= BlockCount(picture.Width(), picture.Height())) return false;
    const int top = 8 * (p / blocksAcross), left = 8 * (p % blocksAcross);
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y) (*block)[8 * x + y] = picture.Get(top + x, left + y);
    return true;
}

// Values already in range stay as they are. With m = -10 and M = 265 the ratio is 255 / 275, so
// -10 becomes 0, 260 becomes 250 and 265 becomes 255.
void FoldIntoByteRange(std::vector<int>& values) {
    if (values.empty()) return;
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    const int m = *low, M = *high;
    if ((m > 0 && M < 255) || m == M) return;
    const double ratio = 255.0 / (static_cast<double>(M) - m);
    for (int& v : values)
        if (v < 0 || v > 255) v = static_cast<int>((static_cast<double>(v) - M) * ratio + 255);
}

ByteMatrix CDctWatermark::Embed(const ByteMatrix& host, const ByteMatrix* signature, CPositionKey* key) {
    if (!PositionsInsideBlock("CDctWatermark::Embed")) {
        status = kWatermarkRefused;
        return RefusedResult();
    }
    const int64_t bits = signature ? PixelCount(*signature) : 0;
    const int width = host.Width();
    const int blocks = BlockCount(width, host.Height());
    if (blocks == 0 || bits > blocks) return RefusedResult();

    // The range starts afresh for each run, as InverseTransform only widens it.
    minValue = 0;
    maxValue = 255;
    std::vector<int> work(host.Data(), host.Data() + host.Size());
    key->generator->Reset();
    const int blocksAcross = width / 8;
    for (int64_t i = 0; i < bits; ++i) {
        const int p = key->generator->Next();
        DctBlockPixels block;
        if (!ReadBlock(host, p, &block)) continue;  // a wrapping key pointed at no block
        DctCoefficients coefficients = ForwardTransform(block);
        // A signature pixel other than 0 counts as 1, so grey 100 is hidden like 255.
        EmbedBit(coefficients, signature->GetAt(i) != 0);
        const DctSpatialBlock pixels = InverseTransform(coefficients);
        const int top = 8 * (p / blocksAcross), left = 8 * (p % blocksAcross);
        for (int x = 0; x < 8; ++x)
            for (int y = 0; y < 8; ++y)
                work[static_cast<size_t>(top + x) * width + left + y] = pixels[8 * x + y];
    }
    if (minValue < 0 || maxValue > 255) FoldIntoByteRange(work);

    ByteMatrix marked(width, host.Height());
    for (size_t k = 0; k < work.size(); ++k) marked.Data()[k] = static_cast<unsigned char>(work[k] & 0xFF);
    return marked;
}

ByteMatrix CDctWatermark::Recover(const ByteMatrix& image, CPositionKey* key) {
    if (!PositionsInsideBlock("CDctWatermark::Recover")) {
        status = kWatermarkRefused;
        return RefusedResult();
    }
    const int64_t bits = int64_t{key->width} * key->height;
    const int blocks = BlockCount(image.Width(), image.Height());
    if (key->width < 0 || key->height < 0 || blocks == 0 || bits > blocks) return RefusedResult();

    ByteMatrix recovered(key->width, key->height);
    key->generator->Reset();
    for (int64_t i = 0; i < bits; ++i) {
        DctBlockPixels block;
        // An index outside the picture gives 0, and the unfilled block is not transformed.
        const bool one = ReadBlock(image, key->generator->Next(), &block) && ReadBit(ForwardTransform(block));
        recovered.SetAt(i, one ? 255 : 0);
    }
    return recovered;
}
