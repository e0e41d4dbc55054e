#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include "doc/DocumentType.h"
#include "doc/ModuleSlots.h"
#include "doc/StackDifference.h"
#include "doc/ViewGeometry.h"
#include "imaging/Dib.h"

TEST(DocumentType, ComesFromTheFileNamesLastExtensionWithoutCase) {
    struct Case { const char* path; int type; const char* stem; };
    const Case cases[] = {
        {"/p/A.BMP", kDocStill, "/p/A"},
        {"/p/a.Bmp", kDocStill, "/p/a"},
        {"/p/x.tif", kDocStill, "/p/x"},
        {"/x.yz/a.bmp", kDocStill, "/x.yz/a"},  // a ".y" in a folder makes no sequence
        {"/d/walk.seq", kDocBmpSequence, "/d/walk"},
        {"/d/WALK.SEQ", kDocBmpSequence, "/d/WALK"},
        {"/d/m.mpg", kDocMpeg, "/d/m"},
        {"/d/m.M1V", kDocMpeg, "/d/m"},
        {"/d/m.m2v", kDocMpeg, "/d/m"},
        {"/d/foreman.yuv", kDocYuv, "/d/foreman"},
        {"/d/Foo.Y", kDocYuv, "/d/Foo"},
        {"/d/clip.264", kDocH264, "/d/clip"},
        {"/d/notes.txt", kDocNone, "/d/notes"},
        {"/d/bmp", kDocNone, "/d/bmp"},
        {"/d/a.bmp.txt", kDocNone, "/d/a.bmp"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DocumentTypeFromPath(c.path), c.type) << c.path;
        EXPECT_EQ(SequenceStemPath(c.path), c.stem) << c.path;
    }
}

TEST(DocumentType, TheOpenCommandDecidesTheTypeAndLooksAtTheFirstBytesOnlyWhereItMust) {
    using C = OpenCommand;
    const std::string bitmap = "BM\x36\x01", tiff("II*\0", 4), bigTiff("MM\0+", 4), text = "/* h";
    const std::string pack("\0\0\x01\xBA", 4), nal("\0\0\0\x01", 4);
    struct Case { C command; const char* path; std::string head; int type; bool tiff; };
    const Case cases[] = {
        {C::Image, "/d/a.BMP", tiff, kDocStill, false},  // a named type is taken as named
        {C::Image, "/d/a.Tiff", bitmap, kDocStill, true},
        {C::Image, "/d/a.dib", bitmap, kDocStill, false},
        {C::Image, "/d/scan", tiff, kDocStill, true},
        {C::Image, "/d/scan.big", bigTiff, kDocStill, true},
        {C::Image, "/d/a.hdr", text, kDocNone, false},
        {C::Image, "/d/clip.mpg", pack, kDocNone, false},
        {C::Image, "/d/a.gif", "BM", kDocStill, false},
        {C::Image, "/d/a.gif", "B", kDocNone, false},
        {C::Sequence, "/d/Walk.SEQ", bitmap, kDocBmpSequence, false},
        {C::Sequence, "/d/f.y", "", kDocYuv, false},
        {C::Sequence, "/d/f.hdr", text, kDocNone, false},
        {C::Sequence, "/d/a.bmp", bitmap, kDocNone, false},
        {C::MpegStream, "/d/clip.vob", pack, kDocMpeg, false},
        {C::MpegStream, "/d/a.bmp", bitmap, kDocMpeg, false},  // its opener refuses it
        {C::H264Stream, "/d/clip.h264", nal, kDocH264, false},
        {C::H264Stream, "/d/clip.mpg", pack, kDocH264, false},
        {C::ByName, "/d/a.tif", bitmap, kDocStill, true},
        {C::ByName, "/d/clip.m2v", "", kDocMpeg, false},
        {C::ByName, "/d/clip.vob", pack, kDocNone, false},
        {C::ByName, "/d/scan", tiff, kDocNone, false},
    };
    for (const Case& c : cases) {
        const OpenPlan plan =
            PlanOpen(c.command, c.path, reinterpret_cast<const uint8_t*>(c.head.data()), c.head.size());
        SCOPED_TRACE(std::string(c.path) + " by command " + std::to_string(static_cast<int>(c.command)));
        EXPECT_EQ(plan.type, c.type);
        EXPECT_EQ(plan.tiff, c.tiff);
        EXPECT_EQ(plan.refusal.empty(), c.type != kDocNone) << plan.refusal;
    }
    EXPECT_EQ(PlanOpen(C::Image, "/d/a.hdr", nullptr, 0).refusal,
              "Sorry, a.hdr cannot be opened as an image.\r\nImages are Bitmap (.bmp) and Tiff (.tif, .tiff) files.");
    // A document of each type opens again through the command that takes it.
    for (int type : {kDocStill, kDocBmpSequence, kDocMpeg, kDocYuv, kDocH264}) {
        const std::string name = type == kDocBmpSequence ? "/d/w.seq" : "/d/x.raw";
        const std::string head = type == kDocStill ? bitmap : "";
        const int again = PlanOpen(CommandForType(type), type == kDocYuv ? "/d/f.yuv" : name,
                                   reinterpret_cast<const uint8_t*>(head.data()), head.size()).type;
        EXPECT_EQ(again, type);
    }
    EXPECT_EQ(CommandForType(kDocNone), C::ByName);
}

