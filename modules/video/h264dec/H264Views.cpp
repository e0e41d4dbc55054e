/*
 * Draws what a frame's records tell about its coding: block division, motion vectors, bits per
 * macroblock and intra modes, with a legend for them. CheckFrameRecords has to pass first, because
 * the drawing functions index the records without comparing their lengths with the picture.
 * DrawDecodedFrame then fills the start picture and whichever views are open, calling the overlay
 * functions, which visit the macroblocks row by row. Values that cannot be drawn raise H264Error,
 * which the caller must catch. BuildLegend needs no frame and works from the options alone.
 */
#include "modules/video/h264dec/H264Views.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/Dib.h"
#include "imaging/DibYuvDrawing.h"
#include "imaging/YuvPlanes.h"
#include "modules/video/h264/H264Error.h"
#include "modules/video/h264/H264Process.h"
#include "platform/TextFormat.h"

namespace ostrel::h264dec {

using ostrel::h264::DEBuf;
using ostrel::h264::H264Error;

namespace {

// An int32 record that may be absent (count 0): every read is checked.
struct IntRecord {
    // Held by reference: an IntRecord is a short-lived view of a record that the process owns.
    const DEBuf& r;
    bool Reported() const { return r.GetCount() != 0; }
    int operator[](int i) const { return r.GetIntItem(i); }
};

IntRecord Rec(const CH264Process& f, const char* name) { return {f.FindRecord(name)}; }

// Items 0 and 1 of the sequence header; CheckFrameRecords makes sure that both are there.
int SeqWidth(const CH264Process& f) { return f.SequenceHeader().GetIntItem(0); }
int SeqHeight(const CH264Process& f) { return f.SequenceHeader().GetIntItem(1); }

// Calls fn(x, y, mb) for each macroblock of the walk.
template <class Fn>
void WalkMacroblocks(int width, int height, int count, Fn&& fn) {
    // Macroblocks cut by the right or bottom edge are visited too: 40x24 gives x = 0, 16, 32 and y
    // = 0, 16, six in all. The walk ends early when the record holds fewer and ignores those
    // beyond the grid.
    int mb = 0;
    for (int y = 0; y < height && mb < count; y += 16)
        for (int x = 0; x < width && mb < count; x += 16) fn(x, y, mb++);
}

// For records that must match the picture exactly, since they are copied as whole planes or read
// at fixed places. An empty record passes as not reported unless zeroAllowed is false.
void CheckCount(const DEBuf& r, const char* name, uint64_t expected, bool zeroAllowed = true) {
    if (r.GetCount() == 0 && zeroAllowed) return;
    if (r.GetCount() != expected)
        throw H264Error(platform::FormatText("Buffer size doesn't fit in %s: %u elements, the picture needs %llu",
                                             name, r.GetCount(), static_cast<unsigned long long>(expected)));
}

// A reported record shorter than what the walk reads from it.
void CheckCovers(const DEBuf& r, const char* name, uint64_t needed) {
    // Unlike CheckCount, a longer record passes: only the items that get read must exist.
    if (r.GetCount() != 0 && r.GetCount() < needed)
        throw H264Error(platform::FormatText("Buffer size doesn't fit in %s: %u elements, the picture needs %llu",
                                             name, r.GetCount(), static_cast<unsigned long long>(needed)));
}

// Mode 0 wins over the direction; any direction other than 0 takes the backward colour.
int SubColour(int mode, int pdir) { return mode == 0 ? kDirectColour : pdir == 0 ? kForwardColour : kBackwardColour; }

// Quarter pixels to pixels, away from zero so that any motion shows. The
// records may hold any value: counted in 64 bits, a quarter of it fits.
int QuarterToPixels(int64_t c) { return static_cast<int>(c >= 0 ? (c + 3) / 4 : (c - 3) / 4); }

// A zero vector leaves no mark, not even its start dot. `block` indexes the picture-wide grid of
// 4x4 blocks, and both components of a list must be reported before either is read.
void DrawBlockVectors(CDib* image, const CH264Process& f, int px, int py, int block, int type) {
    const IntRecord mv0x = Rec(f, "MV0X"), mv0y = Rec(f, "MV0Y"), mv1x = Rec(f, "MV1X"), mv1y = Rec(f, "MV1Y");
    if (mv0x.Reported() && mv0y.Reported() && (mv0x[block] != 0 || mv0y[block] != 0))
        DrawVector(image, px, py, mv0x[block], mv0y[block], 0, type);
    if (mv1x.Reported() && mv1y.Reported() && (mv1x[block] != 0 || mv1y[block] != 0))
        DrawVector(image, px, py, mv1x[block], mv1y[block], 1, type);
}

}  // namespace

namespace {

// The records cover the coded picture: whole macroblocks, the last row and
// column cut by the displayed size.
int MacroblocksPerRow(int width) { return int((int64_t(width) + 15) / 16); }
// Rounded up, so a height of 1080 gives 68 rows, the last one reaching past the displayed picture.
int MacroblockRows(int height) { return int((int64_t(height) + 15) / 16); }

// 4x4 blocks (rows of 4 per macroblock across the grid) up to the last one
// of the given number of macroblocks.
uint64_t BlocksCovering(uint64_t macroblocks, int width) {
    // Without this, `last` would wrap round to a huge number.
    if (macroblocks == 0) return 0;
    const uint64_t perRow = uint64_t(MacroblocksPerRow(width)), last = macroblocks - 1;
    // The count is one more than the index of the last macroblock's bottom right block. Width 40
    // gives 3 macroblocks per row; for 5 macroblocks, last = 4 lies in row 1, column 1, so (4 + 3)
    // * 12 + 4 + 4 = 92, and the highest block index read is 91.
    return (4 * (last / perRow) + 3) * 4 * perRow + 4 * (last % perRow) + 4;
}

}  // namespace

// Call this for a new frame before it is counted or drawn: the sizes proved here are what the
// plane copies, the overlays and CH264DecStatistics::Accumulate depend on. An error is thrown
// before anything has been drawn from the frame.
void CheckFrameRecords(const CH264Process& f, int startWidth, int startHeight) {
    const DEBuf& seq = f.SequenceHeader();
    if (seq.GetCount() < 2) throw H264Error("Buffer size doesn't fit in SEQ_HDR: it needs width and height");
    const int w = seq.GetIntItem(0), h = seq.GetIntItem(1);
    if (w != startWidth || h != startHeight)
        throw H264Error(platform::FormatText("SEQ_HDR doesn't fit the start image: stream %dx%d, start image %dx%d", w,
                                             h, startWidth, startHeight));
    // Below 2, halving for the chroma planes would leave them without a column or row.
    if (w < 2 || h < 2) throw H264Error(platform::FormatText("SEQ_HDR gives a bad picture size %dx%d", w, h));
    // Chroma halves are rounded down, so a 5x5 picture needs 25 luma and 4 chroma elements. The
    // products are made in 64 bits, so large sizes cannot overflow.
    const uint64_t luma = uint64_t(w) * h, chroma = uint64_t(w / 2) * (h / 2);
    if (f.FindRecord("FRM_HDR").GetCount() < 8) throw H264Error("Buffer size doesn't fit in FRM_HDR: it needs 8 elements");
    // The walk takes MBTYPE's macroblocks as far as the picture's grid
    // reaches; what it reads beside MBTYPE must be there.
    const uint64_t types = f.FindRecord("MBTYPE").GetCount();
    // MBTYPE itself may be shorter or longer than the grid; the records indexed by picture
    // position need to reach only as far as the walk does.
    const uint64_t walked = std::min<uint64_t>(types, uint64_t(MacroblocksPerRow(w)) * MacroblockRows(h));
    CheckCovers(f.FindRecord("I16MODE"), "I16MODE", types);
    // Measured by `types`, not `walked`: Accumulate goes through the whole of MBTYPE, beyond the
    // grid as well, and reads four modes for a type-8 entry.
    for (const char* n : {"B8MODE", "B8PDIR"}) CheckCovers(f.FindRecord(n), n, 4 * types);
    for (const char* n : {"IMODE", "MV0X", "MV0Y", "MV1X", "MV1Y"})
        CheckCovers(f.FindRecord(n), n, BlocksCovering(walked, w));
    // The three picture planes are the only ones that may not be empty, as every frame is drawn
    // from them.
    CheckCount(f.FindRecord("Y"), "Y", luma, false);
    CheckCount(f.FindRecord("U"), "U", chroma, false);
    CheckCount(f.FindRecord("V"), "V", chroma, false);
    // The difference planes and the SNR may be left out by the decoder, but when present they must
    // have the full length.
    CheckCount(f.FindRecord("Y_DIFF"), "Y_DIFF", luma);
    for (const char* n : {"U_DIFF", "V_DIFF"}) CheckCount(f.FindRecord(n), n, chroma);
    CheckCount(f.FindRecord("SNR"), "SNR", 3);
}

// Type 8 reads all four entries of both arrays, types 1 to 3 only b8pdir[0], the others neither.
// Unknown types and modes throw instead of being drawn in a misleading colour.
void DrawMbDivision(CDib* image, int x, int y, int type, const int* b8mode, const int* b8pdir) {
    if (type == 8) {
        for (int k = 0; k < 4; ++k) {
            // Quarters run left to right, then down: k = 1 is at (8, 0), k = 2 at (0, 8), k = 3 at
            // (8, 8).
            const int sx = x + 8 * (k % 2), sy = y + 8 * (k / 2);
            const int mode = b8mode[k];
            if (mode != 0 && (mode < 4 || mode > 7)) throw H264Error("bad b8mode");
            const int c = SubColour(mode, b8pdir[k]);
            // Mode 5 splits the quarter into an upper and a lower half, mode 6 into left and
            // right, mode 7 into both. Each split is two lines, at 3 and 4, so that both parts get
            // an edge of their own.
            if (mode == 5 || mode == 7) {
                DrawDibHLine(image, sy + 4, sx, 8, c);
                DrawDibHLine(image, sy + 3, sx, 8, c);
            }
            if (mode == 6 || mode == 7) {
                DrawDibVLine(image, sx + 4, sy, 8, c);
                DrawDibVLine(image, sx + 3, sy, 8, c);
            }
            DrawDibHLine(image, sy, sx, 8, c);
            DrawDibVLine(image, sx, sy, 8, c);
            DrawDibHLine(image, sy + 7, sx, 8, c);
            DrawDibVLine(image, sx + 7, sy, 8, c);
        }
        return;
    }
    // One colour serves the whole macroblock. For types 2 and 3 it comes from the first quarter's
    // direction, so the second half is drawn in that colour even if its own direction differs.
    int c;
    if (type == 0)
        c = kDirectColour;
    else if (type >= 1 && type <= 3)
        c = b8pdir[0] == 0 ? kForwardColour : kBackwardColour;
    else if (type == 9 || type == 10)
        c = kIntraColour;
    else
        throw H264Error("bad type");
    auto box = [&] {
        DrawDibHLine(image, y, x, 16, c);
        DrawDibHLine(image, y + 15, x, 16, c);
        DrawDibVLine(image, x, y, 16, c);
        DrawDibVLine(image, x + 15, y, 16, c);
    };
    // Type 2 is split across the middle and type 3 down the middle, again with a line on either
    // side of the boundary.
    if (type == 2) {
        DrawDibHLine(image, y + 8, x, 16, c);
        DrawDibHLine(image, y + 7, x, 16, c);
    } else if (type == 3) {
        DrawDibVLine(image, x + 8, y, 16, c);
        DrawDibVLine(image, x + 7, y, 16, c);
    }
    // The lines fall at 0, 3, 4, 7, 8, 11, 12 and 15 both ways, outlining sixteen 4x4 blocks.
    // Those at 0 and 15 already form the outer frame, so box() is left to the other types.
    if (type == 9) {
        for (int i = 0; i < 4; ++i) {
            DrawDibHLine(image, y + 4 * i, x, 16, c);
            DrawDibHLine(image, y + 4 * i + 3, x, 16, c);
        }
        for (int i = 0; i < 4; ++i) {
            DrawDibVLine(image, x + 4 * i, y, 16, c);
            DrawDibVLine(image, x + 4 * i + 3, y, 16, c);
        }
    } else {
        box();
    }
}

// Needs MBTYPE at least. Direct and intra macroblocks are drawn from their type alone, even when
// the sub-block records are absent.
void DrawBlockDivision(const CH264Process& f, CDib* image) {
    const IntRecord type = Rec(f, "MBTYPE"), mode = Rec(f, "B8MODE"), pdir = Rec(f, "B8PDIR");
    if (!type.Reported()) return;
    WalkMacroblocks(SeqWidth(f), SeqHeight(f), int(type.r.GetCount()), [&](int x, int y, int mb) {
        const int t = type[mb];
        // Sub-block modes and directions that were not reported leave the
        // macroblocks that need them undrawn.
        if (t == 8 && (!mode.Reported() || !pdir.Reported())) return;
        if (t >= 1 && t <= 3 && !pdir.Reported()) return;
        // The zeros stand in for a record that is absent; they reach DrawMbDivision only for types
        // that do not read that record.
        int m[4] = {0, 0, 0, 0}, p[4] = {0, 0, 0, 0};
        for (int k = 0; k < 4; ++k) {
            if (mode.Reported()) m[k] = mode[4 * mb + k];
            if (pdir.Reported()) p[k] = pdir[4 * mb + k];
        }
        DrawMbDivision(image, x, y, t, m, p);
    });
}

// The vector is in quarter pixels and starts at (x, y), the centre of its block. Only picture type
// 1 (B) may have list 1 vectors; these are drawn reversed as well as in another colour. For list
// 1, vx = 6 becomes -6 and then (-6 - 3) / 4 = -2 pixels.
void DrawVector(CDib* image, int x, int y, int vx, int vy, int list, int pictureType) {
    int colour = kList0Colour;
    // Widened before the sign changes: negating the smallest int would overflow in 32 bits.
    int64_t dx = vx, dy = vy;
    if (pictureType != 1) {
        if (list == 1) throw H264Error("Two MV in non B Frame");
    } else if (list == 1) {
        colour = kList1Colour;
        dx = -dx;
        dy = -dy;
    }
    DrawDibLine(image, x, y, QuarterToPixels(dx), QuarterToPixels(dy), colour);
    // Set after the line, which would otherwise cover the start mark.
    SetDibPixel(image, x, y, kVectorStartColour);
}

// Draws one vector per partition, taken from the partition's top left 4x4 block and placed at the
// partition's centre.
void DrawMotionVectors(const CH264Process& f, CDib* image) {
    const int width = SeqWidth(f), height = SeqHeight(f);
    const int picType = f.FindRecord("FRM_HDR").GetIntItem(1);
    const IntRecord type = Rec(f, "MBTYPE"), mode = Rec(f, "B8MODE");
    if (!type.Reported()) return;
    // The stride counts whole macroblocks, including a cut one: width 40 gives 12 blocks per row,
    // not 10. With 10, the rows below the first would read their neighbours' vectors.
    const int w4 = 4 * MacroblocksPerRow(width);
    WalkMacroblocks(width, height, int(type.r.GetCount()), [&](int x, int y, int mb) {
        // Index of the macroblock's top left 4x4 block: with w4 = 12, the macroblock at (16, 16)
        // starts at 4 * 12 + 4 = 52.
        const int b = (y / 4) * w4 + x / 4;
        switch (type[mb]) {
            case 0:
            case 1: DrawBlockVectors(image, f, x + 8, y + 8, b, picType); break;
            // The lower half starts two block rows further down, hence b + 2 * w4; for type 3 the
            // right half starts two blocks to the right.
            case 2:
                DrawBlockVectors(image, f, x + 8, y + 4, b, picType);
                DrawBlockVectors(image, f, x + 8, y + 12, b + 2 * w4, picType);
                break;
            case 3:
                DrawBlockVectors(image, f, x + 4, y + 8, b, picType);
                DrawBlockVectors(image, f, x + 12, y + 8, b + 2, picType);
                break;
            case 8:
                // Without sub-block modes the partitions are unknown, so the macroblock gets no
                // vectors.
                if (!mode.Reported()) break;
                for (int k = 0; k < 4; ++k) {
                    const int sx = x + 8 * (k % 2), sy = y + 8 * (k / 2);
                    // First 4x4 block of quarter k: k = 3 gives b + 2 * w4 + 2. Within the
                    // quarter, + 1 is the block to the right and + w4 the one below.
                    const int c = b + 2 * (k / 2) * w4 + 2 * (k % 2);
                    switch (mode[4 * mb + k]) {
                        case 0:
                        case 4: DrawBlockVectors(image, f, sx + 4, sy + 4, c, picType); break;
                        case 5:
                            DrawBlockVectors(image, f, sx + 4, sy + 2, c, picType);
                            DrawBlockVectors(image, f, sx + 4, sy + 6, c + w4, picType);
                            break;
                        case 6:
                            DrawBlockVectors(image, f, sx + 2, sy + 4, c, picType);
                            DrawBlockVectors(image, f, sx + 6, sy + 4, c + 1, picType);
                            break;
                        case 7:
                            DrawBlockVectors(image, f, sx + 2, sy + 2, c, picType);
                            DrawBlockVectors(image, f, sx + 6, sy + 2, c + 1, picType);
                            DrawBlockVectors(image, f, sx + 2, sy + 6, c + w4, picType);
                            DrawBlockVectors(image, f, sx + 6, sy + 6, c + w4 + 1, picType);
                            break;
                        // An unknown mode is passed over here, whereas DrawMbDivision throws for
                        // it.
                        default: break;
                    }
                }
                break;
            default: break;
        }
    });
}

// Paints each macroblock grey by its share of the frame's largest bit count, so shades compare
// macroblocks within one frame, not between frames. The fill hides the picture below it, so
// overlays must be drawn afterwards.
void DrawMbBits(const CH264Process& f, CDib* image) {
    const IntRecord type = Rec(f, "MBTYPE"), bits = Rec(f, "MBBITCOUNT");
    if (!bits.Reported()) return;
    const int count = int(bits.r.GetCount());
    // Starting at 1 keeps the division below valid when all the counts are 0.
    int most = 1;
    for (int i = 0; i < count; ++i) most = std::max(most, bits[i]);
    (void)type;
    WalkMacroblocks(SeqWidth(f), SeqHeight(f), count, [&](int x, int y, int mb) {
        // Maps 0 to 55 and the largest count to 255; with most = 100, a count of 50 gives 155. The
        // product is made in 64 bits because a large count times 200 would overflow an int, and
        // the mask keeps the result within a byte.
        const int g = static_cast<int>((int64_t(bits[mb]) * 200 / most + 55) & 0xFF);
        FillDibRect(image, y, x, y + 15, x + 15, DibRgb(g, g, g));
    });
}

// The line shows the direction of prediction: 0 vertical, 1 horizontal, 3 plane, drawn as a
// diagonal in two strokes from the centre. Mode 2 (DC) has no direction and is a dot.
void DrawIntra16Mode(CDib* image, int x, int y, int mode) {
    switch (mode) {
        case 0: DrawDibLine(image, x + 8, y + 1, 0, 14, kIntraColour); break;
        case 1: DrawDibLine(image, x + 1, y + 8, 14, 0, kIntraColour); break;
        case 2: SetDibPixel(image, x + 8, y + 8, kIntraColour); break;
        case 3:
            DrawDibLine(image, x + 8, y + 8, -7, 7, kIntraColour);
            DrawDibLine(image, x + 8, y + 8, 7, -7, kIntraColour);
            break;
        default: throw H264Error("bad type of 16ipred");
    }
}

// Offsets are within one 4x4 block, and the slope follows the prediction angle: mode 4 runs down
// the diagonal, modes 5 and 7 are steep, modes 6 and 8 flat. Mode 2 (DC) is a dot again.
void DrawIntra4Mode(CDib* image, int x, int y, int mode, int colour) {
    switch (mode) {
        case 0: DrawDibLine(image, x + 2, y, 0, 4, colour); break;
        case 1: DrawDibLine(image, x, y + 2, 4, 0, colour); break;
        case 2: SetDibPixel(image, x + 2, y + 2, colour); break;
        case 3: DrawDibLine(image, x + 3, y, -4, 4, colour); break;
        case 4: DrawDibLine(image, x, y, 4, 4, colour); break;
        case 5: DrawDibLine(image, x + 1, y, 2, 4, colour); break;
        case 6: DrawDibLine(image, x, y + 1, 4, 2, colour); break;
        case 7: DrawDibLine(image, x + 2, y, 2, 4, colour); break;
        case 8: DrawDibLine(image, x, y + 2, 4, -2, colour); break;
        default: throw H264Error("bad type of ipred");
    }
}

// Only types 9 and 10 are drawn. I16MODE has one item per macroblock, while IMODE has one per 4x4
// block in picture order: with w4 = 12, the block at (20, 4) is item 12 + 5 = 17.
void DrawIntraModes(const CH264Process& f, CDib* image) {
    const int width = SeqWidth(f), height = SeqHeight(f);
    const IntRecord type = Rec(f, "MBTYPE"), i16 = Rec(f, "I16MODE"), imode = Rec(f, "IMODE");
    if (!type.Reported()) return;
    const int w4 = 4 * MacroblocksPerRow(width);
    WalkMacroblocks(width, height, int(type.r.GetCount()), [&](int x, int y, int mb) {
        const int t = type[mb];
        // A PCM macroblock has no prediction to show, and it ends the drawing with an error.
        if (t == 14) throw H264Error("What is PCM?");
        if (t == 10 && i16.Reported()) DrawIntra16Mode(image, x, y, i16[mb]);
        if (t == 9 && imode.Reported())
            for (int by = y; by < y + 16; by += 4)
                for (int bx = x; bx < x + 16; bx += 4)
                    DrawIntra4Mode(image, bx, by, imode[(by / 4) * w4 + bx / 4], kIntraColour);
    });
}

// ---------------------------------------------------------------- legend

namespace {

// An even width, so that the chroma planes are exactly half as wide.
constexpr int kLegendWidth = 116;

// Six rows of text, '#' for a lit pixel. Row lengths may differ between letters (N is six wide,
// the rest five), as Word reads a row up to its terminator.
struct Glyph {
    char letter;
    const char* rows[6];
};

// Holds just the letters the legend's words use. A new word with another letter needs a glyph
// here, or that letter stays blank.
const Glyph kGlyphs[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".####", "#....", "#....", "#....", "#....", ".####"}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "####.", "#....", "#....", "#...."}},
    {'I', {"#####", "..#..", "..#..", "..#..", "..#..", "#####"}},
    {'K', {"#...#", "#..#.", "#.#..", "###..", "#..#.", "#...#"}},
    {'M', {"#...#", "##.##", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#....#", "##...#", "#.#..#", "#..#.#", "#...##", "#....#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#...."}},
    {'R', {"####.", "#...#", "#..#.", "###..", "#..#.", "#...#"}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "##.##", "#...#"}},
    {'X', {"#...#", ".#.#.", "..#..", "..#..", ".#.#.", "#...#"}},
};

