// The encoder's motion searches against exhaustive references on seeded
// textured pictures: known shifts found exactly (full-pel and half-pel) or
// missed exactly when the coarse levels' picks say so, never a worse match
// than an exhaustive half-pel search of the same window, the spiral search
// against one written from its description, windows and ties, and whole
// encodes of moving content.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <vector>

#include "modules/video/mpegenc/MotionEstimator.h"
#include "platform/MessageRecorder.h"
#include "tests/modules/mpegenc/mpegenc_test_support.h"
#include "tests/support/TestSupport.h"
#include "tests/support/YuvHeaderFixture.h"

using ostrel::mpegenc::MotionEstimator;
using Match = MotionEstimator::Match;

namespace {

// Random values on a 6-pel grid, interpolated: features at every level
// of the pyramid, so that every position has its own SAD.
std::vector<uint8_t> Texture(int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    constexpr int g = 6;
    const int gw = w / g + 2, gh = h / g + 2;
    std::vector<int> grid(static_cast<size_t>(gw) * gh);
    for (int& v : grid) v = 20 + static_cast<int>(rng() % 216);
    std::vector<uint8_t> p(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int gx = x / g, gy = y / g, fx = x % g, fy = y % g;
            auto at = [&](int i, int j) { return grid[static_cast<size_t>(j) * gw + i]; };
            const int v = ((g - fx) * (g - fy) * at(gx, gy) + fx * (g - fy) * at(gx + 1, gy) +
                           (g - fx) * fy * at(gx, gy + 1) + fx * fy * at(gx + 1, gy + 1)) /
                          (g * g);
            p[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(std::clamp(v + static_cast<int>(rng() % 5) - 2, 0, 255));
        }
    return p;
}

// cur(x, y) = ref(x + dx, y + dy), edges repeated.
std::vector<uint8_t> Shifted(const std::vector<uint8_t>& ref, int w, int h, int dx, int dy) {
    std::vector<uint8_t> p(ref.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[static_cast<size_t>(y) * w + x] =
                ref[static_cast<size_t>(std::clamp(y + dy, 0, h - 1)) * w + std::clamp(x + dx, 0, w - 1)];
    return p;
}

// Exhaustive half-pel SAD over the whole window the pyramid can reach.
Match ExhaustiveHalfPel(const uint8_t* ref, const uint8_t* cur, int bx, int by, int sx, int sy, int width, int height,
                        int w, int h, int lx) {
    const int rx = 4 * ((sx - 3) / 4) + 3, ry = 4 * ((sy - 3) / 4) + 3;
    return MotionEstimator::HalfPelSearch(ref, cur, w, h, 2 * bx, 2 * by, std::max(0, 2 * (bx - rx) - 1),
                                          std::min(2 * (bx + rx) + 1, 2 * (width - w)),
                                          std::max(0, 2 * (by - ry) - 1), std::min(2 * (by + ry) + 1, 2 * (height - h)),
                                          lx);
}

// The pyramid's two coarse picks for one 16 x 16 block, as offsets in
// pels: the quarter level's (a multiple of 4) and the half level's (even).
struct CoarsePicks {
    int qx, qy, hx, hy;
};
CoarsePicks CoarsePicksOf(const std::vector<uint8_t>& ref, const std::vector<uint8_t>& cur, int W, int H, int bx,
                          int by, int sx) {
    std::vector<uint8_t> r2(W / 2 * H / 2), c2(r2.size()), r4(W / 4 * H / 4), c4(r4.size());
    MotionEstimator::Decimate2(ref.data(), r2.data(), H, W, W);
    MotionEstimator::Decimate2(cur.data(), c2.data(), H, W, W);
    MotionEstimator::Decimate2(r2.data(), r4.data(), H / 2, W / 2, W / 2);
    MotionEstimator::Decimate2(c2.data(), c4.data(), H / 2, W / 2, W / 2);
    const int s4 = (sx - 3) / 4, x4 = bx / 4, y4 = by / 4;
    const Match q = MotionEstimator::BlockSearch(r4.data(), c4.data(), 4, 4, x4, y4, std::max(0, x4 - s4),
                                                 std::min(x4 + s4, W / 4 - 4), std::max(0, y4 - s4),
                                                 std::min(y4 + s4, H / 4 - 4), W / 4);
    const Match h = MotionEstimator::BlockSearch(r2.data(), c2.data(), 8, 8, bx / 2, by / 2, std::max(0, 2 * q.x - 1),
                                                 std::min(2 * q.x + 1, W / 2 - 8), std::max(0, 2 * q.y - 1),
                                                 std::min(2 * q.y + 1, H / 2 - 8), W / 2);
    return {4 * q.x - bx, 4 * q.y - by, 2 * h.x - bx, 2 * h.y - by};
}

// Every integer shift within the pyramid's reach (|d| <= 4 ((sx - 3) / 4) + 3)
// lies inside some chain of its refinement windows, but each level keeps
// only its best candidate: the exact shift is found exactly when the
// quarter level's pick lies within 3 pels of it and the half level's within
// 1 pel. On the quarter grid the decimated pictures are shifts of each other
// and the picks always lie there. Elsewhere a distant candidate may win on
// the coarse pictures: rarely for odd shifts (the nearest quarter position 1
// pel off), more often for shifts of 2 modulo 4 (2 pels off either way) and
// beyond 4 ((sx - 3) / 4) + 1, where the nearest quarter position is outside
// the quarter window; the shift is then missed.
TEST(MotionEstimatorPyramid, FindsAGlobalShiftExactlyWhenTheCoarsePicksBracketIt) {
    constexpr int W = 128, H = 96, rows = H / 16, cols = W / 16;
    struct Case {
        int dx, dy, sx;
    };
    const Case cases[] = {{0, 0, 15},   {8, 0, 15},   {-8, 4, 15},  {-12, 12, 15}, {3, -7, 15},  {11, 9, 15},
                          {-6, 2, 15},  {10, -14, 15}, {13, -15, 15}, {15, 15, 15}, {-2, 1, 7},  {6, -7, 7},
                          {2, -3, 1},   {-1, 0, 1},   {-15, 14, 20}, {12, -16, 20}, {-19, 18, 20}};
    int bracketed = 0, missed = 0;
    for (unsigned seed = 1; seed <= 3; ++seed)
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << " shift " << c.dx << "," << c.dy << " sx " << c.sx);
            const auto ref = Texture(W, H, seed);
            const auto cur = Shifted(ref, W, H, c.dx, c.dy);
            std::vector<Match> out(rows * cols);
            MotionEstimator::PyramidSearch(ref.data(), ref.data(), cur.data(), out.data(), c.sx, c.sx, H, W, 16, 16, W,
                                           rows, cols);
            const int reach = 4 * ((c.sx - 3) / 4) + 3;
            ASSERT_LE(std::abs(c.dx), reach);
            ASSERT_LE(std::abs(c.dy), reach);
            for (int r = 0; r < rows; ++r)
                for (int k = 0; k < cols; ++k) {
                    SCOPED_TRACE(::testing::Message() << "block " << r << "," << k);
                    const Match& m = out[r * cols + k];
                    const int bx = 16 * k, by = 16 * r;
                    // Inside the picture and the reach (and so the f_code range).
                    EXPECT_GE(m.x, 0);
                    EXPECT_GE(m.y, 0);
                    EXPECT_LE(m.x, 2 * (W - 16));
                    EXPECT_LE(m.y, 2 * (H - 16));
                    EXPECT_LE(std::abs(m.x - 2 * bx), 2 * reach + 1);
                    EXPECT_LE(std::abs(m.y - 2 * by), 2 * reach + 1);
                    const Match ex = ExhaustiveHalfPel(ref.data(), cur.data(), bx, by, c.sx, c.sx, W, H, 16, 16, W);
                    EXPECT_GE(m.d, ex.d);
                    // Blocks whose shifted source lies inside the picture: an
                    // exact match (SAD 0, the exhaustive one) exists.
                    if (bx + c.dx < 0 || bx + c.dx > W - 16 || by + c.dy < 0 || by + c.dy > H - 16) continue;
                    const CoarsePicks p = CoarsePicksOf(ref, cur, W, H, bx, by, c.sx);
                    const bool brackets = std::abs(p.qx - c.dx) <= 3 && std::abs(p.qy - c.dy) <= 3 &&
                                          std::abs(p.hx - c.dx) <= 1 && std::abs(p.hy - c.dy) <= 1;
                    const bool exact = m.d == 0 && m.x - 2 * bx == 2 * c.dx && m.y - 2 * by == 2 * c.dy;
                    EXPECT_EQ(exact, brackets) << "quarter pick " << p.qx << "," << p.qy << " half pick " << p.hx
                                               << "," << p.hy;
                    if (exact) {
                        EXPECT_EQ(m.d, ex.d);
                    }
                    if (c.dx % 4 == 0 && c.dy % 4 == 0) {
                        EXPECT_TRUE(brackets);
                    }
                    ++(brackets ? bracketed : missed);
                }
        }
    // The table holds both outcomes, so the equivalence is tested both ways.
    EXPECT_GT(bracketed, 0);
    EXPECT_GT(missed, 0);
}

TEST(MotionEstimatorPyramid, FindsAHalfPelShiftMadeByAveraging) {
    constexpr int W = 96, H = 64;
    const auto ref = Texture(W, H, 7);
    for (const auto [dx, dy, hx, hy] : {std::array{4, 2, 1, 0}, std::array{-3, 1, 0, 1}, std::array{2, -5, 1, 1}}) {
        std::vector<uint8_t> cur(ref.size());
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                auto at = [&](int xx, int yy) {
                    return ref[static_cast<size_t>(std::clamp(yy, 0, H - 1)) * W + std::clamp(xx, 0, W - 1)];
                };
                const int a = at(x + dx, y + dy), b = at(x + dx + hx, y + dy), c = at(x + dx, y + dy + hy),
                          d = at(x + dx + hx, y + dy + hy);
                cur[static_cast<size_t>(y) * W + x] =
                    static_cast<uint8_t>(hx && hy ? (a + b + c + d + 2) >> 2 : hx ? (a + b + 1) >> 1 : (a + c + 1) >> 1);
            }
        std::vector<Match> out(4 * 6);
        MotionEstimator::PyramidSearch(ref.data(), ref.data(), cur.data(), out.data(), 15, 15, H, W, 16, 16, W, 4, 6);
        const Match& m = out[1 * 6 + 2];  // an inner block
        EXPECT_EQ(m.d, 0);
        EXPECT_EQ(m.x - 2 * 32, 2 * dx + hx);
        EXPECT_EQ(m.y - 2 * 16, 2 * dy + hy);
    }
}