TEST(ModuleSlots, EnableRulesFollowTypeAndPictureSize) {
    struct Case { ModuleSlot slot; int type; int w, h; bool offered; };
    using S = ModuleSlot;
    const Case cases[] = {
        {S::Subsampling, kDocStill, 256, 200, false}, {S::Fractal, kDocStill, 256, 200, false},
        {S::Ezw, kDocStill, 256, 200, false},         {S::Subband, kDocStill, 256, 200, true},
        {S::Dct, kDocStill, 256, 200, true},          {S::VectorQuantization, kDocStill, 256, 200, true},
        {S::Subsampling, kDocStill, 256, 256, true},  {S::Subband, kDocStill, 255, 255, false},
        {S::Dct, kDocStill, 255, 255, false},         {S::VectorQuantization, kDocStill, 255, 255, false},
        {S::Pcm, kDocStill, 255, 255, true},          {S::Dpcm, kDocStill, 255, 255, true},
        {S::Jpeg, kDocStill, 255, 255, true},         {S::Template, kDocStill, 1, 1, true},
        {S::Pcm, kDocYuv, 176, 144, false},           {S::MotionEstimation, kDocYuv, 176, 144, true},
        {S::MotionEstimation, kDocBmpSequence, 176, 144, true}, {S::MotionEstimation, kDocMpeg, 176, 144, false},
        {S::MotionEstimation, kDocYuv, 175, 144, false}, {S::VideoPlayer, kDocBmpSequence, 3, 3, true},
        {S::MpegDecoder, kDocMpeg, 352, 288, true},   {S::MpegDecoder, kDocYuv, 352, 288, false},
        {S::MpegEncoder, kDocYuv, 352, 288, true},    {S::H264Encoder, kDocYuv, 352, 288, true},
        {S::H264Decoder, kDocH264, 352, 288, true},   {S::H264Decoder, kDocYuv, 352, 288, false},
        {S::Resize, kDocStill, 5, 7, true},           {S::GaussNoise, kDocMpeg, 8, 8, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ModuleOffered(Module(c.slot), c.type, c.w, c.h), c.offered)
            << Module(c.slot).caption << " type " << c.type << " " << c.w << "x" << c.h;
    EXPECT_EQ(ModuleByCommand(32789)->slot, S::Jpeg);
    EXPECT_EQ(ModuleByCommand(12345), nullptr);
    int withoutMenu = 0;
    for (const ModuleInfo& m : ModuleTable()) withoutMenu += m.menuText == nullptr;
    EXPECT_EQ(withoutMenu, 4);
}

namespace {
// A 24-bit picture whose every colour byte is `value(row, column, byte)`.
template <class F>
void Fill(CDib& dib, int w, int h, F value) {
    ASSERT_TRUE(dib.Allocate24Bit(w, h));
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            for (int k = 0; k < 3; ++k)
                dib.GetBits()[static_cast<size_t>(h - 1 - r) * dib.GetRowStride() + 3 * c + k] =
                    static_cast<uint8_t>(value(r, c, k));
    dib.SetValid(true);
}
}  // namespace

TEST(StackDifference, IdenticalPicturesGive127AndZeroFigures) {
    CDib a, b, out;
    Fill(a, 5, 3, [](int r, int c, int) { return r * 40 + c * 7; });  // odd width: rows are padded
    Fill(b, 5, 3, [](int r, int c, int) { return r * 40 + c * 7; });
    a.name = "stack";
    b.name = "sel";
    // Padding bytes that differ must not count.
    a.GetBits()[15] = 200;
    StackDifference f;
    ASSERT_TRUE(MakeStackDifferencePicture(a, b, out, f));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c) EXPECT_EQ(out.GetPixelColor(r, c).green, 127);
    EXPECT_EQ(out.name, "DIFF_(stack)_(sel)");
    EXPECT_EQ(f.text,
              "Difference between\n\tstack\nand\n\tsel\nMaximum and minimum\t\t: 0.0    0.0\n"
              "Difference stretched by factor\t: 1.00\nMean value\t\t\t: 0.00\nVariance \t\t\t: 0.00\n");
}

