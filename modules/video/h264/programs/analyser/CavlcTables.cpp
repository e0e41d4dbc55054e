/*
 * Holds the constant tables of H.264's CAVLC coefficient parsing and turns its code lists into
 * lookup tables. A source function selects one list of lengths and codes, and Build expands it
 * into a root table with sub-tables for long codes. The table functions do this once, on first
 * use, and then hand out references to the stored result. The rest is independent of that: coded
 * block pattern mappings, scan orders, default scaling lists, dequantisation factors and the
 * chroma QP curve.
 */
#include "CavlcTables.h"

#include <algorithm>
#include <array>
#include <vector>

#include "BitReader.h"

namespace h264an {
namespace {

// coeff_token lengths and codes, 17 rows (TotalCoeff 0..16) of 4 (TrailingOnes 0..3).
const uint8_t kTokenLen[3][68] = {
    {1,  0,  0,  0,  6,  2,  0,  0,  8,  6,  3,  0,  9,  8,  7,  5,  10, 9,  8,  6,  11, 10, 9,
     7,  13, 11, 10, 8,  13, 13, 11, 9,  13, 13, 13, 10, 14, 14, 13, 11, 14, 14, 14, 13, 15, 15,
     14, 14, 15, 15, 15, 14, 16, 15, 15, 15, 16, 16, 16, 15, 16, 16, 16, 16, 16, 16, 16, 16},
    {2,  0,  0,  0,  6,  2,  0,  0,  6,  5,  3,  0,  7,  6,  6,  4,  8,  6,  6,  4,  8,  7,  7,
     5,  9,  8,  8,  6,  11, 9,  9,  6,  11, 11, 11, 7,  12, 11, 11, 9,  12, 12, 12, 11, 12, 12,
     12, 11, 13, 13, 13, 12, 13, 13, 13, 13, 13, 14, 13, 13, 14, 14, 14, 13, 14, 14, 14, 14},
    {4, 0, 0, 0, 6, 4, 0, 0, 6, 5, 4, 0, 6, 5, 5, 4, 7, 5, 5, 4, 7, 5, 5,  4,  7,  6,  6,  4,  7,  6, 6, 4, 8,
     7, 7, 5, 8, 8, 7, 6, 9, 8, 8, 7, 9, 9, 8, 8, 9, 9, 9, 8, 10, 9, 9, 9, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10},
};
// Codes are right-aligned and pair with the length at the same index, 4 * TotalCoeff +
// TrailingOnes. In the first table index 5 has length 2 and code 1, so the bits 01 mean one
// coefficient that is a trailing one. Length 0 marks an impossible pair.
const uint8_t kTokenCode[3][68] = {
    {1,  0, 0,  0,  5,  1,  0,  0,  7,  4,  1,  0,  7,  6,  5,  3,  7,  6,  5,  3,  7,  6,  5,
     4,  15, 6, 5,  4,  11, 14, 5,  4,  8,  10, 13, 4,  15, 14, 9,  4,  11, 10, 13, 12, 15, 14,
     9,  12, 11, 10, 13, 8,  15, 1, 9,  12, 11, 14, 13, 8,  7,  10, 9,  12, 4,  6,  5,  8},
    {3,  0,  0,  0,  11, 2,  0,  0,  7,  7,  3,  0,  7,  10, 9, 5,  7,  6,  5,  4, 4,  6,  5,
     6,  7,  6,  5,  8,  15, 6,  5,  4,  11, 14, 13, 4,  15, 10, 9,  4,  11, 14, 13, 12, 8,  10,
     9,  8,  15, 14, 13, 12, 11, 10, 9,  12, 7,  11, 6,  8,  9,  8,  10, 1,  7,  6,  5,  4},
    {15, 0,  0,  0,  15, 14, 0,  0,  11, 15, 13, 0,  8,  12, 14, 12, 15, 10, 11, 11, 11, 8,  9,
     10, 9,  14, 13, 9,  8,  10, 9,  8,  15, 14, 13, 13, 11, 14, 10, 12, 15, 10, 13, 12, 11, 14,
     9,  12, 8,  10, 13, 8,  13, 7,  9,  12, 9,  12, 11, 10, 5,  8,  7,  6,  1,  4,  3,  2},
};
const uint8_t kChromaDcTokenLen[20] = {2, 0, 0, 0, 6, 1, 0, 0, 6, 6, 3, 0, 6, 7, 7, 6, 6, 8, 8, 7};
const uint8_t kChromaDcTokenCode[20] = {1, 0, 0, 0, 7, 1, 0, 0, 4, 6, 1, 0, 3, 3, 2, 5, 2, 3, 2, 0};

// A row belongs to one TotalCoeff, from 1 to 15, and the column is total_zeros. Rows get shorter
// as fewer zeros can fit; the unused tail is zero-filled, which RowLength relies on.
const uint8_t kTotalZerosLen[15][16] = {
    {1, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 9}, {3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 6, 6, 6, 6},
    {4, 3, 3, 3, 4, 4, 3, 3, 4, 5, 5, 6, 5, 6},       {5, 3, 4, 4, 3, 3, 3, 4, 3, 4, 5, 5, 5},
    {4, 4, 4, 3, 3, 3, 3, 3, 4, 5, 4, 5},             {6, 5, 3, 3, 3, 3, 3, 3, 4, 3, 6},
    {6, 5, 3, 3, 3, 2, 3, 4, 3, 6},                   {6, 4, 5, 3, 2, 2, 3, 3, 6},
    {6, 6, 4, 2, 2, 3, 2, 5},                         {5, 5, 3, 2, 2, 2, 4},
    {4, 4, 3, 3, 1, 3},                               {4, 4, 2, 1, 3},
    {3, 3, 1, 2},                                     {2, 2, 1},
    {1, 1},
};
const uint8_t kTotalZerosCode[15][16] = {
    {1, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 1}, {7, 6, 5, 4, 3, 5, 4, 3, 2, 3, 2, 3, 2, 1, 0},
    {5, 7, 6, 5, 4, 3, 4, 3, 2, 3, 2, 1, 1, 0},       {3, 7, 5, 4, 6, 5, 4, 3, 3, 2, 2, 1, 0},
    {5, 4, 3, 7, 6, 5, 4, 3, 2, 1, 1, 0},             {1, 1, 7, 6, 5, 4, 3, 2, 1, 1, 0},
    {1, 1, 5, 4, 3, 3, 2, 1, 1, 0},                   {1, 1, 1, 3, 3, 2, 2, 1, 0},
    {1, 0, 1, 3, 2, 1, 1, 1},                         {1, 0, 1, 3, 2, 1, 1},
    {0, 1, 1, 2, 1, 3},                               {0, 1, 1, 1, 1},
    {0, 1, 1, 1},                                     {0, 1, 1},
    {0, 1},
};
const uint8_t kChromaDcTotalZerosLen[3][4] = {{1, 2, 3, 3}, {1, 2, 2}, {1, 1}};
const uint8_t kChromaDcTotalZerosCode[3][4] = {{1, 1, 1, 0}, {1, 1, 0}, {1, 0}};

// The first six rows are for 1 to 6 zeros left; the last serves 7 and more. The column is the run.
const uint8_t kRunLen[7][16] = {
    {1, 1}, {1, 2, 2}, {2, 2, 2, 2}, {2, 2, 2, 3, 3}, {2, 2, 3, 3, 3, 3}, {2, 3, 3, 3, 3, 3, 3},
    {3, 3, 3, 3, 3, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11},
};
const uint8_t kRunCode[7][16] = {
    {1, 0}, {1, 1, 0}, {3, 2, 1, 0}, {3, 2, 1, 1, 0}, {3, 2, 3, 2, 1, 0}, {3, 0, 1, 3, 2, 5, 4},
    {7, 6, 5, 4, 3, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1},
};

// table.lut points into the vector's own storage. Moving the struct keeps that pointer valid, but
// a copy would still point at the original's storage.
struct BuiltTable {
    std::vector<uint32_t> lut;
    VlcTable table;
};

constexpr int kRootBits = 8;

// Expands a code list into one array. A code's entry holds its full length above bit 8 and its
// list index below; a link holds the sub-table flag, the sub-table's width from bit 24 and its
// offset in the low 24 bits. Entries left at 0 match no code.
BuiltTable Build(VlcSource s) {
    BuiltTable b;
    int maxBits = 0;
    for (int i = 0; i < s.count; ++i) maxBits = std::max(maxBits, int(s.len[i]));
    const int root = std::min(maxBits, kRootBits);
    b.lut.assign(size_t(1) << root, 0);
    // Sub-table sizes: the longest code under each root pattern.
    std::vector<int> subBits(size_t(1) << root, 0);
    // Widths must be known before any sub-table is placed, as codes of different lengths can share
    // one root pattern.
    for (int i = 0; i < s.count; ++i)
        if (s.len[i] > root) {
            int& bits = subBits[size_t(s.code[i]) >> (s.len[i] - root)];
            bits = std::max(bits, s.len[i] - root);
        }
    for (size_t p = 0; p < subBits.size(); ++p)
        if (subBits[p] > 0) {
            const size_t offset = b.lut.size();
            b.lut[p] = VlcTable::kSubTable | uint32_t(subBits[p]) << 24 | uint32_t(offset);
            b.lut.resize(offset + (size_t(1) << subBits[p]), 0);
        }
    for (int i = 0; i < s.count; ++i) {
        const int len = s.len[i];
        if (len == 0) continue;
        const uint32_t entry = uint32_t(len << 8 | i);
        if (len <= root) {
            // A short code fills every slot that starts with its bits. With 8 root bits, code 1 of
            // length 2 has shift 6 and fills slots 64 to 127.
            const int shift = root - len;
            const size_t first = size_t(s.code[i]) << shift;
            for (size_t k = 0; k < (size_t(1) << shift); ++k) b.lut[first + k] = entry;
            continue;
        }
        // The top root bits find the link, the remaining bits the place in the sub-table. Code 7
        // of length 10 lies under root pattern 7 >> 2 = 1, at position 7 & 3 = 3.
        const uint32_t head = b.lut[size_t(s.code[i]) >> (len - root)];
        const int sub = int((head >> 24) & 0x7f), shift = sub - (len - root);
        const size_t first = (head & 0xffffffu) + ((size_t(s.code[i]) & ((size_t(1) << (len - root)) - 1)) << shift);
        for (size_t k = 0; k < (size_t(1) << shift); ++k) b.lut[first + k] = entry;
    }
    b.table.rootBits = root;
    // Taken only now, because the resizes above can move the storage.
    b.table.lut = b.lut.data();
    return b;
}

// Looks at lengths, not codes, because 0 is a valid code value.
int RowLength(const uint8_t* len, int capacity) {
    int n = capacity;
    while (n > 0 && len[n - 1] == 0) --n;
    return n;
}

// Building in the constructor lets a function-local static create a whole family of tables at
// once.
template <int N>
struct TableSet {
    std::array<BuiltTable, N> built;
    template <typename F>
    explicit TableSet(F source) {
        for (int i = 0; i < N; ++i) built[i] = Build(source(i));
    }
};

}  // namespace

// Indices 0 to 2 are the tables for nC 0 to 1, 2 to 3 and 4 to 7; index 3 is chroma DC.
VlcSource CoeffTokenSource(int index) {
    if (index == 3) return {kChromaDcTokenLen, kChromaDcTokenCode, 20};
    return {kTokenLen[index], kTokenCode[index], 68};
}
// `tz` must be 1 to 15: a block with no coefficients or with all 16 has no row.
VlcSource TotalZerosSource(int tz) {
    return {kTotalZerosLen[tz - 1], kTotalZerosCode[tz - 1], RowLength(kTotalZerosLen[tz - 1], 16)};
}
VlcSource ChromaDcTotalZerosSource(int tz) {
    return {kChromaDcTotalZerosLen[tz - 1], kChromaDcTotalZerosCode[tz - 1],
            RowLength(kChromaDcTotalZerosLen[tz - 1], 4)};
}
// `zl` must be at least 1; only the upper end is capped.
VlcSource RunBeforeSource(int zl) {
    const int row = std::min(zl, 7) - 1;
    return {kRunLen[row], kRunCode[row], RowLength(kRunLen[row], 16)};
}

// The static is initialised once, even with several threads calling, and the reference stays valid
// until the program's static objects are destroyed.
const VlcTable& CoeffTokenTable(int index) {
    static const TableSet<4> set([](int i) { return CoeffTokenSource(i); });
    return set.built[index].table;
}
const VlcTable& TotalZerosTable(int tz) {
    // The lambda's i + 1 and the tz - 1 below cancel out: slot 0 holds the table for 1.
    static const TableSet<15> set([](int i) { return TotalZerosSource(i + 1); });
    return set.built[tz - 1].table;
}
const VlcTable& ChromaDcTotalZerosTable(int tz) {
    static const TableSet<3> set([](int i) { return ChromaDcTotalZerosSource(i + 1); });
    return set.built[tz - 1].table;
}
const VlcTable& RunBeforeTable(int zl) {
    static const TableSet<7> set([](int i) { return RunBeforeSource(i + 1); });
    return set.built[std::min(zl, 7) - 1].table;
}

// Maps the exp-Golomb code number to luma | chroma << 4. Code number 0 is the pattern 0 here but
// 47, everything coded, in the intra table.
const uint8_t kInterCbp[48] = {0,  16, 1,  2,  4,  8,  32, 3,  5,  10, 12, 15, 47, 7,  11, 13,
                               14, 6,  9,  31, 35, 37, 42, 44, 33, 34, 36, 40, 39, 43, 45, 46,
                               17, 18, 20, 24, 19, 21, 26, 28, 23, 27, 29, 30, 22, 25, 38, 41};
const uint8_t kIntraCbp[48] = {47, 31, 15, 0,  23, 27, 29, 30, 7,  11, 13, 14, 39, 43, 45, 46,
                               16, 3,  5,  10, 12, 19, 21, 26, 28, 35, 37, 42, 44, 1,  2,  4,
                               8,  17, 18, 20, 24, 6,  9,  22, 25, 32, 33, 34, 36, 40, 38, 41};

// Scan position to raster index: position 2 gives 4, which is row 1, column 0.
const uint8_t kZigzag4x4[16] = {0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15};
const uint8_t kZigzag8x8[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The default lists are in zigzag order, so entry k belongs to the raster position kZigzag4x4[k],
// or kZigzag8x8[k] for the 8x8 ones.
const uint8_t kDefault4x4Intra[16] = {6, 13, 13, 20, 20, 20, 28, 28, 28, 28, 32, 32, 32, 37, 37, 42};
const uint8_t kDefault4x4Inter[16] = {10, 14, 14, 20, 20, 20, 24, 24, 24, 24, 27, 27, 27, 30, 30, 34};
const uint8_t kDefault8x8Intra[64] = {6,  10, 10, 13, 11, 13, 16, 16, 16, 16, 18, 18, 18, 18, 18, 23,
                                      23, 23, 23, 23, 23, 25, 25, 25, 25, 25, 25, 25, 27, 27, 27, 27,
                                      27, 27, 27, 27, 29, 29, 29, 29, 29, 29, 29, 31, 31, 31, 31, 31,
                                      31, 33, 33, 33, 33, 33, 36, 36, 36, 36, 38, 38, 38, 40, 40, 42};
const uint8_t kDefault8x8Inter[64] = {9,  13, 13, 15, 13, 15, 17, 17, 17, 17, 19, 19, 19, 19, 19, 21,
                                      21, 21, 21, 21, 21, 22, 22, 22, 22, 22, 22, 22, 24, 24, 24, 24,
                                      24, 24, 24, 24, 25, 25, 25, 25, 25, 25, 25, 27, 27, 27, 27, 27,
                                      27, 28, 28, 28, 28, 28, 30, 30, 30, 30, 32, 32, 32, 33, 33, 35};

// `m` is QP % 6 and must be 0 to 5; `pos` is a raster index. Even row and column, odd row and
// column, and mixed positions have a factor each: m = 0, pos = 1 is mixed and gives 13.
int NormAdjust4x4(int m, int pos) {
    static const int v[6][3] = {{10, 16, 13}, {11, 18, 14}, {13, 20, 16}, {14, 23, 18}, {16, 25, 20}, {18, 29, 23}};
    const int i = pos / 4, j = pos % 4;
    if (i % 2 == 0 && j % 2 == 0) return v[m][0];
    if (i % 2 == 1 && j % 2 == 1) return v[m][1];
    return v[m][2];
}

// The six classes don't overlap and treat rows and columns alike, so a transposed position gets
// the same factor. Position 10, row 1 and column 2, matches none of the tests and gives 24 for m =
// 0.
int NormAdjust8x8(int m, int pos) {
    static const int v[6][6] = {{20, 18, 32, 19, 25, 24}, {22, 19, 35, 21, 28, 26}, {26, 23, 42, 24, 33, 31},
                                {28, 25, 45, 26, 35, 33}, {32, 28, 51, 30, 40, 38}, {36, 32, 58, 34, 46, 43}};
    const int i = pos / 8, j = pos % 8;
    if (i % 4 == 0 && j % 4 == 0) return v[m][0];
    if (i % 2 == 1 && j % 2 == 1) return v[m][1];
    if (i % 4 == 2 && j % 4 == 2) return v[m][2];
    if ((i % 4 == 0 && j % 2 == 1) || (i % 2 == 1 && j % 4 == 0)) return v[m][3];
    if ((i % 4 == 0 && j % 4 == 2) || (i % 4 == 2 && j % 4 == 0)) return v[m][4];
    return v[m][5];
}

// Chroma QP equals the index below 30 and then grows more slowly: 30 gives 29 and 51 gives 39. The
// table ends there, so `qpi` must already be clipped to 51.
int ChromaQp(int qpi) {
    static const uint8_t high[22] = {29, 30, 31, 32, 32, 33, 34, 34, 35, 35, 36,
                                     36, 37, 37, 37, 38, 38, 38, 39, 39, 39, 39};
    return qpi < 30 ? qpi : high[qpi - 30];
}

}  // namespace h264an
