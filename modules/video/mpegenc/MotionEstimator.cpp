/*
 * Chooses a coding mode and motion vectors for the macroblocks of one picture and writes them,
 * with the resulting error, into an MbInfo array. SetPicture must run before EstimatePicture,
 * which keeps its arguments in members and then walks the macroblocks in raster order. For P and B
 * frame pictures it first fills results_ by pyramid searches over the whole picture, and
 * FrameMacroblock picks from them; FieldMacroblock runs its own spiral searches. Whole-pel steps
 * compare with the original reference, half-pel steps with the reconstructed one. Measure then
 * runs the real predictor, and its squared error decides between intra, zero-vector and
 * motion-compensated coding.
 */
#include "modules/video/mpegenc/MotionEstimator.h"

#include <algorithm>
#include <cstdlib>

#include "toolkit/dsp/CodecKernels.h"

namespace ostrel::mpegenc {

namespace {
// The limit is a squared error summed over 256 pels, so 2304 means 9 per pel. The zero-vector test
// uses it too: a zero vector with an error below it is kept without looking for a better one.
constexpr int kIntraLimit = 9 * 256;  // below this error a macroblock is never intra
// Larger than any real total: a 16 x 16 SAD ends at 65280 and a squared error at 16646400. A
// candidate holding it therefore loses every strict comparison.
constexpr int kNoDistance = 1 << 30;
// Left in a Match's distance when the search window was empty.
constexpr int kNoMatch = 1000000000;
constexpr int kHalfPelStart = 65536;  // above any 16 x 16 SAD

// The fields not set here keep MbInfo's defaults; the zero-vector candidates are measured with
// exactly those.
MbInfo Candidate(int mbType, int motionType) {
    MbInfo c;
    c.mb_type = mbType;
    c.motion_type = motionType;
    return c;
}

// Dual prime's scaling of an opposite-parity vector by 1/3, rounded.
int Third(int v) { return v >= 0 ? (v + 1) / 3 : -((1 - v) / 3); }
}  // namespace

// Only stores the geometry and picture parameters, so it must be called before EstimatePicture.
// width also serves as the luma stride, and height2 bounds the macroblock rows and the field
// searches.
void MotionEstimator::SetPicture(int height, int width, int height2, int width2, int mbWidth, int mbHeight,
                                 int pictStruct, int pictType, int M, int framePredDct, int topFirst) {
    height_ = height;
    width_ = width;
    height2_ = height2;
    width2_ = width2;
    mbWidth_ = mbWidth;
    mbHeight_ = mbHeight;
    pictStruct_ = pictStruct;
    pictType_ = pictType;
    M_ = M;
    framePredDct_ = framePredDct;
    topFirst_ = topFirst;
}

// ---------------------------------------------------------------------------
// Distances and searches

int MotionEstimator::SadDistance(const uint8_t* p1, const uint8_t* p2, int lx, int hx, int hy, int h, int limit) {
    // Once the limit is reached, the whole-pel result may be a partial sum, but it is then at
    // least the limit. Callers must therefore test it with "less than" and not use it as a true
    // distance. The half-pel path ignores the limit and returns the full sum.
    const dsp::CodecKernels& k = dsp::Kernels();
    if (!hx && !hy) {
        // Four rows at a time; the group that reaches the limit is summed
        // again row by row, so the stop row stays the same.
        int s = 0, j = 0;
        for (; j + 4 <= h; j += 4, p1 += 4 * lx, p2 += 4 * lx) {
            const int group = static_cast<int>(k.sadBlock(p1, lx, p2, lx, 16, 4));
            // Leaving here skips the loop's increments, so j, p1 and p2 still stand at the first
            // row of this group for the row loop below.
            if (s + group >= limit) break;
            s += group;
        }
        for (; j < h; ++j, p1 += lx, p2 += lx) {
            s += static_cast<int>(k.sadBlock(p1, lx, p2, lx, 16, 1));
            if (s >= limit) break;
        }
        return s;
    }
    // The buffer bounds h to 16 rows. The kernel index is 1 for a half-pel shift across, 2 for
    // down and 3 for both; 0 was handled above.
    uint8_t interpolated[16 * 16];
    k.mpegPut[hx + 2 * hy](interpolated, 16, p1, lx, 16, h);
    return static_cast<int>(k.sadBlock(interpolated, 16, p2, lx, 16, h));
}

// Halves both dimensions with a 1-2-1 filter across and down. The weights add up to 16, hence the
// shift by 4, which truncates: a flat area of 100 gives columns of 400 and 1600 >> 4 = 100. The
// output is packed with a stride of width / 2, whatever the source stride.
void MotionEstimator::Decimate2(const uint8_t* src, uint8_t* dst, int height, int width, int lx) {
    const int h2 = height / 2, w2 = width / 2;
    for (int y = 0; y < h2; ++y) {
        const uint8_t* row = src + static_cast<size_t>(2 * y) * lx;
        const uint8_t* above = y == 0 ? row : row - lx;  // the first row stands in for the one above it
        // The row below exists even for the last output row, because 2 * y + 1 is at most height -
        // 1; the same holds for column c + 1.
        const uint8_t* below = row + lx;
        uint8_t* out = dst + static_cast<size_t>(y) * w2;
        auto col = [&](int i) { return above[i] + 2 * row[i] + below[i]; };
        if (w2 > 0) out[0] = static_cast<uint8_t>((3 * col(0) + col(1)) >> 4);  // left of the first column: itself
        for (int x = 1; x < w2; ++x) {
            const int c = 2 * x;
            out[x] = static_cast<uint8_t>((col(c - 1) + 2 * col(c) + col(c + 1)) >> 4);
        }
    }
}

// Tries the whole-pel positions x0..x1, y0..y1, both ends included, given as absolute positions in
// ref rather than offsets from the block at (bx, by). The strict comparison lets the first of
// equal candidates in raster order win. An empty window returns (0, 0) with kNoMatch.
MotionEstimator::Match MotionEstimator::BlockSearch(const uint8_t* ref, const uint8_t* cur, int w, int h, int bx,
                                                    int by, int x0, int x1, int y0, int y1, int lx) {
    // Whole sums, a row of candidates at a time: a candidate abandoned part
    // way could never have won, so the winner is the same.
    const dsp::SadRowFn sadRow = dsp::Kernels().sadRow;
    Match best{0, 0, kNoMatch};
    const uint8_t* c0 = cur + static_cast<size_t>(by) * lx + bx;
    uint32_t sums[64];
    for (int y = y0; y <= y1; ++y) {
        const uint8_t* r = ref + static_cast<size_t>(y) * lx;
        // sums holds 64 results, so a wide row is cut into pieces: 100 candidates are taken as 64
        // and 36.
        for (int x = x0; x <= x1; x += 64) {
            const int count = std::min(64, x1 - x + 1);
            sadRow(r + x, lx, c0, lx, w, h, count, sums);
            for (int n = 0; n < count; ++n)
                if (static_cast<int>(sums[n]) < best.d) best = {x + n, y, static_cast<int>(sums[n])};
        }
    }
    if (best.d == kNoMatch) best.x = best.y = 0;
    return best;
}

// Like BlockSearch, but all positions, including bx and by, are in half-pels. The block must not
// exceed 16 x 16, the size of the interpolation buffer.
MotionEstimator::Match MotionEstimator::HalfPelSearch(const uint8_t* ref, const uint8_t* cur, int w, int h, int bx,
                                                      int by, int x0, int x1, int y0, int y1, int lx) {
    const dsp::CodecKernels& k = dsp::Kernels();
    Match best{0, 0, kNoMatch};
    const uint8_t* c0 = cur + static_cast<size_t>(by / 2) * lx + bx / 2;
    uint8_t interpolated[16 * 16];
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const int hx = x & 1, hy = y & 1;
            // The shift gives the whole-pel position and the low bit the half-pel shift: x = 37
            // reads from column 18, shifted by half a pel.
            const uint8_t* p = ref + static_cast<size_t>(y >> 1) * lx + (x >> 1);
            int s;
            if (!hx && !hy) {
                s = static_cast<int>(k.sadBlock(p, lx, c0, lx, w, h));
            } else {
                k.mpegPut[hx + 2 * hy](interpolated, 16, p, lx, w, h);
                s = static_cast<int>(k.sadBlock(interpolated, 16, c0, lx, w, h));
            }
            if (s < best.d) best = {x, y, s};
        }
    if (best.d == kNoMatch) best.x = best.y = 0;
    return best;
}

