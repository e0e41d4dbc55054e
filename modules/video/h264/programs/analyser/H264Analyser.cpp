#include "H264Analyser.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "BitReader.h"
#include "CabacMacroblock.h"
#include "CavlcTables.h"
#include "ParameterSets.h"
#include "ResidualBlock.h"

namespace h264an {

// A picture as later pictures see it: its order, frame number and motion
// field (per 4x4 block: reference index, vector and the picture it points at).
struct RefPicture {
    int id = 0, poc = 0, frameNum = 0;
    bool valid = true;
    int w4 = 0;
    std::vector<int8_t> ref[2];
    std::vector<int16_t> mv[2];  // x, y per block
    std::vector<int32_t> refId[2];
    // Assigned in place: a recycled picture keeps its memory.
    void Resize(int blocks) {
        for (int l = 0; l < 2; ++l) {
            ref[l].assign(size_t(blocks), -1);
            mv[l].assign(size_t(blocks) * 2, 0);
            refId[l].assign(size_t(blocks), 0);
        }
    }
};

struct PictureState {
    Sps sps;
    PictureRecords rec;
    std::shared_ptr<RefPicture> motion;
    int frameNum = 0, pocMsb = 0, pocLsb = 0, frameNumOffset = 0;
    bool isRef = false, isIdr = false, adaptiveMarking = false, damaged = false;
    bool residualBytes = false;  // the residual as bytes (PictureRecords::residualBytes)
    std::vector<int> unmarkPicNums;  // memory management: short-term pictures to unmark
    int pps = -1;
    int slices = 0;
    // Per macroblock: slice number (-1 not yet analysed) and kind.
    std::vector<int> sliceOf;
    std::vector<uint8_t> kind;
    // Per 4x4 block: intra 4x4/8x8 mode (-1 none) and total coefficients.
    std::vector<int8_t> ipm;
    std::vector<uint8_t> nzY, nzC[2];
    std::vector<CabacMbState> cabacMbs;  // CABAC slices' context state, made with the first
};

namespace {

enum Kind : uint8_t { kSkip, kInter, kIntraNxN, kIntra16, kPcm };
enum SliceKind { kP = 0, kB = 1, kI = 2 };

struct Part {
    int x, y, w, h;  // in 4x4 blocks inside the macroblock
    int pred;        // bit 0 list 0, bit 1 list 1
};

struct Nb {
    bool available = false;
    int ref = -1;
    int mvx = 0, mvy = 0;
};

int Median(int a, int b, int c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

int Clip3(int lo, int hi, int v) { return v < lo ? lo : v > hi ? hi : v; }

// Dequantised coefficients of broken streams can be huge: bounded so that
// the transforms cannot overflow.
int Sat(int64_t v) { return int(std::clamp<int64_t>(v, -(1 << 24), 1 << 24)); }

void Idct4(int* b) {
    int t[16];
    for (int i = 0; i < 4; ++i) {
        const int* d = b + 4 * i;
        const int e = d[0] + d[2], f = d[0] - d[2], g = (d[1] >> 1) - d[3], h = d[1] + (d[3] >> 1);
        t[4 * i] = e + h, t[4 * i + 1] = f + g, t[4 * i + 2] = f - g, t[4 * i + 3] = e - h;
    }
    for (int j = 0; j < 4; ++j) {
        const int e = t[j] + t[8 + j], f = t[j] - t[8 + j], g = (t[4 + j] >> 1) - t[12 + j], h = t[4 + j] + (t[12 + j] >> 1);
        b[j] = (e + h + 32) >> 6, b[4 + j] = (f + g + 32) >> 6, b[8 + j] = (f - g + 32) >> 6, b[12 + j] = (e - h + 32) >> 6;
    }
}

void Idct8Line(const int* d, int* o, int step) {
    const int a0 = d[0] + d[4 * step], a4 = d[0] - d[4 * step];
    const int a2 = (d[2 * step] >> 1) - d[6 * step], a6 = d[2 * step] + (d[6 * step] >> 1);
    const int b0 = a0 + a6, b2 = a4 + a2, b4 = a4 - a2, b6 = a0 - a6;
    const int d1 = d[step], d3 = d[3 * step], d5 = d[5 * step], d7 = d[7 * step];
    const int a1 = -d3 + d5 - d7 - (d7 >> 1), a3 = d1 + d7 - d3 - (d3 >> 1);
    const int a5 = -d1 + d7 + d5 + (d5 >> 1), a7 = d3 + d5 + d1 + (d1 >> 1);
    const int b1 = a1 + (a7 >> 2), b7 = a7 - (a1 >> 2), b3 = a3 + (a5 >> 2), b5 = (a3 >> 2) - a5;
    o[0] = b0 + b7, o[step] = b2 + b5, o[2 * step] = b4 + b3, o[3 * step] = b6 + b1;
    o[4 * step] = b6 - b1, o[5 * step] = b4 - b3, o[6 * step] = b2 - b5, o[7 * step] = b0 - b7;
}

void Idct8(int* b) {
    int t[64];
    for (int i = 0; i < 8; ++i) Idct8Line(b + 8 * i, t + 8 * i, 1);
    for (int j = 0; j < 8; ++j) Idct8Line(t + j, b + j, 8);
    for (int k = 0; k < 64; ++k) b[k] = (b[k] + 32) >> 6;
}

// The slice being analysed: header values and the reference lists.
struct SliceContext {
    int type = kI;
    int num = 0;  // slice number in the picture
    int firstMb = 0;
    int numRefIdx[2] = {0, 0};
    bool directSpatial = true;
    int qp = 26;
    int cabacInitIdc = -1;  // -1: CAVLC
    std::vector<std::shared_ptr<RefPicture>> list[2];
};

const Part kP16x16[] = {{0, 0, 4, 4, 1}};

// B macroblock types 1..21: prediction of partitions 0 and 1 and the shape.
struct BType {
    int shape;  // 1 16x16, 2 16x8, 3 8x16
    int pred0, pred1;
};
const BType kBTypes[22] = {{0, 0, 0}, {1, 1, 0}, {1, 2, 0}, {1, 3, 0}, {2, 1, 1}, {3, 1, 1}, {2, 2, 2}, {3, 2, 2},
                           {2, 1, 2}, {3, 1, 2}, {2, 2, 1}, {3, 2, 1}, {2, 1, 3}, {3, 1, 3}, {2, 2, 3}, {3, 2, 3},
                           {2, 3, 1}, {3, 3, 1}, {2, 3, 2}, {3, 3, 2}, {2, 3, 3}, {3, 3, 3}};
// B sub-macroblock types: prediction (0 direct) and shape (0 8x8, 1 8x4, 2 4x8, 3 4x4).
const int kBSubPred[13] = {0, 1, 2, 3, 1, 1, 2, 2, 3, 3, 1, 2, 3};
const int kBSubShape[13] = {0, 0, 0, 0, 1, 2, 1, 2, 1, 2, 3, 3, 3};

int SubParts(int shape) { return shape == 0 ? 1 : shape == 3 ? 4 : 2; }
void SubPartRect(int shape, int k, int* x, int* y, int* w, int* h) {
    switch (shape) {
        case 0: *x = 0, *y = 0, *w = 2, *h = 2; break;
        case 1: *x = 0, *y = k, *w = 2, *h = 1; break;
        case 2: *x = k, *y = 0, *w = 1, *h = 2; break;
        default: *x = k % 2, *y = k / 2, *w = 1, *h = 1; break;
    }
}

// The macroblock layer of one slice.
class SliceAnalyser {
public:
    SliceAnalyser(PictureState& pic, const Pps& pps, SliceContext& sc, BitReader& r)
        : pic_(pic), pps_(pps), sps_(pic.sps), sc_(sc), r_(r), mbw_(pic.sps.mbWidth), w4_(mbw_ * 4),
          motion_(*pic.motion), tables_(ResidualTables::Get()) {
        // LevelScale by list, qP % 6 and raster position, once per slice.
        const ScalingLists lists = pps.Lists(pic.sps);
        for (int m = 0; m < 6; ++m) {
            for (int pos = 0; pos < 16; ++pos) {
                const int norm = NormAdjust4x4(m, pos);
                for (int l = 0; l < 6; ++l) scale4_[l][m][pos] = lists.w4[size_t(l)][size_t(pos)] * norm;
            }
            for (int pos = 0; pos < 64; ++pos) {
                const int norm = NormAdjust8x8(m, pos);
                for (int l = 0; l < 2; ++l) scale8_[l][m][pos] = lists.w8[size_t(l)][size_t(pos)] * norm;
            }
        }
    }

    // Analyses the slice data; returns where the macroblocks start (after
    // CABAC's alignment bits).
    size_t Run() {
        if (sc_.cabacInitIdc >= 0) return RunCabac();
        const size_t dataStart = r_.Position();
        const int mbCount = sps_.mbWidth * sps_.mbHeight;
        int addr = sc_.firstMb;
        bool more = true;
        size_t pendingBits = 0;  // a skip run's bits, for the macroblock they precede
        while (more) {
            if (addr >= mbCount) throw AnalysisError("macroblocks past the end of the picture");
            if (sc_.type != kI) {
                const size_t start = r_.Position();
                const uint32_t run = r_.Ue(uint32_t(mbCount - addr));
                const size_t runBits = r_.Position() - start;
                if (run > 0) {
                    for (uint32_t k = 0; k < run; ++k) {
                        Begin(addr);
                        SkippedMacroblock(k == 0 ? runBits : 0);
                        ++addr;
                    }
                    pendingBits = 0;
                } else {
                    pendingBits = runBits;
                }
                more = r_.MoreData();
                if (run > 0 && !more) break;
                if (addr >= mbCount) throw AnalysisError("macroblocks past the end of the picture");
            }
            Begin(addr);
            const size_t start = r_.Position();
            Macroblock();
            pic_.rec.mbBits[size_t(addr)] = int32_t(r_.Position() - start + pendingBits);
            pendingBits = 0;
            more = r_.MoreData();
            ++addr;
        }
        return dataStart;
    }

    // CABAC: a macroblock's bits are those the arithmetic decoder takes
    // from the stream for it; the last one's run to the stop bit.
    size_t RunCabac() {
        while (!r_.ByteAligned())
            if (!r_.U(1)) throw AnalysisError("cabac_alignment_one_bit not one");
        const size_t dataStart = r_.Position();
        const int mbCount = sps_.mbWidth * sps_.mbHeight;
        if (pic_.cabacMbs.size() != size_t(mbCount)) pic_.cabacMbs.resize(size_t(mbCount));
        cabac_ = std::make_unique<CabacSyntax>(r_.Data(), (r_.End() + 8) / 8, dataStart / 8, sc_.type, sc_.cabacInitIdc,
                                               sc_.qp, mbw_, pic_.cabacMbs, sc_.firstMb);
        size_t before = dataStart;
        for (int addr = sc_.firstMb;; ++addr) {
            if (addr >= mbCount) throw AnalysisError("macroblocks past the end of the picture");
            Begin(addr);
            cabac_->BeginMb(addr);
            if (sc_.type != kI && cabac_->SkipFlag()) SkippedMacroblock(0);
            else Macroblock();
            const bool end = cabac_->EndOfSlice();
            const size_t pos = cabac_->Position();
            // An encoder may end the slice's data a few bits before the
            // stop bit the standard's decoder would take last, not after.
            if (pos > r_.End() + 1) throw AnalysisError("read past the end of the data");
            const size_t after = end ? r_.End() : std::min(pos, r_.End());
            pic_.rec.mbBits[size_t(addr)] = int32_t(after - before);
            before = after;
            if (end) return dataStart;
        }
    }

private:
    PictureState& pic_;
    const Pps& pps_;
    const Sps& sps_;
    SliceContext& sc_;
    BitReader& r_;
    const int mbw_, w4_;
    RefPicture& motion_;
    std::unique_ptr<CabacSyntax> cabac_;  // null for CAVLC
    int addr_ = 0, mx_ = 0, my_ = 0;
    size_t block0_ = 0, chromaBlock0_ = 0;  // Block(0, 0) and ChromaBlock(0, 0)
    uint16_t done_[2] = {0, 0};  // blocks of the current macroblock whose vectors are known, per list
    // Availability of the current macroblock's neighbours, rows above and
    // own, columns left, own, right: worked out once per macroblock.
    bool near_[2][3] = {};
    bool transform8x8_ = false;
    const ResidualTables& tables_;
    int32_t scale4_[6][6][16];  // lists Y, Cb, Cr intra, Y, Cb, Cr inter
    int32_t scale8_[2][6][64];  // lists Y intra, Y inter

    // --- neighbours -------------------------------------------------------
    bool MbAvailable(int mx, int my) const {
        if (mx < 0 || my < 0 || mx >= mbw_) return false;
        const int a = my * mbw_ + mx;
        return a < addr_ && pic_.sliceOf[size_t(a)] == sc_.num;
    }
    // MbAvailable, from near_ for the current macroblock and its neighbours.
    bool MbNear(int mx, int my) const {
        const int dx = mx - mx_, dy = my - my_;
        if (dy >= -1 && dy <= 0 && dx >= -1 && dx <= 1) return near_[dy + 1][dx + 1];
        return MbAvailable(mx, my);
    }
    // Block (X, Y) in 4x4 units of the picture (X, Y >= -1), for intra and
    // coefficient prediction.
    bool BlockAvailable(int X, int Y) const { return MbNear(X >> 2, Y >> 2); }
    Nb Neighbour(int list, int X, int Y) const {
        Nb n;
        if (X < 0 || Y < 0 || X >= w4_) return n;
        if ((X >> 2) == mx_ && (Y >> 2) == my_) {
            if (!((done_[list] >> ((Y & 3) * 4 + (X & 3))) & 1)) return n;
        } else if (!MbNear(X >> 2, Y >> 2)) {
            return n;
        }
        const size_t i = size_t(Y) * size_t(w4_) + size_t(X);
        n.available = true;
        n.ref = motion_.ref[list][i];
        n.mvx = motion_.mv[list][2 * i], n.mvy = motion_.mv[list][2 * i + 1];
        return n;
    }
    // Vector prediction for a partition at (x, y) of w x h blocks in the macroblock;
    // shape 1/2 16x8 upper/lower, 3/4 8x16 left/right, 0 other.
    void PredictMv(int list, int ref, int x, int y, int w, int shape, int* px, int* py) const {
        const int X = mx_ * 4 + x, Y = my_ * 4 + y;
        Nb a = Neighbour(list, X - 1, Y), b = Neighbour(list, X, Y - 1), c = Neighbour(list, X + w, Y - 1);
        if (!c.available) c = Neighbour(list, X - 1, Y - 1);
        const Nb* pick = nullptr;
        if (shape == 1 && b.ref == ref) pick = &b;
        else if (shape == 2 && a.ref == ref) pick = &a;
        else if (shape == 3 && a.ref == ref) pick = &a;
        else if (shape == 4 && c.ref == ref) pick = &c;
        if (pick) {
            *px = pick->mvx, *py = pick->mvy;
            return;
        }
        if (!b.available && !c.available && a.available) b = a, c = a;
        const int matches = (a.ref == ref) + (b.ref == ref) + (c.ref == ref);
        if (matches == 1) {
            const Nb& m = a.ref == ref ? a : b.ref == ref ? b : c;
            *px = m.mvx, *py = m.mvy;
        } else {
            *px = Median(a.mvx, b.mvx, c.mvx), *py = Median(a.mvy, b.mvy, c.mvy);
        }
    }
    void SetMotion(int list, int x, int y, int w, int h, int ref, int mvx, int mvy) {
        if (mvx < -32768 || mvx > 32767 || mvy < -32768 || mvy > 32767) throw AnalysisError("motion vector out of range");
        const int id = ref >= 0 ? sc_.list[list][size_t(ref)]->id : 0;
        if (ref < 0) mvx = mvy = 0;
        const size_t b0 = Block(x, y);
        int8_t* refs = motion_.ref[list].data() + b0;
        int16_t* mvs = motion_.mv[list].data() + 2 * b0;
        int32_t* ids = motion_.refId[list].data() + b0;
        // The records too: the picture's start at zero and intra blocks keep it.
        int32_t* recX = pic_.rec.mv[2 * list].data() + b0;
        int32_t* recY = pic_.rec.mv[2 * list + 1].data() + b0;
        for (int j = 0; j < h; ++j) {
            const size_t row = size_t(j) * size_t(w4_);
            for (int i = 0; i < w; ++i) {
                refs[row + size_t(i)] = int8_t(ref);
                mvs[2 * (row + size_t(i))] = int16_t(mvx);
                mvs[2 * (row + size_t(i)) + 1] = int16_t(mvy);
                ids[row + size_t(i)] = id;
                recX[row + size_t(i)] = mvx;
                recY[row + size_t(i)] = mvy;
            }
            done_[list] |= uint16_t(((1 << w) - 1) << ((y + j) * 4 + x));
        }
    }

    // --- macroblocks ------------------------------------------------------
    void Begin(int addr) {
        addr_ = addr, mx_ = addr % mbw_, my_ = addr / mbw_;
        block0_ = size_t(my_ * 4) * size_t(w4_) + size_t(mx_ * 4);
        chromaBlock0_ = size_t(my_ * 2) * size_t(mbw_ * 2) + size_t(mx_ * 2);
        if (pic_.sliceOf[size_t(addr)] != -1) throw AnalysisError("a macroblock sent twice");
        pic_.sliceOf[size_t(addr)] = sc_.num;
        done_[0] = done_[1] = 0;
        transform8x8_ = false;
        for (int dy = -1; dy <= 0; ++dy)
            for (int dx = -1; dx <= 1; ++dx) near_[dy + 1][dx + 1] = (dx == 0 && dy == 0) || MbAvailable(mx_ + dx, my_ + dy);
        // The macroblock's rows of 4x4 blocks start cleared. Byte stores may
        // alias anything, so the arrays are reached through local pointers
        // taken once.
        uint8_t* nz = pic_.nzY.data() + block0_;
        int8_t* ipm = pic_.ipm.data() + block0_;
        int8_t* refs[2] = {motion_.ref[0].data() + block0_, motion_.ref[1].data() + block0_};
        int16_t* mvs[2] = {motion_.mv[0].data() + 2 * block0_, motion_.mv[1].data() + 2 * block0_};
        int32_t* ids[2] = {motion_.refId[0].data() + block0_, motion_.refId[1].data() + block0_};
        for (size_t j = 0, row = 0; j < 4; ++j, row += size_t(w4_)) {
            std::memset(nz + row, 0, 4);
            std::memset(ipm + row, -1, 4);
            for (int l = 0; l < 2; ++l) {
                std::memset(refs[l] + row, -1, 4);
                std::memset(mvs[l] + 2 * row, 0, 8 * sizeof(int16_t));
                std::memset(ids[l] + row, 0, 4 * sizeof(int32_t));
            }
        }
        uint8_t* nzc[2] = {pic_.nzC[0].data() + chromaBlock0_, pic_.nzC[1].data() + chromaBlock0_};
        for (int c = 0; c < 2; ++c) std::memset(nzc[c], 0, 2), std::memset(nzc[c] + size_t(mbw_) * 2, 0, 2);
        PictureRecords& rec = pic_.rec;
        for (int k = 0; k < 4; ++k) rec.b8PDir[size_t(addr) * 4 + size_t(k)] = -1;
    }
    size_t Block(int i, int j) const { return block0_ + size_t(j * w4_ + i); }
    size_t ChromaBlock(int i, int j) const { return chromaBlock0_ + size_t(j * mbw_ * 2 + i); }

    void SetMbRecord(int code, int b8mode) {
        PictureRecords& rec = pic_.rec;
        rec.mbType[size_t(addr_)] = code;
        for (int k = 0; k < 4; ++k) rec.b8Mode[size_t(addr_) * 4 + size_t(k)] = b8mode;
    }
    void FinishInterRecord() {
        for (int k = 0; k < 4; ++k) {
            const size_t b = Block((k % 2) * 2, (k / 2) * 2);
            const bool l0 = motion_.ref[0][b] >= 0, l1 = motion_.ref[1][b] >= 0;
            pic_.rec.b8PDir[size_t(addr_) * 4 + size_t(k)] = l0 && l1 ? 2 : l1 ? 1 : 0;
        }
    }

    void SkippedMacroblock(size_t runBits) {
        pic_.kind[size_t(addr_)] = kSkip;
        pic_.rec.mbBits[size_t(addr_)] = int32_t(runBits);
        SetMbRecord(kMbSkipOrDirect, kSubDirect);
        if (sc_.type == kP) {
            const int X = mx_ * 4, Y = my_ * 4;
            const Nb a = Neighbour(0, X - 1, Y), b = Neighbour(0, X, Y - 1);
            int px = 0, py = 0;
            if (a.available && b.available && !(a.ref == 0 && a.mvx == 0 && a.mvy == 0) &&
                !(b.ref == 0 && b.mvx == 0 && b.mvy == 0))
                PredictMv(0, 0, 0, 0, 4, 0, &px, &py);
            RequireRef(0, 0);
            SetMotion(0, 0, 0, 4, 4, 0, px, py);
        } else {
            Direct(0xf);
        }
        FinishInterRecord();
        WriteResidual();
    }

    void RequireRef(int list, int ref) const {
        if (ref < 0 || ref >= sc_.numRefIdx[list] || size_t(ref) >= sc_.list[list].size() || !sc_.list[list][size_t(ref)])
            throw AnalysisError("reference index without a reference picture");
    }

    // Direct prediction of the 8x8 blocks in mask (bit k: block k).
    void Direct(int mask) {
        RequireRef(1, 0);
        const RefPicture& col = *sc_.list[1][0];
        if (!col.valid) throw AnalysisError("the co-located picture was not analysed");
        if (col.w4 != w4_ || col.ref[0].size() != motion_.ref[0].size())
            throw AnalysisError("the co-located picture has another size");
        // With 8x8 inference the four blocks of an 8x8 block share its
        // corner's co-located block, so they are worked out together.
        const int unit = sps_.direct8x8Inference ? 2 : 1;
        auto colBlock = [&](int i, int j, int* ref, int* mvx, int* mvy, int* id) {
            if (sps_.direct8x8Inference) i = (i / 2) * 3, j = (j / 2) * 3;
            const size_t b = Block(i, j);
            const int l = col.ref[0][b] >= 0 ? 0 : 1;
            *ref = col.ref[l][b];
            *mvx = *ref >= 0 ? col.mv[l][2 * b] : 0;
            *mvy = *ref >= 0 ? col.mv[l][2 * b + 1] : 0;
            *id = col.refId[l][b];
        };
        if (sc_.directSpatial) {
            const int X = mx_ * 4, Y = my_ * 4;
            int ref[2], mvx[2] = {0, 0}, mvy[2] = {0, 0};
            for (int l = 0; l < 2; ++l) {
                const Nb a = Neighbour(l, X - 1, Y), b = Neighbour(l, X, Y - 1);
                Nb c = Neighbour(l, X + 4, Y - 1);
                if (!c.available) c = Neighbour(l, X - 1, Y - 1);
                auto minPositive = [](int p, int q) { return p >= 0 && q >= 0 ? std::min(p, q) : std::max(p, q); };
                ref[l] = minPositive(a.ref, minPositive(b.ref, c.ref));
            }
            const bool zero = ref[0] < 0 && ref[1] < 0;
            if (zero) ref[0] = ref[1] = 0, RequireRef(0, 0);
            for (int l = 0; l < 2; ++l)
                if (!zero && ref[l] >= 0) {
                    RequireRef(l, ref[l]);
                    PredictMv(l, ref[l], 0, 0, 4, 0, &mvx[l], &mvy[l]);
                }
            for (int k = 0; k < 4; ++k) {
                if (!((mask >> k) & 1)) continue;
                for (int j = (k / 2) * 2; j < (k / 2) * 2 + 2; j += unit)
                    for (int i = (k % 2) * 2; i < (k % 2) * 2 + 2; i += unit) {
                        int cref, cx, cy, cid;
                        colBlock(i, j, &cref, &cx, &cy, &cid);
                        const bool colZero = cref == 0 && cx >= -1 && cx <= 1 && cy >= -1 && cy <= 1;
                        for (int l = 0; l < 2; ++l) {
                            const bool z = zero || (ref[l] == 0 && colZero);
                            SetMotion(l, i, j, unit, unit, ref[l], z ? 0 : mvx[l], z ? 0 : mvy[l]);
                        }
                    }
            }
            return;
        }
        RequireRef(1, 0);
        const int poc1 = sc_.list[1][0]->poc;
        for (int k = 0; k < 4; ++k) {
            if (!((mask >> k) & 1)) continue;
            for (int j = (k / 2) * 2; j < (k / 2) * 2 + 2; j += unit)
                for (int i = (k % 2) * 2; i < (k % 2) * 2 + 2; i += unit) {
                    int cref, cx, cy, cid;
                    colBlock(i, j, &cref, &cx, &cy, &cid);
                    int ref0 = 0;
                    if (cref >= 0) {
                        ref0 = -1;
                        for (size_t n = 0; n < sc_.list[0].size() && int(n) < sc_.numRefIdx[0]; ++n)
                            if (sc_.list[0][n] && sc_.list[0][n]->id == cid) {
                                ref0 = int(n);
                                break;
                            }
                        if (ref0 < 0) throw AnalysisError("the co-located reference is not in list 0");
                    }
                    RequireRef(0, ref0);
                    const int poc0 = sc_.list[0][size_t(ref0)]->poc;
                    const int tb = Clip3(-128, 127, pic_.rec.poc - poc0), td = Clip3(-128, 127, poc1 - poc0);
                    int m0x = cx, m0y = cy, m1x = 0, m1y = 0;
                    if (td != 0) {
                        const int tx = (16384 + std::abs(td / 2)) / td;
                        const int scale = Clip3(-1024, 1023, (tb * tx + 32) >> 6);
                        m0x = (scale * cx + 128) >> 8, m0y = (scale * cy + 128) >> 8;
                        m1x = m0x - cx, m1y = m0y - cy;
                    }
                    SetMotion(0, i, j, unit, unit, ref0, m0x, m0y);
                    SetMotion(1, i, j, unit, unit, 0, m1x, m1y);
                }
        }
    }

    // ref_idx of the partition of w x h blocks at (x, y) in the macroblock.
    int ReadRefIdx(int list, int x, int y, int w, int h) {
        const int n = sc_.numRefIdx[list];
        int v = 0;
        if (cabac_) {
            if (n > 1) v = cabac_->RefIdx(list, x, y, w, h, n);
        } else if (n == 2) {
            v = r_.U(1) ? 0 : 1;
        } else if (n > 2) {
            v = int(r_.Ue(uint32_t(n - 1)));
        }
        RequireRef(list, v);
        return v;
    }
    // Both components of the partition's vector difference.
    void ReadMvd(int list, int x, int y, int w, int h, int* dx, int* dy) {
        if (cabac_) return cabac_->Mvd(list, x, y, w, h, dx, dy);
        *dx = r_.Se(-32768, 32767);
        *dy = r_.Se(-32768, 32767);
    }
    int ReadChromaPredMode() { return cabac_ ? cabac_->IntraChromaPredMode() : int(r_.Ue(3)); }
    bool ReadTransform8x8() { return cabac_ ? cabac_->TransformSize8x8() : r_.Flag(); }

    void Macroblock() {
        const uint32_t maxType = sc_.type == kI ? 25 : sc_.type == kP ? 30 : 48;
        int mbType = cabac_ ? cabac_->MbType() : int(r_.Ue(maxType));
        int intraType = -1;
        if (sc_.type == kI) intraType = mbType;
        else if (sc_.type == kP && mbType >= 5) intraType = mbType - 5;
        else if (sc_.type == kB && mbType >= 23) intraType = mbType - 23;
        if (intraType >= 0) IntraMacroblock(intraType);
        else if (sc_.type == kP) PMacroblock(mbType);
        else BMacroblock(mbType);
        WriteResidual();
    }

    void IntraMacroblock(int t) {
        PictureRecords& rec = pic_.rec;
        if (t == 25) {
            pic_.kind[size_t(addr_)] = kPcm;
            SetMbRecord(kMbPcm, kMbPcm);
            if (cabac_) r_.MoveTo(cabac_->Position());
            while (!r_.ByteAligned())
                if (r_.U(1)) throw AnalysisError("pcm_alignment_zero_bit not zero");
            int samples[256];
            for (int k = 0; k < 256; ++k) samples[k] = int(r_.U(8)) - 128;
            PutBlock<16>(0, 0, 0, samples);
            for (int c = 0; c < 2; ++c) {
                for (int k = 0; k < 64; ++k) samples[k] = int(r_.U(8)) - 128;
                PutBlock<8>(1 + c, 0, 0, samples);
            }
            if (cabac_) cabac_->Restart(r_.Position() / 8);
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i) pic_.nzY[Block(i, j)] = 16;
            for (int c = 0; c < 2; ++c)
                for (int j = 0; j < 2; ++j)
                    for (int i = 0; i < 2; ++i) pic_.nzC[c][ChromaBlock(i, j)] = 16;
            FillIMode(2);
            return;
        }
        int cbp;
        if (t == 0) {
            pic_.kind[size_t(addr_)] = kIntraNxN;
            SetMbRecord(kMbIntra4x4, kMbIntra4x4);
            if (pps_.transform8x8) transform8x8_ = ReadTransform8x8();
            if (transform8x8_) {
                for (int k = 0; k < 4; ++k) {
                    const int i = (k % 2) * 2, j = (k / 2) * 2;
                    const int mode = ReadIntraMode(i, j);
                    for (int y = j; y < j + 2; ++y)
                        for (int x = i; x < i + 2; ++x) pic_.ipm[Block(x, y)] = int8_t(mode);
                }
            } else {
                for (int k = 0; k < 16; ++k) {
                    const int i = (k / 4 % 2) * 2 + k % 2, j = (k / 8) * 2 + (k % 4) / 2;
                    pic_.ipm[Block(i, j)] = int8_t(ReadIntraMode(i, j));
                }
            }
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i) rec.iMode[Block(i, j)] = pic_.ipm[Block(i, j)];
            pic_.rec.chromaMode[size_t(addr_)] = uint8_t(ReadChromaPredMode());
            cbp = cabac_ ? cabac_->CodedBlockPattern() : kIntraCbp[r_.Ue(47)];
        } else {
            pic_.kind[size_t(addr_)] = kIntra16;
            SetMbRecord(kMbIntra16x16, kMbIntra16x16);
            rec.i16Mode[size_t(addr_)] = (t - 1) % 4;
            FillIMode(2);
            pic_.rec.chromaMode[size_t(addr_)] = uint8_t(ReadChromaPredMode());
            cbp = ((t - 1) / 4 % 3) << 4 | ((t - 1) >= 12 ? 15 : 0);
        }
        Residual(cbp, true, t != 0);
    }