TEST(MotionEstimatorPyramid, EightPelShiftIsFoundAtTheQuarterLevel) {
    constexpr int W = 128, H = 64;
    const auto ref = Texture(W, H, 11);
    const auto cur = Shifted(ref, W, H, 8, 0);
    // The quarter level alone (as the pyramid runs it) lands on 2 quarter pels.
    std::vector<uint8_t> r2(W / 2 * H / 2), c2(r2.size()), r4(W / 4 * H / 4), c4(r4.size());
    MotionEstimator::Decimate2(ref.data(), r2.data(), H, W, W);
    MotionEstimator::Decimate2(cur.data(), c2.data(), H, W, W);
    MotionEstimator::Decimate2(r2.data(), r4.data(), H / 2, W / 2, W / 2);
    MotionEstimator::Decimate2(c2.data(), c4.data(), H / 2, W / 2, W / 2);
    const int bx = 4 * 2, by = 4 * 1, sx4 = (15 - 3) / 4;
    const Match q = MotionEstimator::BlockSearch(r4.data(), c4.data(), 4, 4, bx, by, bx - sx4, bx + sx4, by - sx4,
                                                 by + sx4, W / 4);
    EXPECT_EQ(q.x - bx, 2);
    EXPECT_EQ(q.y - by, 0);
    std::vector<Match> out(4 * 8);
    MotionEstimator::PyramidSearch(ref.data(), ref.data(), cur.data(), out.data(), 15, 15, H, W, 16, 16, W, 4, 8);
    EXPECT_EQ(out[1 * 8 + 2].x - 2 * 32, 16);
    EXPECT_EQ(out[1 * 8 + 2].y - 2 * 16, 0);
    EXPECT_EQ(out[1 * 8 + 2].d, 0);
}