TEST(StackDifference, DifferencesAreStretchedByTheLargerDeviation) {
    // One pixel pair worked by hand: bytes differ by +20, +10 and -40.
    CDib a, b, out;
    Fill(a, 1, 1, [](int, int, int k) { return k == 0 ? 120 : k == 1 ? 110 : 60; });
    Fill(b, 1, 1, [](int, int, int) { return 100; });
    StackDifference f;
    ASSERT_TRUE(MakeStackDifferencePicture(a, b, out, f));
    // v = 147, 137, 87; dmax 20, dmin 40: factor 127/40 = 3.175.
    EXPECT_DOUBLE_EQ(f.factor, 127.0 / 40);
    EXPECT_EQ(f.maximum, 20);
    EXPECT_EQ(f.minimum, -40);
    const BgrPixel p = out.GetPixelColor(0, 0);
    EXPECT_EQ(p.blue, static_cast<int>(20 * 3.175 + 127));   // 190
    EXPECT_EQ(p.green, static_cast<int>(10 * 3.175 + 127));  // 158
    EXPECT_EQ(p.red, 0);
    EXPECT_NEAR(f.mean, -10.0 / 3, 1e-12);
    EXPECT_NEAR(f.variance, (400 + 100 + 1600) / 3.0 - 100.0 / 9, 1e-9);
    EXPECT_NE(f.text.find("Maximum and minimum\t\t: 20.0    -40.0\n"), std::string::npos);
    char factor[64];
    std::snprintf(factor, sizeof factor, "Difference stretched by factor\t: %.2f\n", 127.0 / 40);
    EXPECT_NE(f.text.find(factor), std::string::npos);

    CDib other;
    Fill(other, 2, 1, [](int, int, int) { return 0; });
    EXPECT_FALSE(MakeStackDifferencePicture(a, other, out, f));
}

TEST(ViewGeometry, FitToAspectKeepsTheRatioAndNeverShrinksBelowThePicture) {
    struct Case { int w, h, W, H, maxW, maxH, ew, eh; };
    const Case cases[] = {
        {300, 300, 512, 512, 300, 250, 300, 300},   // square picture, square display
        {300, 250, 512, 512, 300, 250, 250, 250},   // reduced to keep the ratio
        {100, 100, 200, 100, 400, 400, 200, 100},   // grows to the picture
        {800, 300, 200, 100, 400, 400, 600, 300},   // enlarged, ratio kept
        {401, 200, 400, 200, 1000, 1000, 401, 200}, // within one pixel
    };
    for (const auto& c : cases) {
        int w = c.w, h = c.h;
        FitToAspect(w, h, c.W, c.H, c.maxW, c.maxH);
        EXPECT_EQ(w, c.ew) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.eh) << c.w << "x" << c.h;
    }
}

TEST(ViewGeometry, BilinearDisplayInterpolatesAndRepeatsTheEdge) {
    CDib dib;
    Fill(dib, 2, 1, [](int, int c, int) { return c == 0 ? 0 : 200; });
    int cw = 4, ch = 1;
    const std::vector<uint8_t> rows = BilinearDisplay(dib, cw, ch);
    // xstep = 2 * 256 / 4 = 128: 0, half way, the right pixel, the right pixel again.
    EXPECT_EQ(rows[0], 0);
    EXPECT_EQ(rows[3], 100);
    EXPECT_EQ(rows[6], 200);
    EXPECT_EQ(rows[9], 200);
    int zw = 0, zh = 5;
    EXPECT_EQ(BilinearDisplay(dib, zw, zh).size(), 3u);
    EXPECT_EQ(zw, 1);
}