    void FillIMode(int mode) {
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i) pic_.rec.iMode[Block(i, j)] = mode;
    }

    int NeighbourIntraMode(int X, int Y, bool* dcPred) const {
        if (!BlockAvailable(X, Y)) {
            *dcPred = true;
            return 2;
        }
        const int a = (Y >> 2) * mbw_ + (X >> 2);
        const uint8_t k = ((X >> 2) == mx_ && (Y >> 2) == my_) ? uint8_t(kIntraNxN) : pic_.kind[size_t(a)];
        if ((k == kSkip || k == kInter) && pps_.constrainedIntraPred) {
            *dcPred = true;
            return 2;
        }
        if (k != kIntraNxN) return 2;
        return pic_.ipm[size_t(Y) * size_t(w4_) + size_t(X)];
    }
    int ReadIntraMode(int i, int j) {
        const int X = mx_ * 4 + i, Y = my_ * 4 + j;
        bool dc = false;
        const int a = NeighbourIntraMode(X - 1, Y, &dc), b = NeighbourIntraMode(X, Y - 1, &dc);
        const int pred = dc ? 2 : std::min(a, b);
        if (pred < 0 || pred > 8) throw AnalysisError("intra mode prediction out of range");
        if (cabac_ ? cabac_->PrevIntraPredFlag() : r_.Flag()) return pred;
        const int rem = cabac_ ? cabac_->RemIntraPred() : int(r_.U(3));
        return rem < pred ? rem : rem + 1;
    }

