/*
 * Reads the macroblock-level syntax elements of an H.264 slice from its arithmetic-coded data.
 * Each reader picks contexts, many of them from what the left and above macroblocks recorded,
 * decodes its bins, and records what later readers will ask for. BeginMb has to run first for each
 * macroblock, since it clears the current state and finds the two neighbours. MbType has to
 * precede Residual, whose coded-block contexts depend on the intra flag it sets. The engine and
 * the adapting contexts are shared by the readers, so elements must be requested in bitstream
 * order.
 */
#include "CabacMacroblock.h"

#include <algorithm>
#include <cstdlib>

#include "BitReader.h"

namespace h264an {

namespace {

// Context offsets of the residual's elements by block category (frame
// coding): coded_block_flag, significant_coeff_flag,
// last_significant_coeff_flag and coeff_abs_level_minus1.
constexpr int kCbfBase[5] = {85, 89, 93, 97, 101};
constexpr int kSigBase[6] = {105, 120, 134, 149, 152, 402};
constexpr int kLastBase[6] = {166, 181, 195, 210, 213, 417};
// Within a category, offsets 0 to 4 serve a level's first bin and 5 to 9 its further bins. Chroma
// DC stops at 8, so its base 257 is followed by 266.
constexpr int kAbsBase[6] = {227, 237, 247, 257, 266, 426};
// The 8x8 block's significance and last contexts by scan position.
constexpr uint8_t kSig8x8[63] = {0,  1,  2,  3,  4,  5,  5,  4,  4,  3,  3,  4,  4,  4,  5,  5,  4,  4,  4,  4,  3,
                                 3,  6,  7,  7,  7,  8,  9,  10, 9,  8,  7,  7,  6,  11, 12, 13, 11, 6,  7,  8,  9,
                                 14, 10, 9,  8,  6,  11, 12, 13, 11, 6,  9,  14, 10, 9,  11, 12, 13, 11, 14, 10, 12};
constexpr uint8_t kLast8x8[63] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2,
                                  2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4,
                                  4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7, 8, 8, 8};
// mvd prefix bins 1..8 (bin 0 comes from the neighbours).
constexpr uint8_t kMvdInc[9] = {0, 3, 4, 5, 6, 6, 6, 6, 6};

int Bit(unsigned v, int n) { return int((v >> n) & 1); }

// The k-th order exp-Golomb suffix in bypass bins; `limit` bounds its
// prefix, which a damaged stream can make endless.
template <typename Engine>
uint32_t ExpGolombBypass(Engine& e, int k, int limit, const char* tooLong) {
    // Each 1 in the prefix adds 2^k and makes the suffix one bit longer. With k = 0 the bins 1 1 0
    // 1 0 give 1 + 2 from the prefix and 2 from the suffix, so 5.
    uint32_t v = 0;
    while (e.Bypass()) {
        v += uint32_t(1) << k;
        if (++k > limit) ThrowAnalysisError(tooLong);
    }
    while (k-- > 0) v += uint32_t(e.Bypass()) << k;
    return v;
}

// The significance map and levels of a coded block of category kCat, one
// instance per category so that its context choices are constants.
template <int kCat>
int Coefficients(CabacEngine& e, CabacContext* ctx, int* level, int* index) {
    constexpr int kMax = kCat == 3 ? 4 : kCat == 5 ? 64 : kCat == 1 || kCat == 4 ? 15 : 16;
    CabacContext* sig = ctx + kSigBase[kCat];
    CabacContext* last = ctx + kLastBase[kCat];
    int count = 0;
    int i = 0;
    for (; i < kMax - 1; ++i) {
        const int s = kCat == 5 ? kSig8x8[i] : kCat == 3 ? std::min(i, 2) : i;
        if (!e.Decision(sig[s])) continue;
        index[count++] = i;
        if (e.Decision(last[kCat == 5 ? kLast8x8[i] : s])) break;
    }
    // Nothing is sent for the final position: if no last flag was set before it, its coefficient
    // must be nonzero. So a coded block yields at least one coefficient.
    if (i == kMax - 1) index[count++] = kMax - 1;
    // Levels from the last coefficient back.
    CabacContext* abs = ctx + kAbsBase[kCat];
    constexpr int kGt1Cap = kCat == 3 ? 3 : 4;
    int eq1 = 0, gt1 = 0;
    for (int k = count - 1; k >= 0; --k) {
        int v = 1;
        // The context counts the ones seen so far, up to 4, and falls to 0 for good after a larger
        // level. Magnitudes 1, 1, 3, 1, in decoding order, use contexts 1, 2, 3 and 0.
        if (e.Decision(abs[gt1 ? 0 : std::min(4, 1 + eq1)])) {
            CabacContext& more = abs[5 + std::min(kGt1Cap, gt1)];
            int prefix = 1;
            while (prefix < 14 && e.Decision(more)) ++prefix;
            // Prefixes 1 to 13 stand for magnitudes 2 to 14 directly; a prefix of 14 means 15 plus
            // the suffix.
            v = prefix + 1;
            if (prefix == 14) v += int(ExpGolombBypass(e, 0, 22, "coefficient level out of range"));
            ++gt1;
        } else {
            ++eq1;
        }
        level[k] = e.Bypass() ? -v : v;
    }
    return count;
}

}  // namespace