// lx is the stride of the source alone. A field is passed with half the height and twice the
// stride, while both reduced levels are stored packed.
void MotionEstimator::BuildPyramid(const uint8_t* src, int height, int width, int lx, Pyramid& p) {
    const int h2 = height / 2, w2 = width / 2;
    p.half.resize(static_cast<size_t>(h2) * w2);
    p.quarter.resize(static_cast<size_t>(h2 / 2) * (w2 / 2));
    Decimate2(src, p.half.data(), height, width, lx);
    Decimate2(p.half.data(), p.quarter.data(), h2, w2, w2);
}

// Builds both pyramids for this one call. EstimatePicture goes to SearchPyramid directly, so that
// one pyramid can serve several searches.
void MotionEstimator::PyramidSearch(const uint8_t* orgRef, const uint8_t* recRef, const uint8_t* cur, Match* out,
                                    int sx, int sy, int height, int width, int w, int h, int lx, int rows,
                                    int cols) {
    Pyramid refPyramid, curPyramid;
    BuildPyramid(orgRef, height, width, lx, refPyramid);
    BuildPyramid(cur, height, width, lx, curPyramid);
    SearchPyramid(refPyramid, curPyramid, orgRef, recRef, cur, out, sx, sy, height, width, w, h, lx, rows, cols);
}