    void InterCbpAndResidual(bool noSubSmallerThan8x8, bool direct16x16) {
        const int cbp = cabac_ ? cabac_->CodedBlockPattern() : kInterCbp[r_.Ue(47)];
        if ((cbp & 15) && pps_.transform8x8 && noSubSmallerThan8x8 && (!direct16x16 || sps_.direct8x8Inference))
            transform8x8_ = ReadTransform8x8();
        Residual(cbp, false, false);
    }

    void PMacroblock(int t) {
        pic_.kind[size_t(addr_)] = kInter;
        if (t < 3) {
            static const Part parts[3][2] = {{{0, 0, 4, 4, 1}, {}}, {{0, 0, 4, 2, 1}, {0, 2, 4, 2, 1}},
                                             {{0, 0, 2, 4, 1}, {2, 0, 2, 4, 1}}};
            const int n = t == 0 ? 1 : 2;
            SetMbRecord(t == 0 ? kMb16x16 : t == 1 ? kMb16x8 : kMb8x16, t == 0 ? kMb16x16 : t == 1 ? kMb16x8 : kMb8x16);
            PartitionedInter(parts[t], n, t == 0 ? 0 : t == 1 ? 1 : 3);
            InterCbpAndResidual(true, false);
            return;
        }
        SetMbRecord(kMb8x8, 0);
        int sub[4], ref[4] = {0, 0, 0, 0};
        bool small = false;
        for (int k = 0; k < 4; ++k) {
            sub[k] = cabac_ ? cabac_->SubMbType() : int(r_.Ue(3));
            pic_.rec.b8Mode[size_t(addr_) * 4 + size_t(k)] = kSub8x8 + sub[k];
            small |= sub[k] != 0;
        }
        for (int k = 0; k < 4; ++k) {
            if (t == 3) ref[k] = ReadRefIdx(0, (k % 2) * 2, (k / 2) * 2, 2, 2);
            else RequireRef(0, 0);
        }
        for (int k = 0; k < 4; ++k) {
            for (int p = 0; p < SubParts(sub[k]); ++p) {
                int x, y, w, h, px, py;
                SubPartRect(sub[k], p, &x, &y, &w, &h);
                x += (k % 2) * 2, y += (k / 2) * 2;
                PredictMv(0, ref[k], x, y, w, 0, &px, &py);
                int dx, dy;
                ReadMvd(0, x, y, w, h, &dx, &dy);
                SetMotion(0, x, y, w, h, ref[k], px + dx, py + dy);
            }
        }
        FinishInterRecord();
        InterCbpAndResidual(!small, false);
    }

