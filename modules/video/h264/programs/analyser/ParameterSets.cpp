/*
 * Turns the bits of H.264 sequence and picture parameter sets into Sps and Pps values and works
 * out the scaling weights in force. ParseSps resolves its lists at once, so an Sps carries
 * complete weights. ParsePps keeps its lists as sent, because their fall-back depends on the
 * sequence set; Pps::Lists resolves them once that is given. Both parsers follow the bitstream
 * order, so a value of no interest must still be read to keep the later ones in place.
 */
#include "ParameterSets.h"

#include <algorithm>

#include "CavlcTables.h"

namespace h264an {
namespace {

// One scaling list in zigzag order; returns false with useDefault when the
// list says "use the default".
void ReadScalingList(BitReader& r, uint8_t* list, int size, bool* useDefault) {
    int last = 8, next = 8;
    *useDefault = false;
    for (int j = 0; j < size; ++j) {
        // Once next is 0, no more bits are read and the last weight fills the rest of the list. A
        // first delta of -8 gives (8 - 8 + 256) % 256 = 0 at j = 0, which sets useDefault; the 8s
        // then stored are ignored by Resolve.
        if (next != 0) {
            const int delta = r.Se(-128, 127);
            // Adding 256 keeps the sum positive before the modulo: last 250 with delta 10 wraps to
            // 4.
            next = (last + delta + 256) % 256;
            *useDefault = j == 0 && next == 0;
        }
        list[j] = uint8_t(next == 0 ? last : next);
        last = list[j];
    }
}

template <size_t N>
void ToRaster(const uint8_t* zigzag, std::array<uint8_t, N>& raster) {
    const uint8_t* scan = N == 16 ? kZigzag4x4 : kZigzag8x8;
    for (size_t k = 0; k < N; ++k) raster[scan[k]] = zigzag[k];
}

const uint8_t* DefaultList(int i) {
    if (i < 6) return i < 3 ? kDefault4x4Intra : kDefault4x4Inter;
    return i == 6 ? kDefault8x8Intra : kDefault8x8Inter;
}

// Lists in zigzag order, fall-back rule A (fallbackB null) or B.
ScalingLists Resolve(const bool* present, const bool* useDefault, const std::array<std::array<uint8_t, 64>, 8>& raw,
                     const ScalingLists* fallbackB) {
    std::array<std::array<uint8_t, 64>, 8> zz{};
    // Ascending order matters: a missing list 1, 2, 4 or 5 copies the already resolved list before
    // it. If just list 0 is sent, lists 1 and 2 equal it, while list 3 starts again from its own
    // fall-back.
    for (int i = 0; i < 8; ++i) {
        const int size = i < 6 ? 16 : 64;
        const uint8_t* src;
        if (present[i]) src = useDefault[i] ? DefaultList(i) : raw[i].data();
        else if (i == 0 || i == 3 || i >= 6) src = nullptr;  // default (A) or sequence-level (B)
        else src = zz[i - 1].data();
        if (src) std::copy(src, src + size, zz[i].begin());
        else if (!fallbackB) std::copy(DefaultList(i), DefaultList(i) + size, zz[i].begin());
        else {
            // Rule B: the sequence's list, back from raster to zigzag order.
            const uint8_t* scan = size == 16 ? kZigzag4x4 : kZigzag8x8;
            for (int k = 0; k < size; ++k)
                zz[i][k] = size == 16 ? fallbackB->w4[i][scan[k]] : fallbackB->w8[i - 6][scan[k]];
        }
    }
    ScalingLists out;
    for (int i = 0; i < 6; ++i) ToRaster(zz[i].data(), out.w4[i]);
    for (int i = 0; i < 2; ++i) ToRaster(zz[6 + i].data(), out.w8[i]);
    return out;
}

}  // namespace

ScalingLists ScalingLists::Flat() {
    ScalingLists s;
    for (auto& l : s.w4) l.fill(16);
    for (auto& l : s.w8) l.fill(16);
    return s;
}

Sps ParseSps(BitReader& r, bool limitSize) {
    Sps s;
    s.profile = int(r.U(8));
    r.U(8);  // constraint flags
    r.U(8);  // level
    s.id = int(r.Ue(31));
    static const int kHighProfiles[] = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};
    // Other profiles send none of these fields and keep the struct's defaults: 4:2:0, 8 bits, flat
    // weights.
    if (std::find(std::begin(kHighProfiles), std::end(kHighProfiles), s.profile) != std::end(kHighProfiles)) {
        s.chromaFormat = int(r.Ue(3));
        if (s.chromaFormat == 3) s.separateColourPlane = r.Flag();
        s.bitDepthLuma = 8 + int(r.Ue(6));
        s.bitDepthChroma = 8 + int(r.Ue(6));
        s.transformBypass = r.Flag();
        s.scalingPresent = r.Flag();
        if (s.scalingPresent) {
            const int count = s.chromaFormat != 3 ? 8 : 12;
            bool present[8] = {}, useDefault[8] = {};
            std::array<std::array<uint8_t, 64>, 8> raw{};
            for (int i = 0; i < count; ++i) {
                uint8_t scratch[64];
                bool dummy;
                const bool p = r.Flag();
                if (!p) continue;
                if (i < 8) {
                    present[i] = true;
                    ReadScalingList(r, raw[i].data(), i < 6 ? 16 : 64, &useDefault[i]);
                } else {
                    // Read into scratch and dropped, but the bits must be consumed or every later
                    // field would be misread.
                    ReadScalingList(r, scratch, 64, &dummy);  // 4:4:4 chroma 8x8 lists
                }
            }
            s.lists = Resolve(present, useDefault, raw, nullptr);
        }
    }
    s.log2MaxFrameNum = 4 + int(r.Ue(12));
    s.pocType = int(r.Ue(2));
    if (s.pocType == 0) {
        s.log2MaxPocLsb = 4 + int(r.Ue(12));
    } else if (s.pocType == 1) {
        s.deltaPicOrderAlwaysZero = r.Flag();
        r.Se(INT32_MIN + 1, INT32_MAX);
        r.Se(INT32_MIN + 1, INT32_MAX);
        const int cycle = int(r.Ue(255));
        for (int i = 0; i < cycle; ++i) r.Se(INT32_MIN + 1, INT32_MAX);
    }
    s.maxRefFrames = int(r.Ue(16));
    r.Flag();  // gaps in frame_num allowed
    s.mbWidth = int(r.Ue(1023)) + 1;
    const int mapHeight = int(r.Ue(1023)) + 1;
    s.frameMbsOnly = r.Flag();
    // Without frame_mbs_only the height counts macroblock pairs: 34 units make 68 rows.
    s.mbHeight = mapHeight * (s.frameMbsOnly ? 1 : 2);
    if (!s.frameMbsOnly) s.mbaff = r.Flag();
    s.direct8x8Inference = r.Flag();
    if (limitSize && size_t(s.mbWidth) * size_t(s.mbHeight) > 139264) throw AnalysisError("picture too large");
    if (r.Flag()) {
        // Crop offsets count chroma samples, and field rows when fields are possible. In a 4:2:0
        // frame-only stream, a bottom offset of 4 removes 8 rows, turning 1088 into 1080.
        const int unitX = s.chromaFormat == 1 || s.chromaFormat == 2 ? 2 : 1;
        const int unitY = (s.chromaFormat == 1 ? 2 : 1) * (s.frameMbsOnly ? 1 : 2);
        const uint32_t w = uint32_t(s.mbWidth) * 16, h = uint32_t(s.mbHeight) * 16;
        s.cropLeft = int(r.Ue(w)) * unitX;
        s.cropRight = int(r.Ue(w)) * unitX;
        s.cropTop = int(r.Ue(h)) * unitY;
        s.cropBottom = int(r.Ue(h)) * unitY;
        if (s.cropLeft + s.cropRight >= int(w) || s.cropTop + s.cropBottom >= int(h))
            throw AnalysisError("cropping leaves no picture");
    }
    return s;  // VUI is not needed
}