// Searches from coarse to fine: the full range at quarter size, then one step around the doubled
// result at half size, at full size and finally in half-pels. m is both the result of one level
// and the start of the next, so the order matters. It ends as an absolute position in half-pels,
// not as a vector.
void MotionEstimator::SearchPyramid(const Pyramid& refPyramid, const Pyramid& curPyramid, const uint8_t* orgRef,
                                    const uint8_t* recRef, const uint8_t* cur, Match* out, int sx, int sy, int height,
                                    int width, int w, int h, int lx, int rows, int cols) {
    const int h2 = height / 2, w2 = width / 2, h4 = height / 4, w4 = width / 4;
    // Leaves room for the refinements. With sx = 15 the quarter level reaches 3, the half level 2
    // * 3 + 1 = 7 and the full level 2 * 7 + 1 = 15. Ranges from 0 to 6 give 0, so the quarter
    // level then tries just the block's own position.
    const int sx4 = (sx - 3) / 4, sy4 = (sy - 3) / 4;
    const uint8_t *ref2 = refPyramid.half.data(), *cur2 = curPyramid.half.data();
    const uint8_t *ref4 = refPyramid.quarter.data(), *cur4 = curPyramid.quarter.data();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            Match& m = out[static_cast<size_t>(r) * cols + c];
            int bx = c * w / 4, by = r * h / 4;
            // The window is clamped so that the candidate block stays inside the reduced
            // reference; the later levels clamp in the same way.
            m = BlockSearch(ref4, cur4, w / 4, h / 4, bx, by, std::max(0, bx - sx4),
                            std::min(bx + sx4, w4 - w / 4), std::max(0, by - sy4), std::min(by + sy4, h4 - h / 4), w4);
            bx = c * w / 2;
            by = r * h / 2;
            m = BlockSearch(ref2, cur2, w / 2, h / 2, bx, by, std::max(0, 2 * m.x - 1),
                            std::min(2 * m.x + 1, w2 - w / 2), std::max(0, 2 * m.y - 1),
                            std::min(2 * m.y + 1, h2 - h / 2), w2);
            bx = c * w;
            by = r * h;
            m = BlockSearch(orgRef, cur, w, h, bx, by, std::max(0, 2 * m.x - 1), std::min(2 * m.x + 1, width - w),
                            std::max(0, 2 * m.y - 1), std::min(2 * m.y + 1, height - h), lx);
            // The last step compares with the reconstructed reference. The upper bounds are even,
            // so a block at the right or bottom edge is not interpolated beyond the picture.
            m = HalfPelSearch(recRef, cur, w, h, 2 * bx, 2 * by, std::max(0, 2 * m.x - 1),
                              std::min(2 * m.x + 1, 2 * (width - w)), std::max(0, 2 * m.y - 1),
                              std::min(2 * m.y + 1, 2 * (height - h)), lx);
        }
}

// Spiral search around the block's own position: whole-pels against the original reference, then
// the half-pels around the winner against the reconstructed one. Because a candidate must be
// strictly better, equal distances go to the one met first, on the ring nearest the centre. The
// result is an absolute position in half-pels.
MotionEstimator::Match MotionEstimator::FullSearch(const uint8_t* orgRef, const uint8_t* recRef, const uint8_t* cur,
                                                   int i, int j, int sx, int sy, int h, int width, int height,
                                                   int lx) {
    const uint8_t* c = cur + static_cast<size_t>(j) * lx + i;
    const int xlo = std::max(0, i - sx), xhi = std::min(i + sx, width - 16);
    const int ylo = std::max(0, j - sy), yhi = std::min(j + sy, height - h);
    int xb = i, yb = j;
    int best = SadDistance(orgRef + static_cast<size_t>(j) * lx + i, c, lx, 0, 0, h, kHalfPelStart);
    // The rings follow the larger range; positions beyond the smaller range or outside the picture
    // are walked over but not measured.
    const int rings = std::max(sx, sy);
    for (int l = 1; l <= rings; ++l) {
        int x = i - l, y = j - l;
        // Ring l has 8 * l positions, 2 * l to a side, starting at its upper left corner. For l =
        // 1 steps 0 and 1 go right, 2 and 3 down, 4 and 5 left, 6 and 7 up.
        for (int step = 0; step < 8 * l; ++step) {
            if (x >= xlo && x <= xhi && y >= ylo && y <= yhi) {
                // The best distance so far is the limit. An abandoned candidate returns at least
                // that much and so fails the test below.
                const int d = SadDistance(orgRef + static_cast<size_t>(y) * lx + x, c, lx, 0, 0, h, best);
                if (d < best) {
                    best = d;
                    xb = x;
                    yb = y;
                }
            }
            const int side = step / (2 * l);  // right, down, left, up
            if (side == 0) ++x;
            else if (side == 1) ++y;
            else if (side == 2) --x;
            else --y;
        }
    }
    Match m{0, 0, kHalfPelStart};
    // Half-pel neighbours outside the picture are left out. At width 720 the last whole-pel column
    // is 704, so x runs from 1407 to 1408 and not to 1409.
    const int x0 = xb == 0 ? 0 : 2 * xb - 1, x1 = 2 * xb == 2 * (width - 16) ? 2 * xb : 2 * xb + 1;
    const int y0 = yb == 0 ? 0 : 2 * yb - 1, y1 = 2 * yb == 2 * (height - h) ? 2 * yb : 2 * yb + 1;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const int d = SadDistance(recRef + static_cast<size_t>(y >> 1) * lx + (x >> 1), c, lx, x & 1, y & 1, h,
                                      kHalfPelStart);
            if (d < m.d) m = {x, y, d};
        }
    return m;
}