    // Partitions of a 16x16, 16x8 or 8x16 macroblock: reference indices of
    // both lists, then vector differences of both lists.
    void PartitionedInter(const Part* parts, int n, int shapeBase) {
        int ref[2][2] = {{-1, -1}, {-1, -1}};
        for (int l = 0; l < 2; ++l)
            for (int p = 0; p < n; ++p)
                if ((parts[p].pred >> l) & 1) ref[l][p] = ReadRefIdx(l, parts[p].x, parts[p].y, parts[p].w, parts[p].h);
        // P slices never use list 1: Begin left it unused.
        for (int l = 0; l < (sc_.type == kB ? 2 : 1); ++l)
            for (int p = 0; p < n; ++p) {
                const Part& q = parts[p];
                if (!((q.pred >> l) & 1)) {
                    SetMotion(l, q.x, q.y, q.w, q.h, -1, 0, 0);
                    continue;
                }
                int px, py;
                PredictMv(l, ref[l][p], q.x, q.y, q.w, shapeBase == 0 ? 0 : shapeBase + p, &px, &py);
                int dx, dy;
                ReadMvd(l, q.x, q.y, q.w, q.h, &dx, &dy);
                SetMotion(l, q.x, q.y, q.w, q.h, ref[l][p], px + dx, py + dy);
            }
        FinishInterRecord();
    }

