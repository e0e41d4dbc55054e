#include "modules/video/mpegenc/MotionEstimator.h"

#include <cstdlib>

namespace ostrel::mpegenc {

namespace {
constexpr int kIntraLimit = 9 * 256;  // below this error a macroblock is never intra
constexpr int kNoDistance = 1 << 30;

MbInfo Candidate(int mbType, int motionType) {
    MbInfo c;
    c.mb_type = mbType;
    c.motion_type = motionType;
    return c;
}
}  // namespace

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

void MotionEstimator::EstimatePicture(const uint8_t*, const uint8_t*, const uint8_t* cur, uint8_t* const pastRec[3],
                                      uint8_t* const futureRec[3], uint8_t* const curRec[3],
                                      uint8_t* const scratch[3], int, int, int, int, MbInfo* mbi, int secondField,
                                      int ipFlag) {
    cur_ = cur;
    past_ = pastRec;
    future_ = futureRec;
    curRec_ = curRec;
    scratch_ = scratch;
    secondField_ = secondField;
    ipFlag_ = ipFlag;
    int k = 0;
    for (int j = 0; j < height2_; j += 16)
        for (int i = 0; i < width_; i += 16, ++k) {
            mbi[k] = MbInfo{};
            if (pictStruct_ == FRAME_PICTURE) FrameMacroblock(i, j, mbi[k]);
            else FieldMacroblock(i, j, mbi[k]);
        }
}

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

int MotionEstimator::Variance16(const uint8_t* p, int lx) const {
    int64_t s = 0, s2 = 0;
    for (int j = 0; j < 16; ++j, p += lx)
        for (int i = 0; i < 16; ++i) {
            s += p[i];
            s2 += p[i] * p[i];
        }
    return static_cast<int>(s2 - (s * s) / 256);
}

// Frame pictures. The candidates of one direction: the frame prediction and
// the field prediction whose selects (per field, same parity unless the
// other is strictly better) come from the two field searches.
void MotionEstimator::FrameMacroblock(int i, int j, MbInfo& mb) {
    int var = Variance16(cur_ + static_cast<size_t>(j) * width_ + i, width_);
    if (pictType_ == I_TYPE) {
        mb.mb_type = MB_INTRA;
        mb.var = var;
        return;
    }
    struct Choice {
        MbInfo cand;
        Distance total;
    };
    auto frameCandidate = [&](int dir) {
        Choice c{Candidate(dir, MC_FRAME), {}};
        c.total = Frame(c.cand, i, j);
        return c;
    };
    auto fieldCandidate = [&](int dir) {
        const int s = dir == MB_FORWARD ? 0 : 1;
        MbInfo same = Candidate(dir, MC_FIELD), other = same;
        same.mv_field_sel[0][s] = 0;
        same.mv_field_sel[1][s] = 1;
        other.mv_field_sel[0][s] = 1;
        other.mv_field_sel[1][s] = 0;
        const Distance topSame = FrameField(same, i, j, 0), bottomSame = FrameField(same, i, j, 1);
        const Distance topOther = FrameField(other, i, j, 0), bottomOther = FrameField(other, i, j, 1);
        Choice c{Candidate(dir, MC_FIELD), {}};
        const bool topFromBottom = topOther.sad < topSame.sad;
        const bool bottomFromTop = bottomOther.sad < bottomSame.sad;
        c.cand.mv_field_sel[0][s] = topFromBottom ? 1 : 0;
        c.cand.mv_field_sel[1][s] = bottomFromTop ? 0 : 1;
        c.total.sad = (topFromBottom ? topOther : topSame).sad + (bottomFromTop ? bottomOther : bottomSame).sad;
        c.total.sse = (topFromBottom ? topOther : topSame).sse + (bottomFromTop ? bottomOther : bottomSame).sse;
        return c;
    };
    auto interpolated = [&](const Choice& f, const Choice& b) {
        Choice c{f.cand, {}};
        c.cand.mb_type = MB_FORWARD | MB_BACKWARD;
        c.cand.mv_field_sel[0][1] = b.cand.mv_field_sel[0][1];
        c.cand.mv_field_sel[1][1] = b.cand.mv_field_sel[1][1];
        c.total = Frame(c.cand, i, j);
        return c;
    };

    if (pictType_ == P_TYPE) {
        Choice chosen;
        if (framePredDct_) {
            chosen = frameCandidate(MB_FORWARD);
        } else {
            const Choice frame = frameCandidate(MB_FORWARD);
            const Choice field = fieldCandidate(MB_FORWARD);
            Choice dual{{}, {kNoDistance, kNoDistance}};
            if (M_ == 1) {
                // Same-parity vector zero; the derived opposite-parity
                // vectors must stay inside the picture.
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int fieldRow = j / 2;
                        const int y0 = 2 * fieldRow + dy - 1, y1 = 2 * fieldRow + dy + 1;
                        const int x = 2 * i + dx;
                        if (x < 0 || x > 2 * (width_ - 16) || y0 < 0 || y1 > 2 * (height_ / 2 - 8) || y1 < 0 ||
                            y0 > 2 * (height_ / 2 - 8))
                            continue;
                        MbInfo c = Candidate(MB_FORWARD, MC_DMV);
                        c.dmvector[0] = dx;
                        c.dmvector[1] = dy;
                        const Distance d = Frame(c, i, j);
                        if (d.sse < dual.total.sse) dual = {c, d};
                    }
            }
            if (M_ == 1 && dual.total.sad < frame.total.sad && dual.total.sad < field.total.sad) chosen = dual;
            else if (frame.total.sad <= field.total.sad) chosen = frame;
            else chosen = field;
        }
        const int vmc = chosen.total.sse;
        if (vmc > var && vmc >= kIntraLimit) {
            mb.mb_type = MB_INTRA;
        } else {
            const int vzero = Frame(Candidate(MB_FORWARD, MC_FRAME), i, j).sse;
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
        if (a < b && a < c && a < d && a < e && a < g) chosen = iff;
        else if (b < c && b < d && b < e && b < g) chosen = ifd;
        else if (c < d && c < e && c < g) chosen = ff;
        else if (d < e && d < g) chosen = fd;
        else if (e < g) chosen = bf;
        else chosen = bd;
    }
    const int vmc = chosen.total.sse;
    if (vmc > var && vmc >= kIntraLimit) {
        mb.mb_type = MB_INTRA;
    } else {
        mb = chosen.cand;
        var = vmc;
    }
    mb.var = var;
}

// Field pictures: one field of 16 x 16, or two 16 x 8 halves, each from
// either reference field (the top field wins ties).
void MotionEstimator::FieldMacroblock(int i, int j, MbInfo& mb) {
    const int field = pictStruct_ == BOTTOM_FIELD ? 1 : 0;
    const size_t base = static_cast<size_t>(field) * width_;
    const int stride = 2 * width_;
    int var = Variance16(cur_ + base + static_cast<size_t>(j) * stride + i, stride);
    if (pictType_ == I_TYPE) {
        mb.mb_type = MB_INTRA;
        mb.var = var;
        return;
    }
    struct Choice {
        MbInfo cand;
        Distance total;
    };
    // In the second field of an I frame only the first field is a reference.
    auto usable = [&](int select) { return !(ipFlag_ && select == field); };
    auto fieldCandidate = [&](int dir) {
        const int s = dir == MB_FORWARD ? 0 : 1;
        Choice best{{}, {kNoDistance, kNoDistance}};
        for (int select = 0; select < 2; ++select) {
            if (dir == MB_FORWARD && !usable(select)) continue;
            MbInfo c = Candidate(dir, MC_FIELD);
            c.mv_field_sel[0][s] = select;
            const Distance d = Measure(c, i, j, base, stride, j, 16);
            if (d.sad < best.total.sad) best = {c, d};
        }
        return best;
    };
    auto halvesCandidate = [&](int dir) {
        const int s = dir == MB_FORWARD ? 0 : 1;
        Choice c{Candidate(dir, MC_16X8), {}};
        for (int half = 0; half < 2; ++half) {
            Distance best{kNoDistance, kNoDistance};
            for (int select = 0; select < 2; ++select) {
                if (dir == MB_FORWARD && !usable(select)) continue;
                MbInfo t = Candidate(dir, MC_16X8);
                t.mv_field_sel[0][s] = t.mv_field_sel[1][s] = select;
                const Distance d = Measure(t, i, j, base, stride, j + 8 * half, 8);
                if (d.sad < best.sad) {
                    best = d;
                    c.cand.mv_field_sel[half][s] = select;
                }
            }
            c.total.sad += best.sad;
            c.total.sse += best.sse;
        }
        return c;
    };
    auto interpolated = [&](const Choice& f, const Choice& b) {
        Choice c{f.cand, {}};
        c.cand.mb_type = MB_FORWARD | MB_BACKWARD;
        c.cand.mv_field_sel[0][1] = b.cand.mv_field_sel[0][1];
        c.cand.mv_field_sel[1][1] = b.cand.mv_field_sel[1][1];
        c.total = Measure(c.cand, i, j, base, stride, j, 16);
        return c;
    };

    if (pictType_ == P_TYPE) {
        const Choice fieldC = fieldCandidate(MB_FORWARD);
        const Choice halves = halvesCandidate(MB_FORWARD);
        Choice dual{{}, {kNoDistance, kNoDistance}};
        if (M_ == 1 && !ipFlag_) {
            const int shift = field ? 1 : -1;  // opposite-parity vector of a zero same-parity vector
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int x = 2 * i + dx, y = 2 * j + dy + shift;
                    if (x < 0 || x > 2 * (width_ - 16) || y < 0 || y > 2 * (height2_ - 16)) continue;
                    MbInfo c = Candidate(MB_FORWARD, MC_DMV);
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
            zero.mv_field_sel[0][0] = field;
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

    const Choice ff = fieldCandidate(MB_FORWARD), fh = halvesCandidate(MB_FORWARD);
    const Choice bf = fieldCandidate(MB_BACKWARD), bh = halvesCandidate(MB_BACKWARD);
    const Choice iff = interpolated(ff, bf), ifh = interpolated(fh, bh);
    const int a = iff.total.sad, b = ifh.total.sad, c = ff.total.sad, d = fh.total.sad, e = bf.total.sad,
              g = bh.total.sad;
    Choice chosen;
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