TEST(MotionEstimatorSearch, TiesKeepTopMostThenLeftMostAndEmptyRangesGiveZero) {
    const std::vector<uint8_t> flat(64 * 64, 77);
    Match m = MotionEstimator::BlockSearch(flat.data(), flat.data(), 16, 16, 20, 20, 10, 30, 12, 28, 64);
    EXPECT_EQ(m.x, 10);
    EXPECT_EQ(m.y, 12);
    m = MotionEstimator::HalfPelSearch(flat.data(), flat.data(), 16, 16, 40, 40, 37, 43, 39, 41, 64);
    EXPECT_EQ(m.x, 37);
    EXPECT_EQ(m.y, 39);
    m = MotionEstimator::BlockSearch(flat.data(), flat.data(), 16, 16, 20, 20, 5, 4, 0, 3, 64);
    EXPECT_EQ(m.x, 0);
    EXPECT_EQ(m.y, 0);
    EXPECT_EQ(m.d, 1000000000);
    // On a flat picture the spiral keeps its start (the zero vector) and the
    // half-pel step its first, top-left candidate.
    m = MotionEstimator::FullSearch(flat.data(), flat.data(), flat.data(), 16, 16, 7, 7, 16, 64, 64, 64);
    EXPECT_EQ(m.x, 31);
    EXPECT_EQ(m.y, 31);
    // A textured picture against itself: the own position.
    const auto tex = Texture(64, 64, 5);
    m = MotionEstimator::FullSearch(tex.data(), tex.data(), tex.data(), 16, 16, 7, 7, 16, 64, 64, 64);
    EXPECT_EQ(m.x, 32);
    EXPECT_EQ(m.y, 32);
    EXPECT_EQ(m.d, 0);
}