CabacSyntax::CabacSyntax(const uint8_t* data, size_t size, size_t start, int sliceKind, int initIdc, int sliceQp,
                         int mbWidth, std::vector<CabacMbState>& mbs, int firstMb)
    : data_(data), size_(size), sliceKind_(sliceKind), mbw_(mbWidth), firstMb_(firstMb), mbs_(mbs) {
    InitCabacContexts(ctx_, sliceKind == 2 ? 0 : 1 + initIdc, sliceQp);
    Restart(start);
}

// Only the engine is set up again; the contexts keep their adapted state.
void CabacSyntax::Restart(size_t start) {
    if (!engine_.Start(data_, size_, start)) ThrowAnalysisError("the arithmetic decoder's first bits are out of range");
}

// Clearing the state makes elements that are not read for this macroblock count as zero to its
// neighbours. cur_, a_ and b_ point into mbs_, so the vector must not be resized while a slice is
// read.
void CabacSyntax::BeginMb(int addr) {
    cur_ = &mbs_[size_t(addr)];
    *cur_ = MbState();
    const int mx = addr % mbw_;
    // Macroblocks before the slice's first count as unavailable. With a width of 10 and firstMb_
    // 13, macroblock 22 has a left neighbour but none above, since 12 lies before 13; macroblock
    // 23 has both.
    a_ = mx > 0 && addr - 1 >= firstMb_ ? cur_ - 1 : nullptr;
    b_ = addr - mbw_ >= firstMb_ ? cur_ - mbw_ : nullptr;
    // QpDelta looks at the previous macroblock in decoding order, not at a neighbour. One that
    // reads no mb_qp_delta leaves curQpDelta_ false.
    prevQpDelta_ = curQpDelta_;
    curQpDelta_ = false;
}

bool CabacSyntax::SkipFlag() {
    const int inc = (a_ && !(a_->flags & kSkipF)) + (b_ && !(b_->flags & kSkipF));
    if (!engine_.Decision(ctx_[(sliceKind_ == 1 ? 24 : 11) + inc])) return false;
    cur_->flags = uint8_t(kSkipF | (sliceKind_ == 1 ? kDirectF : 0));
    return true;
}

// I macroblock types 0 (I_NxN), 1..24 (16x16) and 25 (PCM), from context
// `base` (3 in I slices, the suffix's 17 or 32 in P and B slices).
int CabacSyntax::IntraMbType(int base, bool iSlice, int inc0) {
    CabacEngine& e = engine_;
    if (!e.Decision(ctx_[base + inc0])) return 0;
    if (e.Terminate()) return 25;
    // The type is a sum: 12 for coded luma, 4 or 8 for chroma, 0 to 3 for the prediction mode.
    // Luma coded, chroma 1 and mode 2 give 1 + 12 + 4 + 2 = 19.
    int t = 1 + 12 * e.Decision(ctx_[base + (iSlice ? 3 : 1)]);
    if (e.Decision(ctx_[base + (iSlice ? 4 : 2)])) t += 4 + 4 * e.Decision(ctx_[base + (iSlice ? 5 : 2)]);
    t += 2 * e.Decision(ctx_[base + (iSlice ? 6 : 3)]);
    return t + e.Decision(ctx_[base + (iSlice ? 7 : 3)]);
}