    void BMacroblock(int t) {
        pic_.kind[size_t(addr_)] = kInter;
        if (t == 0) {
            SetMbRecord(kMbSkipOrDirect, kSubDirect);
            Direct(0xf);
            FinishInterRecord();
            InterCbpAndResidual(true, true);
            return;
        }
        if (t < 22) {
            const BType& bt = kBTypes[t];
            Part parts[2];
            int n = 1;
            if (bt.shape == 1) parts[0] = {0, 0, 4, 4, bt.pred0};
            else if (bt.shape == 2) parts[0] = {0, 0, 4, 2, bt.pred0}, parts[1] = {0, 2, 4, 2, bt.pred1}, n = 2;
            else parts[0] = {0, 0, 2, 4, bt.pred0}, parts[1] = {2, 0, 2, 4, bt.pred1}, n = 2;
            const int code = bt.shape == 1 ? kMb16x16 : bt.shape == 2 ? kMb16x8 : kMb8x16;
            SetMbRecord(code, code);
            PartitionedInter(parts, n, bt.shape == 1 ? 0 : bt.shape == 2 ? 1 : 3);
            InterCbpAndResidual(true, false);
            return;
        }
        // B_8x8
        SetMbRecord(kMb8x8, 0);
        int sub[4], ref[2][4] = {{-1, -1, -1, -1}, {-1, -1, -1, -1}};
        bool small = false;
        int directMask = 0;
        for (int k = 0; k < 4; ++k) {
            sub[k] = cabac_ ? cabac_->SubMbType() : int(r_.Ue(12));
            const int shape = kBSubShape[sub[k]];
            pic_.rec.b8Mode[size_t(addr_) * 4 + size_t(k)] = sub[k] == 0 ? kSubDirect : kSub8x8 + shape;
            if (sub[k] == 0) {
                directMask |= 1 << k;
                small |= !sps_.direct8x8Inference;
            } else {
                small |= shape != 0;
            }
        }
        for (int l = 0; l < 2; ++l)
            for (int k = 0; k < 4; ++k)
                if (sub[k] != 0 && ((kBSubPred[sub[k]] >> l) & 1)) ref[l][k] = ReadRefIdx(l, (k % 2) * 2, (k / 2) * 2, 2, 2);
        if (directMask) Direct(directMask);
        for (int l = 0; l < 2; ++l)
            for (int k = 0; k < 4; ++k) {
                if (sub[k] == 0) continue;
                const int shape = kBSubShape[sub[k]];
                for (int p = 0; p < SubParts(shape); ++p) {
                    int x, y, w, h;
                    SubPartRect(shape, p, &x, &y, &w, &h);
                    x += (k % 2) * 2, y += (k / 2) * 2;
                    if (!((kBSubPred[sub[k]] >> l) & 1)) {
                        SetMotion(l, x, y, w, h, -1, 0, 0);
                        continue;
                    }
                    int px, py;
                    PredictMv(l, ref[l][k], x, y, w, 0, &px, &py);
                    int dx, dy;
                    ReadMvd(l, x, y, w, h, &dx, &dy);
                    SetMotion(l, x, y, w, h, ref[l][k], px + dx, py + dy);
                }
            }
        FinishInterRecord();
        InterCbpAndResidual(!small, false);
    }

    // --- residual ---------------------------------------------------------
    int LumaNc(int i, int j) const {
        const int X = mx_ * 4 + i, Y = my_ * 4 + j;
        const bool a = BlockAvailable(X - 1, Y), b = BlockAvailable(X, Y - 1);
        const int na = a ? pic_.nzY[size_t(Y) * size_t(w4_) + size_t(X - 1)] : 0;
        const int nb = b ? pic_.nzY[size_t(Y - 1) * size_t(w4_) + size_t(X)] : 0;
        return a && b ? (na + nb + 1) >> 1 : na + nb;
    }
    int ChromaNc(int c, int i, int j) const {
        const int X = mx_ * 2 + i, Y = my_ * 2 + j;
        const int cw = mbw_ * 2;
        // Availability by the macroblock of the neighbouring chroma block.
        auto avail = [&](int x, int y) { return MbNear(x >> 1, y >> 1); };
        const bool a = avail(X - 1, Y), b = avail(X, Y - 1);
        const int na = a ? pic_.nzC[c][size_t(Y) * size_t(cw) + size_t(X - 1)] : 0;
        const int nb = b ? pic_.nzC[c][size_t(Y - 1) * size_t(cw) + size_t(X)] : 0;
        return a && b ? (na + nb + 1) >> 1 : na + nb;
    }

    // A coefficient scaled by LevelScale (scale) at qP, 4x4 AC rule.
    static int Dequant4(int c, int qp, int32_t scale) {
        const int64_t v = int64_t(c) * scale;
        if (qp >= 24) return Sat(v << (qp / 6 - 4));
        return Sat((v + (1 << (3 - qp / 6))) >> (4 - qp / 6));
    }
    // The DC and 8x8 rule.
    static int Dequant6(int c, int qp, int32_t scale) {
        const int64_t v = int64_t(c) * scale;
        if (qp >= 36) return Sat(v << (qp / 6 - 6));
        return Sat((v + (1 << (5 - qp / 6))) >> (6 - qp / 6));
    }

    // An n x n block of the residual at (x0, y0) of the macroblock in a
    // plane (0 Y, 1 Cb, 2 Cr). The picture's residual starts at zero (128
    // as bytes) and each macroblock is written once, so blocks without
    // residual are not written at all.
    template <int n>
    void PutBlock(int plane, int x0, int y0, const int* c) {
        const int mbSize = plane == 0 ? 16 : 8;
        const size_t W = size_t(mbw_) * size_t(mbSize);
        const size_t at = (size_t(my_ * mbSize + y0)) * W + size_t(mx_ * mbSize + x0);
        if (pic_.residualBytes) {
            uint8_t* dst = pic_.rec.residualBytes[plane].data() + at;
            for (int y = 0; y < n; ++y, dst += W) {
#if defined(__SSE2__)
                // Four at a time: saturated to 16 bits, 128 added, saturated to bytes.
                const __m128i offset = _mm_set1_epi16(128);
                for (int x = 0; x < n; x += 4) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + y * n + x));
                    const __m128i w = _mm_adds_epi16(_mm_packs_epi32(v, v), offset);
                    const int32_t four = _mm_cvtsi128_si32(_mm_packus_epi16(w, w));
                    std::memcpy(dst + x, &four, 4);
                }
#else
                for (int x = 0; x < n; ++x) dst[x] = uint8_t(Clip3(0, 255, c[y * n + x] + 128));
#endif
            }
            return;
        }
        int16_t* dst = pic_.rec.residual[plane].data() + at;
        for (int y = 0; y < n; ++y, dst += W) {
#if defined(__SSE2__)
            // Four at a time, saturated to 16 bits by the pack.
            for (int x = 0; x < n; x += 4) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + y * n + x));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + x), _mm_packs_epi32(v, v));
            }
