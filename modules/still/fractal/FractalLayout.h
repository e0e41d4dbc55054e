#pragma once
// What encoder and decoder derive alike from the header of a fractal
// bitstream: the quadtree depths, the per-level domain tables, the tiling
// of the picture into power-of-two squares, the eight orientations and the
// dequantisation of scale and offset.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr const char* kFractalBitstreamFileName = "FractalCodedImageBitStream.fif";

// The header fields in file order, with their widths in bits.
struct FractalHeader {
    int scaleBits = 0;    // S, 4 bits
    int offsetBits = 0;   // O, 4 bits
    int minDepth = 0;     // Dmin, 4 bits
    int maxDepth = 0;     // Dmax, 4 bits
    int domainStep = 1;   // s, 4 bits
    int stepType = 0;     // 1 bit
    int domainType = 0;   // 2 bits
    int width = 0;        // W (columns), 12 bits
    int height = 0;       // H (rows), 12 bits
};
inline constexpr int kFractalHeaderBits = 4 + 4 + 4 + 4 + 4 + 1 + 2 + 12 + 12;
inline constexpr int kFractalMaxSide = 4095;  // the 12-bit size fields

struct FractalBitWriter;
struct FractalBitReader;

// The header's fields in file order, each least significant bit first.
void WriteFractalHeader(const FractalHeader& header, FractalBitWriter* out);
FractalHeader ReadFractalHeader(FractalBitReader* in);

// The domains of one quadtree level l = depth - Dmin.
struct FractalLevel {
    int domainSide = 0;  // Dl, twice the range side of the level
    int hstep = 0, vstep = 0;
    int nh = 0, nv = 0;  // domains per row and per column
    int indexBits = 0;   // ceil(log2(nh * nv)), 0 for a single domain
};

struct FractalLayout {
    int exponent = 0;    // E = min(floor(log2 W), floor(log2 H))
    int side = 0;        // P = 2^E
    std::vector<FractalLevel> levels;  // Dmax - Dmin + 1 entries
};

// floor(log2 n) for n >= 1.
int FloorLog2(int n);

// Dmin (from the maximum block size) and Dmax (from the minimum one).
int FractalDepthFor(int width, int height, int blockSize);

// The level tables of a header. False, with the reason in `fault`, when the
// header does not describe a usable layout: depths outside
// 1 <= Dmin <= Dmax <= E, a domain step below 1, or a picture that the
// smallest block does not tile.
bool BuildFractalLayout(const FractalHeader& header, FractalLayout* layout, std::string* fault);

// The tiling of the W x H picture: power-of-two squares, each with the
// quadtree depth E - k of its side 2^k, in coding order.
void ForEachFractalTile(int width, int height, int exponent,
                        const std::function<void(int x, int y, int side, int depth)>& square);

// The four quadrants of a square (half sides), in coding order: top-left,
// top-right, bottom-left, bottom-right.
void ForEachFractalQuadrant(int x, int y, int side, const std::function<void(int x, int y, int half)>& quadrant);

// Orientation t (0..7) maps range pixel (u, v) of a w x h block to the 2x2
// cell (p, q) of the domain.
void FractalOrientedCell(int t, int u, int v, int w, int h, int* p, int* q);

// The scale index whose scale is 0.
int FractalZeroScaleIndex(int scaleBits);
// Scale a of index i, and offset b of index k for that scale.
double FractalScale(int index, int scaleBits);
double FractalOffset(int index, int offsetBits, double scale);