// The legend is painted as a small YUV picture with chroma at half size both ways, so that it can
// go through StoreH264Frame like a decoded frame.
class LegendPlanes {
public:
    // Starts black: luma 0 and neutral chroma. v_ takes its size from u_, so u_ must stay declared
    // before v_.
    explicit LegendPlanes(int height)
        : h_(height), y_(size_t(kLegendWidth) * height, 0), u_(size_t(kLegendWidth / 2) * (height / 2), 127),
          v_(u_.size(), 127) {}

    void SetY(int x, int y, int value) {
        if (x >= 0 && x < kLegendWidth && y >= 0 && y < h_) y_[size_t(y) * kLegendWidth + x] = uint8_t(value);
    }
    // Takes luma coordinates; four neighbouring pixels share one chroma sample. A negative u or v
    // leaves that plane as it is.
    void SetChroma(int x, int y, int u, int v) {
        const size_t i = size_t(y / 2) * (kLegendWidth / 2) + x / 2;
        if (x < 0 || y < 0 || y / 2 >= h_ / 2 || i >= u_.size()) return;
        if (u >= 0) u_[i] = uint8_t(u);
        if (v >= 0) v_[i] = uint8_t(v);
    }
    // Letters of `word` (spaces skipped) at the given x positions, row top.
    void Word(const char* word, std::initializer_list<int> xs, int top) {
        auto x = xs.begin();
        for (const char* c = word; *c && x != xs.end(); ++c) {
            if (*c == ' ') continue;
            for (const Glyph& g : kGlyphs)
                if (g.letter == *c)
                    for (int r = 0; r < 6; ++r)
                        for (int k = 0; g.rows[r][k]; ++k)
                            if (g.rows[r][k] == '#') SetY(*x + k, top + r, 255);
            // Moves on even when no glyph matched, so the following letters keep their places.
            ++x;
        }
    }
    // A 10-pixel swatch two rows high at (x, top): Y 255 with the colour.
    void Swatch(int x, int top, int u, int v) {
        // Callers use even x and top, so the 10x2 pixels cover exactly five chroma samples and no
        // colour spills over.
        for (int r = top; r < top + 2; ++r)
            for (int k = x; k < x + 10; ++k) {
                SetY(k, r, 255);
                SetChroma(k, r, u, v);
            }
    }
    void Rule(int row) {
        for (int x = 0; x < kLegendWidth; ++x) SetY(x, row, 150);
    }
    const uint8_t* Y() const { return y_.data(); }
    const uint8_t* U() const { return u_.data(); }
    const uint8_t* V() const { return v_.data(); }

private:
    int h_;
    std::vector<uint8_t> y_, u_, v_;
};

}  // namespace