#else
            for (int x = 0; x < n; ++x) dst[x] = int16_t(Clip3(-32768, 32767, c[y * n + x]));
#endif
        }
    }
    // A 4x4 block of coefficients in scan order (level, index as read,
    // index shifted by `first`), scaled and inverse transformed, with the
    // DC given apart when dc is not null. Blocks with nothing stay zero.
    void PutBlock4x4(int plane, int x0, int y0, int tc, const int* level, const int* index, int first, int qp,
                     const int32_t* scale, const int* dc) {
        if (tc == 0) {
            if (!dc || *dc == 0) return;
            // Only DC: the inverse transform gives one value everywhere.
            int flat[16];
            std::fill(std::begin(flat), std::end(flat), (*dc + 32) >> 6);
            PutBlock<4>(plane, x0, y0, flat);
            return;
        }
        int c[16] = {0};
        for (int k = 0; k < tc; ++k) {
            const int pos = kZigzag4x4[index[k] + first];
            c[pos] = Dequant4(level[k], qp, scale[pos]);
        }
        if (dc) c[0] = *dc;
        Idct4(c);
        PutBlock<4>(plane, x0, y0, c);
    }

    // One block of coefficients of category cat (0 intra 16x16 DC, 1 its
    // AC, 2 luma 4x4, 3 chroma DC, 4 chroma AC, 5 luma 8x8, CABAC only) at
    // (i, j) in 4x4 blocks of the macroblock (chroma: of plane c).
    int ReadBlock(int cat, int c, int i, int j, int maxCoeff, int* level, int* index) {
        if (cabac_) return cabac_->Residual(cat, c, i, j, level, index);
        const int nC = cat <= 2 ? LumaNc(i, j) : cat == 3 ? -1 : ChromaNc(c, i, j);
        return ReadResidualBlock(r_, tables_, nC, maxCoeff, level, index);
    }

    void Residual(int cbp, bool intra, bool intra16) {
        const int cbpLuma = cbp & 15, cbpChroma = cbp >> 4;
        if (cbpChroma > 2) throw AnalysisError("coded_block_pattern out of range");
        if (cbpLuma == 0 && cbpChroma == 0 && !intra16) return;
        const int delta = cabac_ ? cabac_->QpDelta() : r_.Se(-26, 25);
        sc_.qp = (sc_.qp + delta + 52) % 52;
        const int qp = sc_.qp;
        const int32_t* scaleY = scale4_[intra ? 0 : 3][qp % 6];
        int level[64], index[64];

        int dc[16] = {0};
        if (intra16) {
            const int tc = ReadBlock(0, 0, 0, 0, 16, level, index);
            int c[16] = {0};
            for (int k = 0; k < tc; ++k) c[kZigzag4x4[index[k]]] = level[k];
            // Inverse Hadamard, then scaling.
            int t[16];
            for (int i = 0; i < 4; ++i) {
                const int* d = c + 4 * i;
                const int e = d[0] + d[1], f = d[0] - d[1], g = d[2] + d[3], h = d[2] - d[3];
                t[4 * i] = e + g, t[4 * i + 1] = e - g, t[4 * i + 2] = f - h, t[4 * i + 3] = f + h;
            }
            for (int j = 0; j < 4; ++j) {
                const int e = t[j] + t[4 + j], f = t[j] - t[4 + j], g = t[8 + j] + t[12 + j], h = t[8 + j] - t[12 + j];
                c[j] = e + g, c[4 + j] = e - g, c[8 + j] = f - h, c[12 + j] = f + h;
            }
            for (int k = 0; k < 16; ++k) dc[k] = Dequant6(c[k], qp, scaleY[0]);
        }
        for (int b8 = 0; b8 < 4; ++b8) {
            int coeff8[64];
            if (transform8x8_) std::fill(std::begin(coeff8), std::end(coeff8), 0);
            bool any8 = false;
            if (cabac_ && transform8x8_) {
                // CABAC sends the 8x8 block's coefficients as one block.
                const int tc = (cbpLuma >> b8) & 1 ? ReadBlock(5, 0, (b8 % 2) * 2, (b8 / 2) * 2, 64, level, index) : 0;
                for (int k = 0; k < tc; ++k) coeff8[kZigzag8x8[index[k]]] = level[k];
                any8 = tc > 0;
            }
            for (int b4 = 0; b4 < 4 && !(cabac_ && transform8x8_); ++b4) {
                const int i = (b8 % 2) * 2 + b4 % 2, j = (b8 / 2) * 2 + b4 / 2;
                int tc = 0;
                if ((cbpLuma >> b8) & 1) tc = ReadBlock(intra16 ? 1 : 2, 0, i, j, intra16 ? 15 : 16, level, index);
                pic_.nzY[Block(i, j)] = uint8_t(tc);
                if (transform8x8_) {
                    // The four blocks' coefficients interleave in the 8x8 scan.
                    for (int k = 0; k < tc; ++k) coeff8[kZigzag8x8[4 * index[k] + b4]] = level[k];
                    any8 |= tc > 0;
                    continue;
                }
                PutBlock4x4(0, i * 4, j * 4, tc, level, index, intra16 ? 1 : 0, qp, scaleY, intra16 ? &dc[j * 4 + i] : nullptr);
            }
            if (transform8x8_ && any8) {
                const int32_t* scale8 = scale8_[intra ? 0 : 1][qp % 6];
                for (int pos = 0; pos < 64; ++pos)
                    if (coeff8[pos]) coeff8[pos] = Dequant6(coeff8[pos], qp, scale8[pos]);
                Idct8(coeff8);
                PutBlock<8>(0, (b8 % 2) * 8, (b8 / 2) * 8, coeff8);
            }
        }
        if (cbpChroma == 0) return;
        int dcC[2][4] = {{0}};
        int qpc[2];
        for (int c = 0; c < 2; ++c) {
            int lv[4] = {0};
            const int tc = ReadBlock(3, c, 0, 0, 4, level, index);
            for (int k = 0; k < tc; ++k) lv[index[k]] = level[k];
            qpc[c] = ChromaQp(Clip3(0, 51, qp + pps_.chromaQpOffset[c]));
            const int f0 = lv[0] + lv[1] + lv[2] + lv[3], f1 = lv[0] - lv[1] + lv[2] - lv[3];
            const int f2 = lv[0] + lv[1] - lv[2] - lv[3], f3 = lv[0] - lv[1] - lv[2] + lv[3];
            const int64_t scale = scale4_[(intra ? 1 : 4) + c][qpc[c] % 6][0];
            const int f[4] = {f0, f1, f2, f3};
            for (int k = 0; k < 4; ++k) dcC[c][k] = Sat(((f[k] * scale) << (qpc[c] / 6)) >> 5);
        }
        for (int c = 0; c < 2; ++c) {
            const int32_t* scale = scale4_[(intra ? 1 : 4) + c][qpc[c] % 6];
            for (int b = 0; b < 4; ++b) {
                const int i = b % 2, j = b / 2;
                int tc = 0;
                if (cbpChroma == 2) {
                    tc = ReadBlock(4, c, i, j, 15, level, index);
                    pic_.nzC[c][ChromaBlock(i, j)] = uint8_t(tc);
                }
                PutBlock4x4(1 + c, i * 4, j * 4, tc, level, index, 1, qpc[c], scale, &dcC[c][b]);
            }
        }
    }

    void WriteResidual() {
        PictureRecords& rec = pic_.rec;
        rec.transform8x8[size_t(addr_)] = transform8x8_ ? 1 : 0;
    }
};

}  // namespace

// ---------------------------------------------------------------------------

Analyser::Analyser() = default;
Analyser::~Analyser() = default;

std::vector<PictureRecords> Analyser::Feed(const uint8_t* data, size_t size) {
    std::vector<PictureRecords> done;
    // Annex B: NAL units after 0x000001 start codes.
    size_t i = 0, start = SIZE_MAX;
    while (i + 3 <= size) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            if (start != SIZE_MAX) {
                size_t end = i;
                while (end > start && data[end - 1] == 0) --end;
                HandleNal(data + start, end - start, done);
            }
            i += 3;
            start = i;
        } else {
            ++i;
        }
    }
    if (start != SIZE_MAX && start < size) HandleNal(data + start, size - start, done);
    FinishPicture(done);
    return done;
}