int CabacSyntax::MbType() {
    CabacEngine& e = engine_;
    int t, intra = -1;
    if (sliceKind_ == 2) {
        const int inc = (a_ && !(a_->flags & kINxNF)) + (b_ && !(b_->flags & kINxNF));
        t = intra = IntraMbType(3, true, inc);
    } else if (sliceKind_ == 0) {
        if (!e.Decision(ctx_[14])) {
            t = e.Decision(ctx_[15]) ? 2 - e.Decision(ctx_[17]) : 3 * e.Decision(ctx_[16]);
        } else {
            intra = IntraMbType(17, false, 0);
            t = 5 + intra;
        }
    } else {
        const int inc = (a_ && !(a_->flags & kDirectF)) + (b_ && !(b_->flags & kDirectF));
        if (!e.Decision(ctx_[27 + inc])) {
            t = 0;
            cur_->flags |= kDirectF;
        } else if (!e.Decision(ctx_[30])) {
            t = 1 + e.Decision(ctx_[32]);
        } else {
            // Values 0 to 7 give types 3 to 10; 8 to 12 take a fifth bin and give 12 to 21; 13
            // leads to the intra types, 14 and 15 to types 11 and 22. Value 9 with a fifth bin of
            // 1 gives 19 - 4 = 15.
            int bits = e.Decision(ctx_[31]) << 3;
            bits |= e.Decision(ctx_[32]) << 2;
            bits |= e.Decision(ctx_[32]) << 1;
            bits |= e.Decision(ctx_[32]);
            if (bits < 8) t = bits + 3;
            else if (bits == 13) intra = IntraMbType(32, false, 0), t = 23 + intra;
            else if (bits == 14) t = 11;
            else if (bits == 15) t = 22;
            else t = ((bits << 1) | e.Decision(ctx_[32])) - 4;
        }
    }
    if (intra >= 0) {
        cur_->flags |= kIntraF;
        if (intra == 0) {
            cur_->flags |= kINxNF;
        } else if (intra == 25) {
            // PCM counts as coded everywhere.
            cur_->flags |= kPcmF;
            cur_->cbp = 0x2f;
            cur_->cbfY = 0xffff, cur_->cbfC[0] = cur_->cbfC[1] = 0xf, cur_->cbfDc = 7;
        } else {
            // A 16x16 type implies its coded block pattern, which is stored for the neighbours'
            // contexts. Type 19 gives chroma 18 / 4 % 3 = 1 and luma 15, so 0x1f.
            cur_->cbp = uint8_t(((intra - 1) / 4 % 3) << 4 | (intra >= 13 ? 15 : 0));
        }
    }
    return t;
}

int CabacSyntax::SubMbType() {
    CabacEngine& e = engine_;
    if (sliceKind_ == 0) {
        if (e.Decision(ctx_[21])) return 0;
        if (!e.Decision(ctx_[22])) return 1;
        return e.Decision(ctx_[23]) ? 2 : 3;
    }
    if (!e.Decision(ctx_[36])) return 0;
    if (!e.Decision(ctx_[37])) return 1 + e.Decision(ctx_[39]);
    // Types 3 to 12 remain. The further bins 1 0 1 0 give 3 + 4 + 2 = 9.
    int t = 3;
    if (e.Decision(ctx_[38])) {
        if (e.Decision(ctx_[39])) return 11 + e.Decision(ctx_[39]);
        t += 4;
    }
    t += 2 * e.Decision(ctx_[39]);
    return t + e.Decision(ctx_[39]);
}

bool CabacSyntax::TransformSize8x8() {
    const int inc = (a_ && (a_->flags & kT8x8F)) + (b_ && (b_->flags & kT8x8F));
    const bool v = engine_.Decision(ctx_[399 + inc]) != 0;
    if (v) cur_->flags |= kT8x8F;
    return v;
}

int CabacSyntax::IntraChromaPredMode() {
    CabacEngine& e = engine_;
    const int inc = (a_ && (a_->flags & kChromaF)) + (b_ && (b_->flags & kChromaF));
    int v = 0;
    if (e.Decision(ctx_[64 + inc])) v = !e.Decision(ctx_[67]) ? 1 : !e.Decision(ctx_[67]) ? 2 : 3;
    if (v) cur_->flags |= kChromaF;
    return v;
}