TEST(ViewGeometry, StillPicturesStartAtMostHalfTheArea) {
    // An area of 1000 x 700 whose right 257 pixels are the dialogs', frames adding 10 x 30.
    struct Case { int W, H, w, h, maxW, maxH; };
    const Case cases[] = {
        {200, 100, 200, 100, 361, 320},   // fits: shown as it is
        {512, 512, 320, 320, 361, 320},   // too tall: reduced, square kept
        {800, 200, 361, 90, 361, 320},    // too wide: reduced, 4:1 kept
        {361, 320, 361, 320, 361, 320},   // exactly the maxima
    };
    for (const auto& c : cases) {
        int maxW = 0, maxH = 0;
        const ViewSize s = InitialStillDisplay(c.W, c.H, 1000, 700, 257, {10, 30}, maxW, maxH);
        EXPECT_EQ(s.width, c.w) << c.W << "x" << c.H;
        EXPECT_EQ(s.height, c.h) << c.W << "x" << c.H;
        EXPECT_EQ(maxW, c.maxW);
        EXPECT_EQ(maxH, c.maxH);
    }
}

TEST(ViewGeometry, VideoPicturesShrinkOnlyToFitTheirCellOfTheWorkspace) {
    // A free workspace of 1023 x 850, frames adding 8 x 28; a pixel between
    // neighbouring windows.
    struct Case { int W, H, columns, rows, w, h; };
    const Case cases[] = {
        {176, 144, 3, 3, 176, 144},      // fits a third: pixel for pixel
        {1920, 1080, 1, 1, 1015, 570},   // the whole workspace, 16:9 kept
        {1920, 1080, 2, 2, 503, 282},    // half of it: results beside and below
        {1920, 1080, 3, 3, 332, 186},    // a third: the ExtraFrames' grid
        {1080, 1920, 1, 1, 462, 822},    // portrait: the height decides
        {1015, 822, 1, 1, 1015, 822},    // exactly the cell
        {1017, 822, 1, 1, 1015, 820},    // two pixels wider: reduced, ratio kept
    };
    for (const auto& c : cases) {
        const ViewSize s = FittedVideoDisplay(c.W, c.H, 1023, 850, c.columns, c.rows, {8, 28});
        EXPECT_EQ(s.width, c.w) << c.W << "x" << c.H << " in " << c.columns << "x" << c.rows;
        EXPECT_EQ(s.height, c.h) << c.W << "x" << c.H << " in " << c.columns << "x" << c.rows;
    }
    // No room at all still leaves a pixel to draw.
    const ViewSize none = FittedVideoDisplay(1920, 1080, 4, 4, 1, 1, {8, 28});
    EXPECT_EQ(none.width, 1);
    EXPECT_EQ(none.height, 1);
    // The cells ExtraFrames take: a 3 x 3 grid with the start window at its corner.
    const std::pair<int, ViewSize> grids[] = {{0, {1, 1}}, {1, {2, 1}}, {2, {1, 2}}, {3, {2, 2}},
                                              {4, {3, 1}}, {6, {1, 3}}, {8, {3, 3}}, {12, {3, 3}}};
    for (const auto& [id, grid] : grids) {
        EXPECT_EQ(ExtraFrameGrid(id).width, grid.width) << id;
        EXPECT_EQ(ExtraFrameGrid(id).height, grid.height) << id;
    }
}