void Analyser::HandleNal(const uint8_t* nal, size_t size, std::vector<PictureRecords>& done) {
    if (size < 1 || (nal[0] & 0x80)) return;
    const int type = nal[0] & 0x1f, refIdc = nal[0] >> 5;
    const std::vector<uint8_t> rbsp = Unescape(nal + 1, size - 1);
    try {
        if (type == 7) {
            BitReader r(rbsp.data(), rbsp.size());
            auto s = std::make_shared<Sps>(ParseSps(r));
            sps_[s->id] = s;
        } else if (type == 8) {
            BitReader r(rbsp.data(), rbsp.size());
            // The chroma format matters only for 4:4:4 lists, which the slice refuses.
            auto p = std::make_shared<Pps>(ParsePps(r, 1));
            pps_[p->id] = p;
        } else if (type == 1 || type == 5) {
            Slice(rbsp, type, refIdc, done);
        } else if (type >= 2 && type <= 4) {
            if (unsupported_.empty()) unsupported_ = "data partitioning";
            if (cur_) cur_->damaged = true, cur_->rec.error = "data partitioning is not read";
        } else if (type == 11) {  // end of stream
            FinishPicture(done);
        }
    } catch (const AnalysisError& e) {
        if (type == 7 || type == 8) return;  // a broken parameter set: slices that use it fail
        if (cur_) {
            cur_->damaged = true;
            if (cur_->rec.error.empty()) cur_->rec.error = e.what();
        }
    }
}

namespace {
// Fails the current slice for a feature the analyser does not read.
[[noreturn]] void Refuse(std::string& unsupported, const std::string& what) {
    if (unsupported.empty()) unsupported = what;
    throw AnalysisError(what + " is not read");
}
// Reference marking the analyser does not follow: its reference pictures
// are unknown from there on.
constexpr const char* kLongTermMarking = "long-term reference marking";
constexpr const char* kLongTermOperation = "a memory management operation on long-term pictures";
constexpr const char* kUnmarkAll = "a memory management operation that unmarks every picture";
constexpr const char* kLongTermInList = "a list modification naming a long-term picture";
}  // namespace

void Analyser::Slice(const std::vector<uint8_t>& rbsp, int nalType, int refIdc, std::vector<PictureRecords>& done) {
    BitReader r(rbsp.data(), rbsp.size());
    const int firstMb = int(r.Ue(139263));
    const int sliceType = int(r.Ue(9)) % 5;
    const int ppsId = int(r.Ue(255));
    const auto pp = pps_.find(ppsId);
    if (pp == pps_.end()) throw AnalysisError("slice without its picture parameter set");
    const Pps& pps = *pp->second;
    const auto sp = sps_.find(pps.spsId);
    if (sp == sps_.end()) throw AnalysisError("slice without its sequence parameter set");
    const Sps& sps = *sp->second;
    const bool idr = nalType == 5;
    const int frameNum = int(r.U(sps.log2MaxFrameNum));

    // A new picture starts with macroblock 0 or another frame number or parameter set.
    if (cur_ && (firstMb == 0 || cur_->frameNum != frameNum || cur_->pps != ppsId || cur_->isIdr != idr))
        FinishPicture(done);
    if (!cur_) {
        cur_ = std::make_unique<PictureState>();
        PictureState& p = *cur_;
        p.sps = sps;
        p.frameNum = frameNum, p.pps = ppsId, p.isIdr = idr, p.isRef = refIdc != 0;
        PictureRecords& rec = p.rec;
        rec.mbWidth = sps.mbWidth, rec.mbHeight = sps.mbHeight;
        rec.width = sps.mbWidth * 16 - sps.cropLeft - sps.cropRight;
        rec.height = sps.mbHeight * 16 - sps.cropTop - sps.cropBottom;
        rec.cropLeft = sps.cropLeft, rec.cropTop = sps.cropTop;
        rec.sliceType = sliceType == 0 || sliceType == 3 ? 0 : sliceType == 1 ? 1 : 2;
        const size_t mbs = size_t(sps.mbWidth) * size_t(sps.mbHeight);
        // Zeros by value-initialisation: a memset, where assign(n, 0) fills value by value.
        static_assert(kMbSkipOrDirect == 0);
        rec.mbType = std::vector<int32_t>(mbs);
        rec.i16Mode = std::vector<int32_t>(mbs);
        rec.mbBits = std::vector<int32_t>(mbs);
        rec.b8Mode = std::vector<int32_t>(mbs * 4);
        rec.b8PDir = std::vector<int32_t>(mbs * 4);
        rec.transform8x8 = std::vector<uint8_t>(mbs);
        rec.chromaMode = std::vector<uint8_t>(mbs);
        rec.iMode.assign(mbs * 16, 2);
        for (auto& m : rec.mv) m = std::vector<int32_t>(mbs * 16);
        p.residualBytes = residualBytes_;
        if (residualBytes_) {
            rec.residualBytes[0].assign(mbs * 256, 128);
            rec.residualBytes[1].assign(mbs * 64, 128);
            rec.residualBytes[2].assign(mbs * 64, 128);
        } else {
            rec.residual[0] = std::vector<int16_t>(mbs * 256);
            rec.residual[1] = std::vector<int16_t>(mbs * 64);
            rec.residual[2] = std::vector<int16_t>(mbs * 64);
        }
        // The working arrays of the last picture, and motion no picture
        // refers to any more, are used again: fresh memory costs a page
        // fault per 4 KiB, a tenth of the analysis of a large picture.
        if (spareState_) {
            p.sliceOf.swap(spareState_->sliceOf), p.kind.swap(spareState_->kind), p.ipm.swap(spareState_->ipm);
            p.nzY.swap(spareState_->nzY), p.nzC[0].swap(spareState_->nzC[0]), p.nzC[1].swap(spareState_->nzC[1]);
            p.cabacMbs.swap(spareState_->cabacMbs);
            spareState_.reset();
        }
        p.sliceOf.assign(mbs, -1);
        p.kind.assign(mbs, 0);
        p.ipm.assign(mbs * 16, -1);
        p.nzY.assign(mbs * 16, 0);
        p.nzC[0].assign(mbs * 4, 0);
        p.nzC[1].assign(mbs * 4, 0);
        p.motion = UnusedMotion();
        p.motion->id = nextPictureId_++;
        p.motion->poc = 0;
        p.motion->valid = true;
        p.motion->frameNum = frameNum;
        p.motion->w4 = sps.mbWidth * 4;
        p.motion->Resize(int(mbs * 16));
        if (idr) {
            ++epoch_;
            dpb_.clear();
            prevPocMsb_ = prevPocLsb_ = 0;
            prevFrameNumOffset_ = 0;
        }
        rec.idrEpoch = epoch_;
    }
    PictureState& pic = *cur_;
    PictureRecords& rec = pic.rec;
    const int sliceNum = pic.slices++;
    if (pic.damaged) return;  // one violation ends the picture's analysis
    try {
        if (!sps.frameMbsOnly) Refuse(unsupported_, "interlaced coding (fields or MBAFF)");
        if (sps.chromaFormat != 1) Refuse(unsupported_, "a chroma format other than 4:2:0");
        if (sps.bitDepthLuma != 8 || sps.bitDepthChroma != 8) Refuse(unsupported_, "a bit depth other than 8");
        if (sps.transformBypass) Refuse(unsupported_, "lossless coding");
        if (pps.sliceGroups > 1) Refuse(unsupported_, "slice groups");
        if (sps.pocType == 1) Refuse(unsupported_, "picture order type 1");
        if (sliceType >= 3) Refuse(unsupported_, "SP and SI slices");
        if (sps.mbWidth != pic.sps.mbWidth || sps.mbHeight != pic.sps.mbHeight)
            throw AnalysisError("the picture size changes inside a picture");
        if (firstMb >= sps.mbWidth * sps.mbHeight) throw AnalysisError("first_mb_in_slice out of range");

        SliceContext sc;
        sc.type = sliceType == 0 ? kP : sliceType == 1 ? kB : kI;
        sc.num = sliceNum;
        sc.firstMb = firstMb;
        if (idr) r.Ue(65535);  // idr_pic_id
        int pocLsb = 0, deltaBottom = 0;
        if (sps.pocType == 0) {
            pocLsb = int(r.U(sps.log2MaxPocLsb));
            if (pps.bottomFieldPicOrderPresent) deltaBottom = r.Se(INT32_MIN + 1, INT32_MAX);
        }
        if (pps.redundantPicCntPresent && r.Ue(127) > 0) return;  // redundant copies are not read
        if (sliceNum == 0) {
            // Picture order count, frames only.
            if (sps.pocType == 0) {
                const int maxLsb = 1 << sps.log2MaxPocLsb;
                int msb = prevPocMsb_;
                if (pocLsb < prevPocLsb_ && prevPocLsb_ - pocLsb >= maxLsb / 2) msb += maxLsb;
                else if (pocLsb > prevPocLsb_ && pocLsb - prevPocLsb_ > maxLsb / 2) msb -= maxLsb;
                pic.pocMsb = msb, pic.pocLsb = pocLsb;
                const int64_t top = int64_t(msb) + pocLsb;
                rec.poc = int(std::min(top, top + deltaBottom));
            } else {
                const int maxFrameNum = 1 << sps.log2MaxFrameNum;
                pic.frameNumOffset = idr ? 0 : prevFrameNum_ > frameNum ? prevFrameNumOffset_ + maxFrameNum : prevFrameNumOffset_;
                const int64_t abs = int64_t(pic.frameNumOffset) + frameNum;
                rec.poc = idr ? 0 : int(refIdc == 0 ? 2 * abs - 1 : 2 * abs);
            }
            pic.motion->poc = rec.poc;
        }
        if (sc.type == kB) sc.directSpatial = r.Flag();
        sc.numRefIdx[0] = sc.type != kI ? pps.numRefIdxDefault[0] : 0;
        sc.numRefIdx[1] = sc.type == kB ? pps.numRefIdxDefault[1] : 0;
        if (sc.type != kI && r.Flag()) {
            sc.numRefIdx[0] = int(r.Ue(15)) + 1;
            if (sc.type == kB) sc.numRefIdx[1] = int(r.Ue(15)) + 1;
        }
        if (sc.numRefIdx[0] > 16 || sc.numRefIdx[1] > 16) throw AnalysisError("too many reference indices");

        // Initial reference lists.
        const int maxFrameNum = 1 << sps.log2MaxFrameNum;
        auto picNum = [&](const RefPicture& p) { return p.frameNum > frameNum ? p.frameNum - maxFrameNum : p.frameNum; };
        if (sc.type == kP) {
            sc.list[0] = dpb_;
            std::sort(sc.list[0].begin(), sc.list[0].end(), [&](const auto& a, const auto& b) { return picNum(*a) > picNum(*b); });
        } else if (sc.type == kB) {
            std::vector<std::shared_ptr<RefPicture>> before, after;
            for (const auto& p : dpb_) (p->poc < rec.poc ? before : after).push_back(p);
            std::sort(before.begin(), before.end(), [](const auto& a, const auto& b) { return a->poc > b->poc; });
            std::sort(after.begin(), after.end(), [](const auto& a, const auto& b) { return a->poc < b->poc; });
            sc.list[0] = before, sc.list[0].insert(sc.list[0].end(), after.begin(), after.end());
            sc.list[1] = after, sc.list[1].insert(sc.list[1].end(), before.begin(), before.end());
            if (sc.list[1].size() > 1 && sc.list[0] == sc.list[1]) std::swap(sc.list[1][0], sc.list[1][1]);
        }
        for (int l = 0; l < 2; ++l) sc.list[l].resize(size_t(sc.numRefIdx[l]));
        // Reference list modification (short-term pictures only).
        for (int l = 0; l < (sc.type == kB ? 2 : sc.type == kP ? 1 : 0); ++l) {
            if (!r.Flag()) continue;
            int pred = frameNum, refIdx = 0;
            for (;;) {
                const int idc = int(r.Ue(5));
                if (idc == 3) break;
                if (idc == 2 || idc > 3) Refuse(unsupported_, kLongTermInList);
                if (refIdx > sc.numRefIdx[l]) throw AnalysisError("too many list modifications");
                const int diff = int(r.Ue(uint32_t(maxFrameNum - 1))) + 1;
                int noWrap = idc == 0 ? pred - diff : pred + diff;
                if (noWrap < 0) noWrap += maxFrameNum;
                if (noWrap >= maxFrameNum) noWrap -= maxFrameNum;
                pred = noWrap;
                const int target = noWrap > frameNum ? noWrap - maxFrameNum : noWrap;
                std::shared_ptr<RefPicture> found;
                for (const auto& p : dpb_)
                    if (picNum(*p) == target) found = p;
                if (!found && (unsupported_ == kLongTermMarking || unsupported_ == kLongTermOperation ||
                               unsupported_ == kUnmarkAll || unsupported_ == kLongTermInList))
                    throw AnalysisError("reference pictures unknown: the analyser lost them at " + unsupported_ +
                                        ", which it does not read");
                if (!found) throw AnalysisError("list modification names no reference picture");
                auto& list = sc.list[l];
                const int n = sc.numRefIdx[l];
                list.resize(size_t(n) + 1);
                for (int c = n; c > refIdx; --c) list[size_t(c)] = list[size_t(c - 1)];
                list[size_t(refIdx++)] = found;
                int nIdx = refIdx;
                for (int c = refIdx; c <= n; ++c)
                    if (list[size_t(c)] != found) list[size_t(nIdx++)] = list[size_t(c)];
                list.resize(size_t(n));
            }
        }
        if ((pps.weightedPred && sc.type == kP) || (pps.weightedBipred == 1 && sc.type == kB)) {
            r.Ue(7);
            r.Ue(7);
            for (int l = 0; l < (sc.type == kB ? 2 : 1); ++l)
                for (int i = 0; i < sc.numRefIdx[l]; ++i) {
                    if (r.Flag()) r.Se(-128, 127), r.Se(-128, 127);
                    if (r.Flag())
                        for (int c = 0; c < 2; ++c) r.Se(-128, 127), r.Se(-128, 127);
                }
        }
        if (refIdc != 0) {
            if (idr) {
                r.Flag();
                if (r.Flag()) Refuse(unsupported_, kLongTermMarking);
            } else if (r.Flag()) {
                pic.adaptiveMarking = true;
                for (int n = 0;; ++n) {
                    if (n > 66) throw AnalysisError("too many memory management operations");
                    const int op = int(r.Ue(6));
                    if (op == 0) break;
                    if (op == 5) Refuse(unsupported_, kUnmarkAll);
                    if (op != 1) Refuse(unsupported_, kLongTermOperation);  // 2, 3, 4 and 6
                    const int diff = int(r.Ue(uint32_t(maxFrameNum - 1))) + 1;
                    if (sliceNum == 0) pic.unmarkPicNums.push_back(frameNum - diff);
                }
            }
        }
        if (pps.cabac) sc.cabacInitIdc = sc.type == kI ? 0 : int(r.Ue(2));
        sc.qp = pps.initQp + r.Se(-52, 51);
        if (sc.qp < 0 || sc.qp > 51) throw AnalysisError("slice QP out of range");
        if (pps.deblockingControl && r.Ue(2) != 1) r.Se(-6, 6), r.Se(-6, 6);

        const size_t dataStart = SliceAnalyser(pic, pps, sc, r).Run();
        rec.sliceDataBits.push_back(int64_t(r.End() - dataStart));
    } catch (const AnalysisError& e) {
        pic.damaged = true;
        rec.error = e.what();
    }
}