// The field pictures' search written from its description: full SADs (no
// early exit) of the integer candidates in spiral order, ring l = 1, 2, ...
// from (i - l, j - l) 2l steps right, down, left and up, those inside the
// window and the picture, starting from the zero vector's SAD and replaced
// only by a smaller one; then the 3 x 3 half-pel positions around the
// doubled winner (not past the picture), y outer, on the reconstruction,
// from 65536.
Match SpiralReference(const std::vector<uint8_t>& org, const std::vector<uint8_t>& rec,
                      const std::vector<uint8_t>& cur, int i, int j, int sx, int sy, int h, int W, int H) {
    auto sad = [&](const std::vector<uint8_t>& ref, int x2, int y2) {
        const int x = x2 >> 1, y = y2 >> 1, hx = x2 & 1, hy = y2 & 1;
        int s = 0;
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < 16; ++c) {
                auto at = [&](int dx, int dy) { return ref[static_cast<size_t>(y + r + dy) * W + x + c + dx]; };
                const int v = hx && hy ? (at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1) + 2) >> 2
                              : hx     ? (at(0, 0) + at(1, 0) + 1) >> 1
                              : hy     ? (at(0, 0) + at(0, 1) + 1) >> 1
                                       : at(0, 0);
                s += std::abs(v - cur[static_cast<size_t>(j + r) * W + i + c]);
            }
        return s;
    };
    int xb = i, yb = j, best = sad(org, 2 * i, 2 * j);
    const int steps[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    for (int l = 1; l <= std::max(sx, sy); ++l) {
        int x = i - l, y = j - l;
        for (const auto& step : steps)
            for (int n = 0; n < 2 * l; ++n, x += step[0], y += step[1]) {
                if (std::abs(x - i) > sx || std::abs(y - j) > sy || x < 0 || x > W - 16 || y < 0 || y > H - h) continue;
                const int d = sad(org, 2 * x, 2 * y);
                if (d < best) {
                    best = d;
                    xb = x;
                    yb = y;
                }
            }
    }
    Match m{0, 0, 65536};
    for (int y = 2 * yb - (yb > 0); y <= 2 * yb + (yb < H - h); ++y)
        for (int x = 2 * xb - (xb > 0); x <= 2 * xb + (xb < W - 16); ++x) {
            const int d = sad(rec, x, y);
            if (d < m.d) m = {x, y, d};
        }
    return m;
}