// Returns the legend's height, or 0 when there is nothing to explain or the picture could not be
// allocated. The parts are stacked in a fixed order: division, vectors, bits.
int BuildLegend(CDib* image, const H264DecOptions& o) {
    // A part is needed when its own view is shown or when the bits view carries the same overlay.
    const bool partA = o.divisionShown || (o.bitsShown && o.bitsOverlay == BitsOverlay::Division);
    const bool partB = o.vectorsShown || (o.bitsShown && o.bitsOverlay == BitsOverlay::Vectors);
    const bool partC = o.bitsShown;
    const int i = o.intraShown ? 10 : 0;
    // Each part is 26 rows high, and the intra line adds 10 to the vector part only. Division and
    // vectors with intra modes give 26 + 36 = 62.
    const int height = (partA ? 26 : 0) + (partB ? 26 + i : 0) + (partC ? 26 : 0);
    if (height == 0) return 0;
    LegendPlanes p(height);
    // Top row of the part being drawn; each step must match the part's share of `height`, or the
    // parts would overlap or run off the planes.
    int r0 = 0;
    if (partA) {
        // One x position per letter, none for the space. Letters are 6 apart, 7 after the wider N,
        // and 9 across a space.
        p.Word("INTRA MB", {16, 22, 29, 35, 41, 50, 56}, r0 + 2);
        p.Swatch(2, r0 + 4, 0, 127);
        p.Word("B MB", {86, 95, 101}, r0 + 2);
        p.Swatch(72, r0 + 4, 127, 0);
        p.Word("DIRECT MB", {16, 22, 28, 34, 40, 46, 55, 61}, r0 + 12);
        p.Swatch(2, r0 + 14, 255, 255);
        p.Word("P MB", {86, 95, 101}, r0 + 12);
        p.Swatch(72, r0 + 14, 0, 0);
        p.Rule(r0 + 22);
        r0 += 26;
    }
    if (partB) {
        if (o.intraShown) {
            p.Word("INTRA PREDICTION", {16, 22, 29, 35, 41, 50, 56, 62, 68, 74, 80, 86, 92, 98, 104}, r0 + 2);
            // A small right-pointing arrow: a shaft of ten pixels in row 4 and six more for the
            // head.
            std::vector<std::pair<int, int>> arrow;
            for (int x = 2; x <= 11; ++x) arrow.push_back({x, 4});
            for (auto pt : {std::pair{9, 2}, {9, 3}, {10, 3}, {10, 5}, {9, 5}, {9, 6}}) arrow.push_back(pt);
            for (auto [x, y] : arrow) {
                p.SetY(x, r0 + y, 255);
                // Only U is changed; the -1 leaves V neutral.
                if (o.intraColoured) p.SetChroma(x, r0 + y, 0, -1);
            }
        }
        p.Word("FORWARD VECTOR", {16, 22, 28, 34, 40, 46, 52, 61, 67, 73, 79, 85, 91}, r0 + i + 2);
        p.Swatch(2, r0 + i + 4, 255, 127);
        p.Word("BACKWARD VECTOR", {16, 22, 28, 34, 40, 46, 52, 58, 67, 73, 79, 85, 91, 97}, r0 + i + 12);
        p.Swatch(2, r0 + i + 14, 127, 0);
        p.Rule(r0 + i + 22);
        r0 += 26 + i;
    }
    if (partC) {
        // The ramp runs from 55 at x = 6 to 55 + 2 * 100 = 255 at x = 106, the range that
        // DrawMbBits paints with.
        for (int r = 4; r <= 7; ++r)
            for (int x = 6; x <= 106; ++x) p.SetY(x, r0 + r, 55 + 2 * (x - 6));
        // Eleven ticks, ten pixels apart, each a step of 20 in brightness.
        for (int r = 9; r <= 10; ++r)
            for (int x = 6; x <= 106; x += 10) p.SetY(x, r0 + r, 255);
        // The letter O serves as the zero below the dark end, since the glyphs have no digits.
        p.Word("O", {4}, r0 + 13);
        p.Word("MAX", {92, 98, 104}, r0 + 13);
    }
    if (!image->Allocate24Bit(kLegendWidth, height)) return 0;
    image->SetValid(true);
    StoreH264Frame(image, p.Y(), p.U(), p.V(), true);
    return height;
}