// ---------------------------------------------------------------------------
// The picture

void MotionEstimator::EstimatePicture(const uint8_t* pastOrg, const uint8_t* futureOrg, const uint8_t* cur,
                                      uint8_t* const pastRec[3], uint8_t* const futureRec[3],
                                      uint8_t* const curRec[3], uint8_t* const scratch[3], int sxf, int syf, int sxb,
                                      int syb, MbInfo* mbi, int secondField, int ipFlag) {
    // These are borrowed pointers for the helpers below; the buffers must stay valid until the
    // call returns.
    pastOrg_ = pastOrg;
    futureOrg_ = futureOrg;
    cur_ = cur;
    past_ = pastRec;
    future_ = futureRec;
    curRec_ = curRec;
    scratch_ = scratch;
    sxf_ = sxf;
    syf_ = syf;
    sxb_ = sxb;
    syb_ = syb;
    secondField_ = secondField;
    ipFlag_ = ipFlag;

    if (pictStruct_ == FRAME_PICTURE && pictType_ != I_TYPE) {
        const size_t mbs = static_cast<size_t>(mbWidth_) * mbHeight_;
        // Clears all the result tables, so no match of an earlier picture remains in a table that
        // this picture does not search.
        for (auto& r : results_) r.assign(mbs, Match{});
        // Pyramids once per picture and reference: a field search reads
        // the fields', the frame search the frame's.
        const int fields = framePredDct_ ? 0 : 2;
        // Pyramid 0 is the frame, 1 the top field and 2 the bottom field. A field starts at its
        // own first row and steps over two frame rows.
        BuildPyramid(cur, height_, width_, width_, curPyramid_[0]);
        for (int cp = 0; cp < fields; ++cp)
            BuildPyramid(cur + cp * width_, height_ / 2, width_, 2 * width_, curPyramid_[1 + cp]);
        // P pictures search just the past reference, B pictures also the future one.
        const int directions = pictType_ == B_TYPE ? 2 : 1;
        for (int s = 0; s < directions; ++s) {
            const uint8_t* org = s ? futureOrg : pastOrg;
            const uint8_t* rec = s ? futureRec[0] : pastRec[0];
            const int sx = s ? sxb : sxf, sy = s ? syb : syf;
            BuildPyramid(org, height_, width_, width_, refPyramid_[0]);
            SearchPyramid(refPyramid_[0], curPyramid_[0], org, rec, cur, results_[s].data(), sx, sy, height_, width_,
                          16, 16, width_, mbHeight_, mbWidth_);
            for (int rp = 0; rp < fields; ++rp)
                BuildPyramid(org + rp * width_, height_ / 2, width_, 2 * width_, refPyramid_[1 + rp]);
            // Pairs both current fields with both reference fields. A macroblock has 8 rows in
            // each field, and sy is halved because a field row spans two frame rows.
            for (int cp = 0; cp < fields; ++cp)
                for (int rp = 0; rp < 2; ++rp)
                    SearchPyramid(refPyramid_[1 + rp], curPyramid_[1 + cp], org + rp * width_, rec + rp * width_,
                                  cur + cp * width_, results_[FieldSearch(s, rp, cp)].data(), sx, sy / 2, height_ / 2,
                                  width_, 16, 8, 2 * width_, mbHeight_, mbWidth_);
        }
    }

    // k must match the r * cols + c index that SearchPyramid used, so mbWidth_ has to equal the
    // number of 16-pel steps in width_.
    int k = 0;
    for (int j = 0; j < height2_; j += 16)
        for (int i = 0; i < width_; i += 16, ++k) {
            // Reset first, because the intra and zero-vector decisions set just a few of the
            // fields.
            mbi[k] = MbInfo{};
            if (pictStruct_ == FRAME_PICTURE) FrameMacroblock(i, j, k, mbi[k]);
            else FieldMacroblock(i, j, mbi[k]);
        }
}

// Predicts the candidate from the reconstructed pictures into scratch_, overwriting the previous
// candidate there, and compares the luma with the original. base and stride select the frame's
// rows or those of one field; row0 and rows count in that stride.
MotionEstimator::Distance MotionEstimator::Measure(const MbInfo& c, int i, int j, size_t base, int stride, int row0,
                                                   int rows) {
    enc_.Predict(past_, future_, curRec_, scratch_, i, j, c, secondField_, 1);
    Distance d;
    const size_t start = base + static_cast<size_t>(row0) * stride + i;
    const uint8_t* s = cur_ + start;
    const uint8_t* p = scratch_[0] + start;
    for (int r = 0; r < rows; ++r, s += stride, p += stride)
        for (int x = 0; x < 16; ++x) {
            const int e = s[x] - p[x];
            d.sad += std::abs(e);
            d.sse += e * e;
        }
    return d;
}