int CabacSyntax::CodedBlockPattern() {
    CabacEngine& e = engine_;
    int luma = 0;
    // Blocks 1 and 3 find their left neighbour, and 2 and 3 the one above, in the bits just
    // decoded. Block 2 looks at block 3 of the left macroblock and block 0 of this one.
    for (int b8 = 0; b8 < 4; ++b8) {
        // A neighbour's 8x8 block counts when it is not coded; unavailable and PCM ones do not.
        const int condA = (b8 & 1) ? !Bit(unsigned(luma), b8 - 1) : a_ ? !Bit(a_->cbp, b8 + 1) : 0;
        const int condB = (b8 & 2) ? !Bit(unsigned(luma), b8 - 2) : b_ ? !Bit(b_->cbp, b8 + 2) : 0;
        luma |= e.Decision(ctx_[73 + condA + 2 * condB]) << b8;
    }
    const int ca = a_ ? a_->cbp >> 4 : 0, cb = b_ ? b_->cbp >> 4 : 0;
    int chroma = 0;
    if (e.Decision(ctx_[77 + (ca != 0) + 2 * (cb != 0)]))
        chroma = 1 + e.Decision(ctx_[81 + (ca == 2) + 2 * (cb == 2)]);
    cur_->cbp = uint8_t(luma | chroma << 4);
    return cur_->cbp;
}

int CabacSyntax::QpDelta() {
    CabacEngine& e = engine_;
    int k = 0;
    if (e.Decision(ctx_[60 + (prevQpDelta_ ? 1 : 0)])) {
        k = 1;
        if (e.Decision(ctx_[62])) {
            k = 2;
            while (e.Decision(ctx_[63]))
                if (++k > 52) ThrowAnalysisError("mb_qp_delta out of range");
        }
    }
    // Signs alternate: k = 1, 2, 3, 4 become 1, -1, 2, -2. The loop lets k = 51 through, which
    // would be 26, so the range is tested here too.
    const int v = (k & 1) ? (k + 1) / 2 : -(k / 2);
    if (v < -26 || v > 25) ThrowAnalysisError("mb_qp_delta out of range");
    curQpDelta_ = v != 0;
    return v;
}

int CabacSyntax::RefIdx(int list, int x, int y, int w, int h, int count) {
    CabacEngine& e = engine_;
    auto b8 = [](int bx, int by) { return (by >> 1) * 2 + (bx >> 1); };
    // At the left edge x - 1 is -1: Left then gives the neighbouring macroblock, and the mask
    // turns -1 into its column 3. Rows work the same way.
    const MbState* l = Left(x - 1);
    const MbState* u = Up(y - 1);
    const int condA = l ? Bit(l->refGt0[list], b8((x - 1) & 3, y)) : 0;
    const int condB = u ? Bit(u->refGt0[list], b8(x, (y - 1) & 3)) : 0;
    int v = 0;
    if (e.Decision(ctx_[54 + condA + 2 * condB])) {
        v = 1;
        if (e.Decision(ctx_[58])) {
            v = 2;
            while (e.Decision(ctx_[59]))
                if (++v >= 32) ThrowAnalysisError("reference index out of range");
        }
    }
    if (v >= count) ThrowAnalysisError("reference index without a reference picture");
    // Index 0 needs no write, as BeginMb cleared the bits. Later partitions of this macroblock
    // read them for their contexts.
    if (v > 0)
        for (int by = y; by < y + h; by += 2)
            for (int bx = x; bx < x + w; bx += 2) cur_->refGt0[list] |= uint8_t(1 << b8(bx, by));
    return v;
}

