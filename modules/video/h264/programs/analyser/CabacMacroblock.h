#pragma once
// The CABAC entropy layer of the macroblock layer (progressive frame
// slices, 4:2:0, 8 bits): each syntax element's binarisation and context
// selection from the neighbouring macroblocks A (left) and B (above) of the
// same slice. It keeps what the context selection needs of each macroblock
// of the slice; everything else (prediction, vectors, the residual's
// transforms) is the analyser's one code path for both entropy layers.
//
// Values come back as the CAVLC layer gives them: mb_type and sub_mb_type
// numbered as in the slice type's tables, coded_block_pattern as a value,
// coefficients as levels and scan positions. Values out of their range
// throw AnalysisError; the caller compares Position() with the end of the
// data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "CabacEngine.h"

namespace h264an {

// What the contexts of later macroblocks need of one.
struct CabacMbState {
    uint8_t flags = 0;        // CabacSyntax's kSkipF...
    uint8_t cbp = 0;          // luma | chroma << 4 (PCM: all coded)
    uint8_t refGt0[2] = {};   // per list, bit per 8x8 block: ref_idx > 0 read
    uint16_t cbfY = 0;        // coded_block_flag per 4x4 block (raster), 8x8 blocks inferred
    uint8_t cbfC[2] = {};     // chroma AC per 4x4 block
    uint8_t cbfDc = 0;        // bit 0 luma DC, 1 Cb DC, 2 Cr DC
    uint8_t mvd[2][16][2] = {};  // |mvd| per list, 4x4 block and component, at most 64
};

class CabacSyntax {
public:
    // sliceKind: 0 P, 1 B, 2 I; initIdc: cabac_init_idc (ignored for I).
    // Decoding starts at byte `start` of data[0, size). `mbs` keeps the
    // macroblocks' states, one per macroblock of the picture: the picture's
    // slices share it, each macroblock's state being set when it begins.
    CabacSyntax(const uint8_t* data, size_t size, size_t start, int sliceKind, int initIdc, int sliceQp, int mbWidth,
                std::vector<CabacMbState>& mbs, int firstMb);

    size_t Position() const { return engine_.Position(); }
    // The engine starts again at byte `start`, after PCM samples.
    void Restart(size_t start);

    // Every macroblock of the slice, in order, before its elements.
    void BeginMb(int addr);
    bool SkipFlag();
    int MbType();
    int SubMbType();
    bool TransformSize8x8();
    bool PrevIntraPredFlag() { return engine_.Decision(ctx_[68]) != 0; }
    int RemIntraPred() {
        int v = engine_.Decision(ctx_[69]);
        v |= engine_.Decision(ctx_[69]) << 1;
        return v | engine_.Decision(ctx_[69]) << 2;
    }
    int IntraChromaPredMode();
    int CodedBlockPattern();
    int QpDelta();
    // ref_idx of the partition whose top-left 4x4 block is (x, y) in the
    // macroblock, then the partition's w x h blocks recorded; below `count`.
    int RefIdx(int list, int x, int y, int w, int h, int count);
    // Both components of mvd of such a partition.
    void Mvd(int list, int x, int y, int w, int h, int* dx, int* dy);
    // One block of coefficients: cat 0 luma DC of intra 16x16, 1 its AC, 2
    // luma 4x4, 3 chroma DC, 4 chroma AC, 5 luma 8x8; (x, y) the block in
    // 4x4 units of the macroblock (chroma: of its plane `comp` 0/1). Returns
    // the number of coefficients, their levels and positions (0 to the
    // category's count less one: 16, 15 for AC, 4 chroma DC, 64).
    int Residual(int cat, int comp, int x, int y, int* level, int* index);
    bool EndOfSlice() { return engine_.Terminate() != 0; }

private:
    using MbState = CabacMbState;
    enum : uint8_t { kSkipF = 1, kIntraF = 2, kINxNF = 4, kDirectF = 8, kPcmF = 16, kT8x8F = 32, kChromaF = 64 };

    int IntraMbType(int base, bool iSlice, int inc0);
    // The macroblock of a neighbouring 4x4 block (x, y may be -1), or null.
    const MbState* Left(int x) const { return x >= 0 ? cur_ : a_; }
    const MbState* Up(int y) const { return y >= 0 ? cur_ : b_; }
    int CodedBlockFlagInc(int cat, int comp, int x, int y) const;

    const uint8_t* data_;
    size_t size_;
    CabacEngine engine_;
    CabacContext ctx_[kCabacContexts];
    int sliceKind_;
    int mbw_, firstMb_;
    std::vector<MbState>& mbs_;
    MbState* cur_ = nullptr;
    const MbState* a_ = nullptr;  // null when not available
    const MbState* b_ = nullptr;
    bool prevQpDelta_ = false, curQpDelta_ = false;  // mb_qp_delta != 0 in the previous macroblock
};

}  // namespace h264an