// Returns 256 times the variance, the squared error left after removing the block's mean. That
// puts it on the same scale as Measure's sse. For 128 pels of 100 and 128 of 102 it gives 2611712
// - 2611456 = 256.
int MotionEstimator::Variance16(const uint8_t* p, int lx) const {
    int64_t s = 0, s2 = 0;
    for (int j = 0; j < 16; ++j, p += lx)
        for (int i = 0; i < 16; ++i) {
            s += p[i];
            s2 += p[i] * p[i];
        }
    return static_cast<int>(s2 - (s * s) / 256);
}

// ---------------------------------------------------------------------------
// Frame pictures: the candidates come from the searches above.
void MotionEstimator::FrameMacroblock(int i, int j, int k, MbInfo& mb) {
    // var starts as the intra cost and is replaced by the prediction's squared error if the
    // macroblock is predicted, so mb.var always belongs to the mode chosen.
    int var = Variance16(cur_ + static_cast<size_t>(j) * width_ + i, width_);
    if (pictType_ == I_TYPE) {
        mb.mb_type = MB_INTRA;
        mb.var = var;
        return;
    }
    // For single-direction frame and field candidates sad is taken from the searches, while sse is
    // measured on the actual prediction.
    struct Choice {
        MbInfo cand;
        Distance total;
    };
    auto frameCandidate = [&](int dir) {
        const int s = dir == MB_FORWARD ? 0 : 1;
        const Match& m = results_[s][k];
        Choice c{Candidate(dir, MC_FRAME), {}};
        // Turns the absolute half-pel position into a vector: at i = 16, m.x = 37 gives 37 - 32 =
        // 5, or 2.5 pels to the right.
        c.cand.MV[0][s][0] = m.x - 2 * i;
        c.cand.MV[0][s][1] = m.y - 2 * j;
        c.total = {m.d, Frame(c.cand, i, j).sse};
        return c;
    };
    // Per field the same parity unless the other is strictly better; field
    // vectors are kept in frame units (vertical doubled).
    auto fieldCandidate = [&](int dir) {
        const int s = dir == MB_FORWARD ? 0 : 1;
        Choice c{Candidate(dir, MC_FIELD), {}};
        int sad = 0;
        for (int cp = 0; cp < 2; ++cp) {
            const Match& same = results_[FieldSearch(s, cp, cp)][k];
            const Match& other = results_[FieldSearch(s, 1 - cp, cp)][k];
            const bool useOther = other.d < same.d;
            const Match& m = useOther ? other : same;
            c.cand.mv_field_sel[cp][s] = useOther ? 1 - cp : cp;
            c.cand.MV[cp][s][0] = m.x - 2 * i;
            // The macroblock starts at field row j / 2, which is j in half-pels. At j = 32, m.y =
            // 35 is a field vector of 3 and is stored as 6.
            c.cand.MV[cp][s][1] = 2 * (m.y - j);
            sad += m.d;
        }
        c.total = {sad, Frame(c.cand, i, j).sse};
        return c;
    };
    // Joins the forward vectors of f with the backward vectors of b. They were searched
    // separately, so the averaged prediction has no search distance and both totals must be
    // measured.
    auto interpolated = [&](const Choice& f, const Choice& b) {
        Choice c{f.cand, {}};
        c.cand.mb_type = MB_FORWARD | MB_BACKWARD;
        for (int v = 0; v < 2; ++v) {
            c.cand.mv_field_sel[v][1] = b.cand.mv_field_sel[v][1];
            c.cand.MV[v][1][0] = b.cand.MV[v][1][0];
            c.cand.MV[v][1][1] = b.cand.MV[v][1][1];
        }
        c.total = Frame(c.cand, i, j);
        return c;
    };
    // Dual prime from each of the four field searches (reference parity
    // outer); the derived vectors must stay inside the picture.
    auto dualPrime = [&]() {
        // If no combination fits into the picture, this distance remains and dual prime cannot be
        // chosen.
        Choice best{{}, {kNoDistance, kNoDistance}};
        // Vertical positions here are in field half-pels: 2 * (height / 2 - 8) = height - 16.
        const int xmax = 2 * (width_ - 16), ymax = height_ - 16;
        for (int rp = 0; rp < 2; ++rp)
            for (int cp = 0; cp < 2; ++cp) {
                const Match& m = results_[FieldSearch(0, rp, cp)][k];
                int is = m.x - 2 * i, js = m.y - j;
                if (rp != cp) {
                    // Of the two opposite-parity searches, only that of the later current field is
                    // used, which lies three field periods from its reference field. Two thirds of
                    // its vector covers the two periods between fields of equal parity: 10 becomes
                    // Third(20) = 7. topFirst_ is compared with a field index, so it must be 0 or
                    // 1.
                    if (topFirst_ != cp) continue;
                    js += cp == 0 ? 1 : -1;
                    is = Third(2 * is);
                    js = Third(2 * js);
                }
                const int ax = 2 * i + is, ay = j + js;
                if (ax < 0 || ax > xmax || ay < 0 || ay > ymax) continue;
                // The opposite-parity fields lie one and three field periods apart, against two
                // for the base vector, so it is scaled by 1/2 and 3/2. Halves round away from
                // zero: 5 gives 3 and 8, -5 gives -3 and -8. The final -1 and +1 allow for the
                // line offset between the fields.
                const int a = topFirst_ ? 1 : 3, b = topFirst_ ? 3 : 1;
                const int tbx = (a * is + (is > 0)) >> 1, tby = ((a * js + (js > 0)) >> 1) - 1;
                const int btx = (b * is + (is > 0)) >> 1, bty = ((b * js + (js > 0)) >> 1) + 1;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int x0 = 2 * i + tbx + dx, y0 = j + tby + dy;
                        const int x1 = 2 * i + btx + dx, y1 = j + bty + dy;
                        if (x0 < 0 || x0 > xmax || y0 < 0 || y0 > ymax || x1 < 0 || x1 > xmax || y1 < 0 ||
                            y1 > ymax)
                            continue;
                        MbInfo c = Candidate(MB_FORWARD, MC_DMV);
                        c.MV[0][0][0] = is;
                        // The base vector is stored in frame units like the other field vectors,
                        // hence the doubling.
                        c.MV[0][0][1] = 2 * js;
                        c.dmvector[0] = dx;
                        c.dmvector[1] = dy;
                        const Distance d = Frame(c, i, j);
                        // The squared error ranks the dual prime variants; the choice against
                        // frame and field prediction below uses sad.
                        if (d.sse < best.total.sse) best = {c, d};
                    }
            }
        return best;
    };

    if (pictType_ == P_TYPE) {
        Choice chosen;
        if (framePredDct_) {
            chosen = frameCandidate(MB_FORWARD);
        } else {
            const Choice frame = frameCandidate(MB_FORWARD);
            const Choice field = fieldCandidate(MB_FORWARD);
            const Choice dual = M_ == 1 ? dualPrime() : Choice{{}, {kNoDistance, kNoDistance}};
            // Dual prime must be strictly better than both others, and a tie between frame and
            // field goes to frame, which needs one vector instead of two.
            if (M_ == 1 && dual.total.sad < frame.total.sad && dual.total.sad < field.total.sad) chosen = dual;
            else if (frame.total.sad <= field.total.sad) chosen = frame;
            else chosen = field;
        }
        const int vmc = chosen.total.sse;
        // Intra needs both conditions. With var 3000 an error of 3500 is coded intra; with var
        // 1000 an error of 2000 is still predicted, being below 2304.
        if (vmc > var && vmc >= kIntraLimit) {
            mb.mb_type = MB_INTRA;
        } else {
            const int vzero = Frame(Candidate(MB_FORWARD, MC_FRAME), i, j).sse;
            // The vector must cut the zero vector's error by more than a fifth. With vmc = 4000 a
            // vzero of 5000 still keeps the zero vector, while 5001 gives way. Type 0 then marks a
            // macroblock without a coded vector.
            if (4 * vzero > 5 * vmc && vzero >= kIntraLimit) {
                mb = chosen.cand;
                var = vmc;
            } else {
                mb.mb_type = 0;
                mb.motion_type = MC_FRAME;
                var = vzero;
            }
        }
        mb.var = var;
        return;
    }

    // B pictures.
    Choice chosen;
    // With frame prediction alone the candidates are ranked by squared error, and ties go to
    // forward, then backward. The other branch ranks by sad.
    if (framePredDct_) {
        const Choice f = frameCandidate(MB_FORWARD), b = frameCandidate(MB_BACKWARD);
        const Choice fb = interpolated(f, b);
        if (f.total.sse <= b.total.sse && f.total.sse <= fb.total.sse) chosen = f;
        else if (b.total.sse <= fb.total.sse) chosen = b;
        else chosen = fb;
    } else {
        const Choice ff = frameCandidate(MB_FORWARD), fd = fieldCandidate(MB_FORWARD);
        const Choice bf = frameCandidate(MB_BACKWARD), bd = fieldCandidate(MB_BACKWARD);
        const Choice iff = interpolated(ff, bf), ifd = interpolated(fd, bd);
        const int a = iff.total.sad, b = ifd.total.sad, c = ff.total.sad, d = fd.total.sad, e = bf.total.sad,
                  g = bd.total.sad;
        // Each test compares with the candidates after it, which is enough to find a minimum. Ties
        // fall to the later candidate: if all six are equal, backward field prediction is taken.
        if (a < b && a < c && a < d && a < e && a < g) chosen = iff;
        else if (b < c && b < d && b < e && b < g) chosen = ifd;
        else if (c < d && c < e && c < g) chosen = ff;
        else if (d < e && d < g) chosen = fd;
        else if (e < g) chosen = bf;
        else chosen = bd;
    }
    // B pictures have no zero-vector shortcut; the chosen vectors are kept unless intra wins.
    const int vmc = chosen.total.sse;
    if (vmc > var && vmc >= kIntraLimit) {
        mb.mb_type = MB_INTRA;
    } else {
        mb = chosen.cand;
        var = vmc;
    }
    mb.var = var;
}