TEST(ViewGeometry, ReducedColourDisplayAveragesTheBlocksItCovers) {
    // Top row red, red, blue, blue; bottom row black, black, white, white.
    CDib dib;
    ASSERT_TRUE(dib.Allocate24Bit(4, 2));
    const BgrPixel red{0, 0, 255}, blue{255, 0, 0}, black{0, 0, 0}, white{255, 255, 255};
    const BgrPixel rows[2][4] = {{red, red, blue, blue}, {black, black, white, white}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c) {
            uint8_t* p = dib.GetBits() + static_cast<size_t>(1 - r) * dib.GetRowStride() + 3 * c;  // bottom-up
            p[0] = rows[r][c].blue, p[1] = rows[r][c].green, p[2] = rows[r][c].red;
        }
    struct Case { int cw, ch; std::vector<uint8_t> rgb; };
    const Case cases[] = {
        {2, 1, {128, 0, 0, 128, 128, 255}},                   // two 2 x 2 blocks
        {1, 2, {128, 0, 128, 128, 128, 128}},                 // each row's mean
        {4, 2, {255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255,   // its own size: the pixels
                0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255}},
        {3, 1, {128, 0, 0, 128, 0, 0, 128, 128, 255}},        // uneven blocks of 1, 1, 2 columns
    };
    for (const auto& c : cases) {
        int cw = c.cw, ch = c.ch;
        EXPECT_EQ(ReducedColourDisplay(dib, cw, ch), c.rgb) << c.cw << "x" << c.ch;
    }
}

TEST(ViewGeometry, ResultWindowsCascadeAndStartAgain) {
    const ViewRect start{0, 0, 300, 200};
    struct Case { ViewRect last; int x, y; };
    const Case cases[] = {
        {{0, 200, 300, 200}, 20, 220},     // one step down and right
        {{100, 870, 300, 200}, 120, 220},  // would pass the bottom: under the start window
        {{990, 300, 300, 200}, 40, 220},   // would reach the dialogs' column: back to the left
    };
    for (const auto& c : cases) {
        const ViewRect next = CascadeAfter(c.last, start, 1280, 900, 257, 20);
        EXPECT_EQ(next.left, c.x) << c.last.left;
        EXPECT_EQ(next.top, c.y) << c.last.left;
    }
}

TEST(ViewGeometry, NewDocumentsCascadeAndWrapAtTheFreeWorkspacesEdges) {
    // A 1280 x 900 workspace, the column's 257 pixels at its right: 1023 free.
    const ViewSize size{300, 200};
    struct Case { std::optional<ViewRect> last; int x, y; };
    const Case cases[] = {
        {std::nullopt, 0, 0},                // the first document: the corner
        {ViewRect{0, 0, 300, 200}, 24, 24},  // one step down and right of the last
        {ViewRect{48, 48, 500, 100}, 72, 72},  // the new window's size counts, not the last one's
        {ViewRect{699, 100, 300, 200}, 723, 124},  // just fits: it ends where the column begins
        {ViewRect{700, 100, 300, 200}, 0, 0},      // would reach the column: back to the corner
        {ViewRect{100, 676, 300, 200}, 124, 700},  // just fits: it ends at the bottom
        {ViewRect{100, 677, 300, 200}, 0, 0},      // would pass the bottom
    };
    for (const auto& c : cases) {
        const ViewRect next = NextDocumentPlace(c.last ? &*c.last : nullptr, size, 1280, 900, 257, 24);
        EXPECT_EQ(next.left, c.x) << (c.last ? c.last->left : -1);
        EXPECT_EQ(next.top, c.y) << (c.last ? c.last->top : -1);
        EXPECT_EQ(next.width, 300);
    }
}

TEST(ViewGeometry, TwoByTwoDrawnAtFourByFour) {
    // Worked by hand: steps of 128 in 8.8 fixed point, weights 256 and 128.
    CDib dib;
    ASSERT_TRUE(dib.Allocate24Bit(2, 2));
    const uint8_t top[2] = {0, 100}, bottom[2] = {200, 40};
    for (int c = 0; c < 2; ++c) {
        dib.GetBits()[dib.GetRowStride() + 3 * c] = top[c];  // storage row 1 is the top line
        dib.GetBits()[3 * c] = bottom[c];
    }
    int cw = 4, ch = 4;
    const std::vector<uint8_t> rows = BilinearDisplay(dib, cw, ch);
    // Display rows top to bottom (the last display row samples storage row 0, the bottom line).
    const int expected[4][4] = {
        {0, 50, 100, 100},
        {0, 50, 100, 100},
        {100, 85, 70, 70},
        {200, 120, 40, 40},
    };
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(rows[(r * 4 + c) * 3], expected[r][c]) << r << "," << c;
}