// ---------------------------------------------------------------- one frame

void DrawDecodedFrame(const CH264Process& f, CDib* start, const ViewPictures& v, const H264DecOptions& o,
                      const YuvPlanes* reference) {
    // The start picture stays in YUV for now (the last argument is false), because the division
    // view may need a copy of it before the conversion.
    StoreH264Frame(start, f.FindRecord("Y").GetByteBuffer(), f.FindRecord("U").GetByteBuffer(),
                   f.FindRecord("V").GetByteBuffer(), false);
    // Copied before the conversion, so the division lines are drawn into the YUV picture and
    // converted together with it. The bits and vectors views copy the converted picture instead.
    if (v.division && o.divisionOverPicture) {
        CopyDibBits(v.division, start);
        DrawBlockDivision(f, v.division);
        ConvertDibYuvToRgb(v.division);
    }
    ConvertDibYuvToRgb(start);
    if (v.division && !o.divisionOverPicture) {
        // Without a picture underneath, the view is cleared to black so that the last frame's
        // lines vanish. No conversion runs on this path, so the header has to be set to RGB here.
        std::memset(v.division->GetBits(), 0, v.division->GetBitsSize());
        v.division->GetInfoHeader()->biCompression = kDibCompressionRgb;
        DrawBlockDivision(f, v.division);
    }
    if (v.bits) {
        CopyDibBits(v.bits, start);
        // The grey fill goes first; the chosen overlay would be lost beneath it.
        DrawMbBits(f, v.bits);
        if (o.bitsOverlay == BitsOverlay::Division) DrawBlockDivision(f, v.bits);
        if (o.bitsOverlay == BitsOverlay::Vectors) DrawMotionVectors(f, v.bits);
    }
    if (v.vectors) {
        if (o.vectorsOverPicture) {
            CopyDibBits(v.vectors, start);
        } else {
            std::memset(v.vectors->GetBits(), 0, v.vectors->GetBitsSize());
            v.vectors->GetInfoHeader()->biCompression = kDibCompressionRgb;
        }
        if (o.vectorsShown) DrawMotionVectors(f, v.vectors);
        // Drawn after the vectors, so intra lines lie on top where the two meet.
        if (o.intraShown) DrawIntraModes(f, v.vectors);
    }
    if (v.stream) {
        const DEBuf& y = f.FindRecord("Y_DIFF");
        // Not reported: the stream view keeps what it shows.
        if (y.GetCount() != 0)
            StoreH264Frame(v.stream, y.GetByteBuffer(), f.FindRecord("U_DIFF").GetByteBuffer(),
                           f.FindRecord("V_DIFF").GetByteBuffer(), true);
    }
    // A null reference leaves the view untouched.
    if (reference && v.reference) StoreH264Frame(v.reference, reference->Y, reference->U, reference->V, true);
}

// Renames the open views after each frame, so that their titles follow the display order number.
// For startName "a.264" the vectors view gets the name "H264_a.264_MV". The legend keeps its own
// title, as it does not depend on the frame.
void NameViews(const ViewPictures& v, const std::string& startName, int display, const std::string& type) {
    const char* t = type.c_str();
    const char* n = startName.c_str();
    auto name = [&](CDib* d, const char* title, const char* suffix) {
        // A view that is not open is null and is skipped.
        if (!d) return;
        d->title = title;
        d->name = "H264_" + startName + suffix;
    };
    name(v.bits, platform::FormatText("MB Bits Usage ( %s #%d(%s) )", n, display, t).c_str(), "_BITS");
    name(v.vectors, platform::FormatText("Motion Vectors ( %s #%d(%s) )", n, display, t).c_str(), "_MV");
    name(v.division, platform::FormatText("Block Division ( %s #%d(%s) )", n, display, t).c_str(), "_BDIV");
    name(v.stream, platform::FormatText("Processing Stream ( %s #%d(%s) )", n, display, t).c_str(), "_IS");
    name(v.reference, platform::FormatText("Reference Frame ( %s #%d )", n, display).c_str(), "_REF");
}

}  // namespace ostrel::h264dec