// Field pictures: a 16 x 16 field candidate or two 16 x 8 halves from
// either reference field (the top field wins ties), each by spiral search.
void MotionEstimator::FieldMacroblock(int i, int j, MbInfo& mb) {
    // From here on j counts rows of the field. base is the field's first row in the frame buffer,
    // and the doubled stride skips the other field.
    const int field = pictStruct_ == BOTTOM_FIELD ? 1 : 0;
    const size_t base = static_cast<size_t>(field) * width_;
    const int stride = 2 * width_;
    const uint8_t* curField = cur_ + base;
    int var = Variance16(curField + static_cast<size_t>(j) * stride + i, stride);
    if (pictType_ == I_TYPE) {
        mb.mb_type = MB_INTRA;
        mb.var = var;
        return;
    }
    struct Choice {
        MbInfo cand;
        Distance total;
    };
    // A second P field predicts its opposite parity from the current frame's
    // first field; in the second field of an I frame that is the only
    // reference.
    auto reference = [&](int dir, int select, const uint8_t*& org, const uint8_t*& rec) {
        const bool current = dir == MB_FORWARD && pictType_ == P_TYPE && secondField_ && select != field;
        // The whole-pel search reads the first field's original and the half-pel search its
        // reconstruction, so curRec_ must already hold the coded first field.
        org = (current ? cur_ : dir == MB_FORWARD ? pastOrg_ : futureOrg_) + select * width_;
        rec = (current ? curRec_[0] : dir == MB_FORWARD ? past_[0] : future_[0]) + select * width_;
    };
    auto usable = [&](int dir, int select) { return !(dir == MB_FORWARD && ipFlag_ && select == field); };
    // Search results per reference field: [select][0] the 16 x 16 block,
    // [select][1 + half] the 16 x 8 halves.
    auto estimate = [&](int dir, Match out[2][3]) {
        const int sx = dir == MB_FORWARD ? sxf_ : sxb_, sy = dir == MB_FORWARD ? syf_ : syb_;
        for (int select = 0; select < 2; ++select) {
            if (!usable(dir, select)) {
                // 65536 exceeds any real 16 x 16 SAD (65280 at most), so the strict comparisons
                // below choose the other field, whichever of the two is excluded.
                for (int n = 0; n < 3; ++n) out[select][n] = {2 * i, 2 * j, 65536};
                continue;
            }
            const uint8_t *org, *rec;
            reference(dir, select, org, rec);
            out[select][0] = FullSearch(org, rec, curField, i, j, sx, sy, 16, width_, height2_, stride);
            for (int half = 0; half < 2; ++half)
                out[select][1 + half] =
                    FullSearch(org, rec, curField, i, j + 8 * half, sx, sy, 8, width_, height2_, stride);
        }
    };
    auto fieldCandidate = [&](int dir, Match res[2][3]) {
        const int s = dir == MB_FORWARD ? 0 : 1;
        const int select = res[1][0].d < res[0][0].d ? 1 : 0;
        Choice c{Candidate(dir, MC_FIELD), {}};
        c.cand.mv_field_sel[0][s] = select;
        c.cand.MV[0][s][0] = res[select][0].x - 2 * i;
        // Vertical vectors stay in field half-pels here, without the doubling that FrameMacroblock
        // applies to its field vectors.
        c.cand.MV[0][s][1] = res[select][0].y - 2 * j;
        c.total = {res[select][0].d, Measure(c.cand, i, j, base, stride, j, 16).sse};
        return c;
    };
    auto halvesCandidate = [&](int dir, Match res[2][3]) {
        const int s = dir == MB_FORWARD ? 0 : 1;
        Choice c{Candidate(dir, MC_16X8), {}};
        int sad = 0;
        for (int half = 0; half < 2; ++half) {
            const int select = res[1][1 + half].d < res[0][1 + half].d ? 1 : 0;
            const Match& m = res[select][1 + half];
            c.cand.mv_field_sel[half][s] = select;
            c.cand.MV[half][s][0] = m.x - 2 * i;
            // The lower half starts 8 rows further down: at j = 16 its origin is 2 * 24 = 48, so
            // m.y = 51 gives a vector of 3.
            c.cand.MV[half][s][1] = m.y - 2 * (j + 8 * half);
            sad += m.d;
        }
        // The two search distances are added, but the prediction is measured once over all 16 rows
        // with both halves' vectors in place.
        c.total = {sad, Measure(c.cand, i, j, base, stride, j, 16).sse};
        return c;
    };
    auto interpolated = [&](const Choice& f, const Choice& b) {
        Choice c{f.cand, {}};
        c.cand.mb_type = MB_FORWARD | MB_BACKWARD;
        for (int v = 0; v < 2; ++v) {
            c.cand.mv_field_sel[v][1] = b.cand.mv_field_sel[v][1];
            c.cand.MV[v][1][0] = b.cand.MV[v][1][0];
            c.cand.MV[v][1][1] = b.cand.MV[v][1][1];
        }
        c.total = Measure(c.cand, i, j, base, stride, j, 16);
        return c;
    };

    Match fwd[2][3];
    estimate(MB_FORWARD, fwd);
    if (pictType_ == P_TYPE) {
        const Choice fieldC = fieldCandidate(MB_FORWARD, fwd);
        const Choice halves = halvesCandidate(MB_FORWARD, fwd);
        Choice dual{{}, {kNoDistance, kNoDistance}};
        // The base vector comes from the same-parity field, which may not be used when ipFlag_ is
        // set; dual then keeps kNoDistance and cannot win.
        if (M_ == 1 && !ipFlag_) {
            // From the same-parity vector, with the opposite parity one field
            // line towards the current field.
            const int mvx = fwd[field][0].x - 2 * i, mvy = fwd[field][0].y - 2 * j;
            // Half the vector, rounded away from zero, plus the line offset. In a top field mvy =
            // 4 gives 2 - 1 = 1.
            const int ox = (mvx + (mvx > 0)) >> 1, oy = ((mvy + (mvy > 0)) >> 1) + (field ? 1 : -1);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int x = 2 * i + ox + dx, y = 2 * j + oy + dy;
                    // Just the derived position needs a check; the base vector came from a search
                    // that stays inside the picture.
                    if (x < 0 || x > 2 * (width_ - 16) || y < 0 || y > 2 * (height2_ - 16)) continue;
                    MbInfo c = Candidate(MB_FORWARD, MC_DMV);
                    c.MV[0][0][0] = mvx;
                    c.MV[0][0][1] = mvy;
                    c.dmvector[0] = dx;
                    c.dmvector[1] = dy;
                    const Distance d = Measure(c, i, j, base, stride, j, 16);
                    if (d.sse < dual.total.sse) dual = {c, d};
                }
        }
        Choice chosen;
        if (dual.total.sad < fieldC.total.sad && dual.total.sad < halves.total.sad) chosen = dual;
        else if (fieldC.total.sad <= halves.total.sad) chosen = fieldC;
        else chosen = halves;
        const int vmc = chosen.total.sse;
        if (vmc > var && vmc >= kIntraLimit) {
            mb.mb_type = MB_INTRA;
        } else {
            MbInfo zero = Candidate(MB_FORWARD, MC_FIELD);
            // The zero vector has to point at the field's own parity, so the selector is set both
            // here and in the result below.
            zero.mv_field_sel[0][0] = field;
            // With ipFlag_ set the same-parity field is no valid reference, so the zero vector is
            // neither measured nor allowed; the 0 is never compared.
            const int vzero = ipFlag_ ? 0 : Measure(zero, i, j, base, stride, j, 16).sse;
            if (ipFlag_ || (4 * vzero > 5 * vmc && vzero >= kIntraLimit)) {
                mb = chosen.cand;
                var = vmc;
            } else {
                mb.mb_type = 0;
                mb.motion_type = MC_FIELD;
                mb.mv_field_sel[0][0] = field;
                var = vzero;
            }
        }
        mb.var = var;
        return;
    }

    Match bwd[2][3];
    estimate(MB_BACKWARD, bwd);
    const Choice ff = fieldCandidate(MB_FORWARD, fwd), fh = halvesCandidate(MB_FORWARD, fwd);
    const Choice bf = fieldCandidate(MB_BACKWARD, bwd), bh = halvesCandidate(MB_BACKWARD, bwd);
    const Choice iff = interpolated(ff, bf), ifh = interpolated(fh, bh);
    const int a = iff.total.sad, b = ifh.total.sad, c = ff.total.sad, d = fh.total.sad, e = bf.total.sad,
              g = bh.total.sad;
    Choice chosen;
    // Same scheme as for B frame pictures, with 16 x 8 halves in place of field prediction: a
    // minimum of sad is taken and ties go to the later candidate.
    if (a < b && a < c && a < d && a < e && a < g) chosen = iff;
    else if (b < c && b < d && b < e && b < g) chosen = ifh;
    else if (c < d && c < e && c < g) chosen = ff;
    else if (d < e && d < g) chosen = fh;
    else if (e < g) chosen = bf;
    else chosen = bh;
    const int vmc = chosen.total.sse;
    if (vmc > var && vmc >= kIntraLimit) {
        mb.mb_type = MB_INTRA;
    } else {
        mb = chosen.cand;
        var = vmc;
    }
    mb.var = var;
}

}  // namespace ostrel::mpegenc