// Vector for vector against the reference on one field (stride W): fine
// texture, coarse steps with many equal SADs (where the spiral order
// decides), a flat field; blocks in the middle and at the edges, 16 x 16
// and 16 x 8, square and oblong windows.
TEST(MotionEstimatorSearch, SpiralSearchEqualsTheExhaustiveSpiralVectorForVector) {
    constexpr int W = 96, H = 48;
    std::mt19937 rng(21);
    for (int content = 0; content < 3; ++content)
        for (unsigned seed = 1; seed <= 3; ++seed) {
            auto ref = Texture(W, H, seed * 13);
            if (content == 1)
                for (size_t n = 0; n < ref.size(); ++n) ref[n] = static_cast<uint8_t>(((n / W) / 4 + (n % W) / 5) % 3 * 60);
            if (content == 2) std::fill(ref.begin(), ref.end(), uint8_t{90});
            // The reconstruction differs a little from the source.
            auto rec = ref;
            for (uint8_t& v : rec) v = static_cast<uint8_t>(std::clamp(v + static_cast<int>(rng() % 7) - 3, 0, 255));
            for (const auto [dx, dy] : {std::array{3, -2}, std::array{-6, 4}, std::array{9, 0}, std::array{0, 0}}) {
                const auto cur = Shifted(ref, W, H, dx, dy);
                for (const auto [sx, sy, h] : {std::array{7, 7, 16}, std::array{7, 3, 8}, std::array{2, 5, 16},
                                               std::array{15, 15, 8}, std::array{1, 1, 16}})
                    for (const auto [i, j] : {std::array{32, 16}, std::array{0, 0}, std::array{80, 32},
                                              std::array{48, H - h}}) {
                        SCOPED_TRACE(::testing::Message() << "content " << content << " seed " << seed << " shift "
                                                          << dx << "," << dy << " window " << sx << "," << sy << " h "
                                                          << h << " block " << i << "," << j);
                        const Match m = MotionEstimator::FullSearch(ref.data(), rec.data(), cur.data(), i, j, sx, sy, h,
                                                                    W, H, W);
                        const Match e = SpiralReference(ref, rec, cur, i, j, sx, sy, h, W, H);
                        EXPECT_EQ(m.x, e.x);
                        EXPECT_EQ(m.y, e.y);
                        EXPECT_EQ(m.d, e.d);
                    }
            }
        }
}

TEST(MotionEstimatorSearch, SadStopsAfterTheRowThatReachesTheLimit) {
    std::vector<uint8_t> a(16 * 16, 10), b(16 * 16, 0);
    EXPECT_EQ(MotionEstimator::SadDistance(a.data(), b.data(), 16, 0, 0, 16, 1 << 30), 2560);
    EXPECT_EQ(MotionEstimator::SadDistance(a.data(), b.data(), 16, 0, 0, 16, 300), 320);  // two rows
    // Half-pel distances never stop early.
    std::vector<uint8_t> big(17 * 17, 10), zero(17 * 17, 0);
    EXPECT_EQ(MotionEstimator::SadDistance(big.data(), zero.data(), 17, 1, 1, 16, 1), 2560);
}

// Whole encodes: the picture reports' macroblock maps and the PSNR.
struct EncodeFigures {
    std::vector<std::string> reports;  // P pictures
    double psnr = 0;                   // mean luma PSNR
};

EncodeFigures EncodeWith(const std::string& seq, const std::string& out, int N, int M, int range, int mpeg1 = 1,
                         int progressive = 1, int fields = 0, float rate = 1150000.0f) {
    ostrel::platform::MessageRecorder messages;
    auto s = ostrel::test::mpegenc::Settings(out, mpeg1, N, M);
    s.motionRange = range;
    s.progressive = progressive;
    s.fieldPictures = fields;
    s.bitRate = rate;
    s.framePredFrameDct[0] = s.framePredFrameDct[1] = s.framePredFrameDct[2] = 0;
    ostrel::mpegenc::MpegEncoder enc;
    enc.sequencePath = seq;
    EncodeFigures f;
    int n = 0;
    enc.hooks.showDecodingInfo = [&](int, int, int, char type, const float mse[3], const float[3],
                                     const std::string& report, float) {
        if (type == 'P') f.reports.push_back(report);
        f.psnr += 10 * std::log10(65025.0 / std::max(mse[0], 1e-3f));
        ++n;
    };
    EXPECT_TRUE(enc.SetParameters(s));
    enc.LoadQuantMatrices();
    EXPECT_TRUE(enc.init());
    EXPECT_TRUE(enc.EncodeSequence());
    EXPECT_TRUE(enc.Close());
    f.psnr /= std::max(n, 1);
    return f;
}