Pps ParsePps(BitReader& r, int chromaFormat) {
    Pps p;
    p.id = int(r.Ue(255));
    p.spsId = int(r.Ue(31));
    p.cabac = r.Flag();
    p.bottomFieldPicOrderPresent = r.Flag();
    p.sliceGroups = int(r.Ue(7)) + 1;
    // The fields after this point keep their defaults, so such a Pps is incomplete.
    if (p.sliceGroups > 1) return p;  // slice groups are not read; the slice refuses them
    p.numRefIdxDefault[0] = int(r.Ue(31)) + 1;
    p.numRefIdxDefault[1] = int(r.Ue(31)) + 1;
    p.weightedPred = r.Flag();
    p.weightedBipred = int(r.U(2));
    if (p.weightedBipred == 3) throw AnalysisError("weighted_bipred_idc 3");
    // Yields -48 to 51; values below zero are meant for higher luma bit depths.
    p.initQp = 26 + r.Se(-26 - 48, 25);
    r.Se(-26, 25);  // pic_init_qs
    // The second chroma offset repeats the first unless the optional tail below replaces it.
    p.chromaQpOffset[0] = p.chromaQpOffset[1] = r.Se(-12, 12);
    p.deblockingControl = r.Flag();
    p.constrainedIntraPred = r.Flag();
    p.redundantPicCntPresent = r.Flag();
    if (r.MoreData()) {
        p.transform8x8 = r.Flag();
        p.scalingPresent = r.Flag();
        if (p.scalingPresent) {
            // 8x8 lists are sent just when the 8x8 transform is on: 6 lists without it, 8 with it,
            // 12 with it in 4:4:4.
            const int count = 6 + (chromaFormat != 3 ? 2 : 6) * (p.transform8x8 ? 1 : 0);
            for (int i = 0; i < count; ++i) {
                if (!r.Flag()) continue;
                uint8_t scratch[64];
                bool dummy;
                if (i < 8) {
                    p.listPresent[i] = true;
                    ReadScalingList(r, p.raw[i].data(), i < 6 ? 16 : 64, &p.useDefault[i]);
                } else {
                    ReadScalingList(r, scratch, 64, &dummy);
                }
            }
        }
        p.chromaQpOffset[1] = r.Se(-12, 12);
    }
    return p;
}

ScalingLists Pps::Lists(const Sps& sps) const {
    // These are flat 16s when the sequence sent no lists. Below, that case passes null instead, so
    // missing lists fall back to the default tables and not to the flat weights.
    if (!scalingPresent) return sps.lists;
    // Rule A when the sequence sends no lists, else rule B.
    return Resolve(listPresent, useDefault, raw, sps.scalingPresent ? &sps.lists : nullptr);
}

}  // namespace h264an