void Analyser::FinishPicture(std::vector<PictureRecords>& done) {
    if (!cur_) return;
    PictureState& p = *cur_;
    bool complete = !p.damaged;
    if (complete)
        for (int s : p.sliceOf)
            if (s < 0) {
                complete = false;
                p.rec.error = "macroblocks missing from the picture";
                break;
            }
    p.rec.valid = complete;
    p.motion->valid = complete;
    if (!complete && p.rec.error.empty()) p.rec.error = "no slice analysed";
    // Reference marking: unmarking operations, else the sliding window.
    if (p.isRef) {
        const int maxFrameNum = 1 << p.sps.log2MaxFrameNum;
        auto picNum = [&](const RefPicture& r) { return r.frameNum > p.frameNum ? r.frameNum - maxFrameNum : r.frameNum; };
        if (p.adaptiveMarking) {
            for (int n : p.unmarkPicNums)
                dpb_.erase(std::remove_if(dpb_.begin(), dpb_.end(), [&](const auto& r) { return picNum(*r) == n; }),
                           dpb_.end());
        } else {
            while (!dpb_.empty() && int(dpb_.size()) >= std::max(1, p.sps.maxRefFrames)) {
                auto oldest = std::min_element(dpb_.begin(), dpb_.end(),
                                               [&](const auto& a, const auto& b) { return picNum(*a) < picNum(*b); });
                dpb_.erase(oldest);
            }
        }
        dpb_.push_back(p.motion);
        if (dpb_.size() > 16) dpb_.erase(dpb_.begin());
        if (p.sps.pocType == 0) prevPocMsb_ = p.pocMsb, prevPocLsb_ = p.pocLsb;
    }
    prevFrameNum_ = p.frameNum;
    prevFrameNumOffset_ = p.frameNumOffset;
    done.push_back(std::move(p.rec));
    spareState_ = std::move(cur_);
}

std::shared_ptr<RefPicture> Analyser::UnusedMotion() {
    // The pool holds no more than the reference pictures, the current one
    // and a few that lists still held.
    for (const auto& m : motionPool_)
        if (m.use_count() == 1) return m;
    auto m = std::make_shared<RefPicture>();
    if (motionPool_.size() < 20) motionPool_.push_back(m);
    return m;
}

}  // namespace h264an