// The macroblock map at the end of a picture report.
std::string Map(const std::string& report) { return report.substr(report.find("\r\n\r\n") + 4); }

TEST(MotionEstimatorEncode, StaticPicturesCodeEveryPMacroblockWithoutMotionCompensation) {
    ostrel::test::TempDir dir;
    constexpr int W = 64, H = 48, frames = 5;
    // Smooth, so that the I picture comes back almost exact.
    std::vector<uint8_t> still(W * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            still[y * W + x] = static_cast<uint8_t>(128 + 40 * std::sin(x * 0.1) * std::cos(y * 0.13));
    std::vector<uint8_t> bytes;
    for (int f = 0; f < frames; ++f) {
        bytes.insert(bytes.end(), still.begin(), still.end());
        bytes.insert(bytes.end(), W * H / 2, 128);
    }
    const std::string seq = dir.File("still.yuv");
    ostrel::test::WriteBytes(seq, bytes);
    ostrel::test::WriteText(dir.File("still.hdr"), ostrel::test::YuvHeaderText(H, W, 1, 2, frames));
    for (const int M : {1, 3}) {
        const EncodeFigures f = EncodeWith(seq, dir.File("still.mpg"), 12, M, 15, 1, 1, 0, 8e6f);
        ASSERT_FALSE(f.reports.empty());
        for (const std::string& r : f.reports) {
            // A slice's first and last macroblock cannot be skipped: one
            // without coded blocks is sent as a zero forward vector ("F").
            std::istringstream rows(Map(r));
            for (std::string row; std::getline(rows, row);) {
                if (row.size() < 3) continue;
                EXPECT_EQ(row.substr(1, row.size() - 3).find_first_not_of("0S"), std::string::npos) << r;
            }
        }
    }
}

TEST(MotionEstimatorEncode, MovingContentUsesVectorsAndGainsOverAShortSearch) {
    ostrel::test::TempDir dir;
    // Pans (2, 1) pels a frame, 6 pels between P pictures of M = 3: out of
    // reach of range 1.
    constexpr int W = 176, H = 144, frames = 10;
    const auto big = Texture(W + 2 * frames, H + frames, 9);
    std::vector<uint8_t> bytes;
    for (int f = 0; f < frames; ++f) {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) bytes.push_back(big[static_cast<size_t>(y + f) * (W + 2 * frames) + x + 2 * f]);
        bytes.insert(bytes.end(), W * H / 2, 128);
    }
    const std::string seq = dir.File("moving.yuv");
    ostrel::test::WriteBytes(seq, bytes);
    ostrel::test::WriteText(dir.File("moving.hdr"), ostrel::test::YuvHeaderText(H, W, 1, 2, frames));
    const EncodeFigures wide = EncodeWith(seq, dir.File("wide.mpg"), 12, 3, 15);
    const EncodeFigures narrow = EncodeWith(seq, dir.File("narrow.mpg"), 12, 3, 1);
    EXPECT_GT(wide.psnr, narrow.psnr + 0.3);
    size_t compensated = 0;
    for (const std::string& r : wide.reports) {
        const std::string map = Map(r);
        compensated += std::count_if(map.begin(), map.end(), [](char c) { return std::strchr("FfpBbDd", c); });
    }
    EXPECT_GT(compensated, wide.reports.size() * 99 / 2);  // most of 99 macroblocks a picture

    // Interlaced, M = 1, MPEG-2: frame pictures and field pictures both
    // find uses for dual prime on a steady pan.
    for (const int fields : {0, 1}) {
        const EncodeFigures m1 = EncodeWith(seq, dir.File("dual.mpg"), 12, 1, 15, 0, 0, fields, 3e6f);
        size_t dual = 0;
        for (const std::string& r : m1.reports) {
            const std::string map = Map(r);
            dual += std::count(map.begin(), map.end(), 'p');
        }
        EXPECT_GT(dual, 0u) << "fields " << fields;
    }
}

}  // namespace
