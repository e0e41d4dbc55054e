#pragma once
// Block-DCT coefficient ordering: each key-chosen whole 8 x 8 block of the
// host carries one signature bit as the order of two of its coefficients
// (first larger than second: 1). An exchange pushes the two apart by the
// difference D so that the mark survives small changes.
#include <array>
#include <vector>

#include "modules/analysis/watermark/WatermarkTechnique.h"

using DctBlockPixels = std::array<unsigned char, 64>;  // pixel (x, y) at 8x + y
using DctCoefficients = std::array<double, 64>;        // coefficient (u, v) at 8u + v
using DctSpatialBlock = std::array<int, 64>;

class CDctWatermark : public CWatermarkTechnique {
public:
    CDctWatermark(int row1, int col1, int row2, int col2, double difference);

    // The keys of embedding and recovery run over the grid of whole blocks,
    // (W div 8) x (H div 8); that is also the capacity in signature pixels.
    static int BlockCount(int width, int height) { return (width / 8) * (height / 8); }

    // True when both coefficient positions lie inside the block (each row
    // and column in 0..7); otherwise shows a message naming `routine`.
    bool PositionsInsideBlock(const char* routine) const;

    // Refused (a 1 x 1 result) when the signature has more pixels than the
    // host has whole blocks, the host has no whole block, or a coefficient
    // position lies outside the block (then also status -2, after its message).
    ByteMatrix Embed(const ByteMatrix& host, const ByteMatrix* signature, CPositionKey* key) override;
    // The key's width x height bits as 255 and 0; refused like Embed.
    ByteMatrix Recover(const ByteMatrix& image, CPositionKey* key) override;
    bool Detect(const ByteMatrix&, CPositionKey*) override { return false; }

    // Coefficients of one block through the table.
    static DctCoefficients ForwardTransform(const DctBlockPixels& block);
    // Pixels rounded to the nearest integer (a fraction of exactly .5 goes
    // down); each rounded value widens [minValue, maxValue].
    DctSpatialBlock InverseTransform(const DctCoefficients& coefficients);
    // Forces the order of the two coefficients for `bit` (as the embedding
    // does); the block is changed only when the order is wrong.
    void EmbedBit(DctCoefficients& coefficients, bool bit) const;
    bool ReadBit(const DctCoefficients& coefficients) const;

    int row1, col1, row2, col2;
    double difference;
    int minValue = 0, maxValue = 255;  // range of the re-synthesised pixels

private:
    // Whole block p of a W-wide picture, or false when p addresses none.
    static bool ReadBlock(const ByteMatrix& picture, int p, DctBlockPixels* block);
    int FirstIndex() const { return 8 * row1 + col1; }
    int SecondIndex() const { return 8 * row2 + col2; }
};

// The DCT embedding's fold of the integer picture back into 0..255 when a
// re-synthesised pixel left it: values outside 0..255 are mapped by the
// line that sends the picture's minimum to 0 and its maximum to 255.
void FoldIntoByteRange(std::vector<int>& values);