void CabacSyntax::Mvd(int list, int x, int y, int w, int h, int* dx, int* dy) {
    CabacEngine& e = engine_;
    const MbState* l = Left(x - 1);
    const MbState* u = Up(y - 1);
    int v[2];
    for (int c = 0; c < 2; ++c) {
        const int sum = (l ? l->mvd[list][y * 4 + ((x - 1) & 3)][c] : 0) + (u ? u->mvd[list][((y - 1) & 3) * 4 + x][c] : 0);
        const int base = c ? 47 : 40;
        int m = 0;
        // Stored magnitudes are capped at 64, which alone exceeds the threshold of 32, so the cap
        // never changes the context chosen.
        if (e.Decision(ctx_[base + (sum < 3 ? 0 : sum > 32 ? 2 : 1)])) {
            // Magnitudes up to 8 are unary; nine ones mean 9 plus the suffix. Suffix bins 0 1 0 1
            // add 5 and give 14.
            m = 1;
            while (m < 9 && e.Decision(ctx_[base + kMvdInc[m]])) ++m;
            if (m == 9) m += int(ExpGolombBypass(e, 3, 18, "mvd out of range"));
            if (e.Bypass()) m = -m;
        }
        if (m < -32768 || m > 32767) ThrowAnalysisError("mvd out of range");
        v[c] = m;
    }
    const uint8_t ax = uint8_t(std::min(std::abs(v[0]), 64)), ay = uint8_t(std::min(std::abs(v[1]), 64));
    for (int by = y; by < y + h; ++by)
        for (int bx = x; bx < x + w; ++bx) cur_->mvd[list][by * 4 + bx][0] = ax, cur_->mvd[list][by * 4 + bx][1] = ay;
    *dx = v[0], *dy = v[1];
}

// ctxIdxInc of coded_block_flag: each neighbouring block counts with its
// flag; one of an unavailable macroblock counts in intra macroblocks only.
int CabacSyntax::CodedBlockFlagInc(int cat, int comp, int x, int y) const {
    const int none = (cur_->flags & kIntraF) ? 1 : 0;
    int condA, condB;
    if (cat == 0 || cat == 3) {
        const int bit = cat == 0 ? 0 : 1 + comp;
        condA = a_ ? Bit(a_->cbfDc, bit) : none;
        condB = b_ ? Bit(b_->cbfDc, bit) : none;
    } else if (cat == 4) {
        const MbState* l = Left(x - 1);
        const MbState* u = Up(y - 1);
        condA = l ? Bit(l->cbfC[comp], y * 2 + ((x - 1) & 1)) : none;
        condB = u ? Bit(u->cbfC[comp], ((y - 1) & 1) * 2 + x) : none;
    } else {
        // Categories 1 and 2 share cbfY, so either kind of luma block finds the other's flags, and
        // those that category 5 filled in.
        const MbState* l = Left(x - 1);
        const MbState* u = Up(y - 1);
        condA = l ? Bit(l->cbfY, y * 4 + ((x - 1) & 3)) : none;
        condB = u ? Bit(u->cbfY, ((y - 1) & 3) * 4 + x) : none;
    }
    return condA + 2 * condB;
}

int CabacSyntax::Residual(int cat, int comp, int x, int y, int* level, int* index) {
    // An 8x8 block marks its four 4x4 blocks, bits 0, 1, 4 and 5 of 0x33; at x = 2, y = 0 that
    // becomes 0xcc.
    if (cat != 5) {
        // On a zero flag `level` and `index` are left unwritten, so the caller must go by the
        // returned count.
        if (!engine_.Decision(ctx_[kCbfBase[cat] + CodedBlockFlagInc(cat, comp, x, y)])) return 0;
        if (cat == 0 || cat == 3) cur_->cbfDc |= uint8_t(1 << (cat == 0 ? 0 : 1 + comp));
        else if (cat == 4) cur_->cbfC[comp] |= uint8_t(1 << (y * 2 + x));
        else cur_->cbfY |= uint16_t(1 << (y * 4 + x));
    } else {
        // The 8x8 block's flag is not sent in 4:2:0: it is coded.
        cur_->cbfY |= uint16_t(0x33 << (y * 4 + x));
    }
    // The engine in a local, so that it stays in registers while contexts are stored.
    CabacEngine e = engine_;
    int count;
    switch (cat) {
        case 0: count = Coefficients<0>(e, ctx_, level, index); break;
        case 1: count = Coefficients<1>(e, ctx_, level, index); break;
        case 2: count = Coefficients<2>(e, ctx_, level, index); break;
        case 3: count = Coefficients<3>(e, ctx_, level, index); break;
        case 4: count = Coefficients<4>(e, ctx_, level, index); break;
        default: count = Coefficients<5>(e, ctx_, level, index); break;
    }
    // Without this store the next element would be decoded from the position before the
    // coefficients.
    engine_ = e;
    return count;
}

}  // namespace h264an
