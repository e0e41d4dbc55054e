// Motion-compensated prediction of frame and field pictures: frame, field,
// 16x8 and dual-prime motion, half-sample interpolation and bidirectional
// averaging. Reference fetches outside the picture repeat its edge samples.
#include <algorithm>

#include "modules/video/mpegdec/MpegDecoder.h"
#include "modules/video/mpegdec/MpegTables.h"
#include "toolkit/dsp/CodecKernels.h"

namespace ostrel::mpegdec {

namespace {

constexpr int kMotionField = 1;
constexpr int kMotionFrame = 2;
constexpr int kMotionDualPrime = 3;

struct PlaneView {
    const uint8_t* base;
    int stride;
    int width;
    int height;
};

// w x h samples at (x, y) + (dx, dy)/2 of the reference into dst, or
// averaged with what dst holds.
template <bool kAverage>
void PredictBlock(const PlaneView& ref, uint8_t* dst, int dstStride, int w, int h, int x, int y, int dx, int dy) {
    const int xi = x + (dx >> 1), yi = y + (dy >> 1);
    const int hx = dx & 1, hy = dy & 1;
    if (xi >= 0 && yi >= 0 && xi + w + hx <= ref.width && yi + h + hy <= ref.height) {
        const uint8_t* s = ref.base + static_cast<ptrdiff_t>(yi) * ref.stride + xi;
        const dsp::CodecKernels& k = dsp::Kernels();
        (kAverage ? k.mpegAverage : k.mpegPut)[hx + 2 * hy](dst, dstStride, s, ref.stride, w, h);
        return;
    }
    auto put = [](uint8_t& d, int s) { d = kAverage ? static_cast<uint8_t>((d + s + 1) >> 1) : static_cast<uint8_t>(s); };
    auto at = [&](int xx, int yy) {
        xx = std::clamp(xx, 0, ref.width - 1);
        yy = std::clamp(yy, 0, ref.height - 1);
        return static_cast<int>(ref.base[static_cast<ptrdiff_t>(yy) * ref.stride + xx]);
    };
    for (int r = 0; r < h; ++r, dst += dstStride) {
        for (int c = 0; c < w; ++c) {
            const int a = at(xi + c, yi + r);
            int v;
            if (!hx && !hy)
                v = a;
            else if (hx && !hy)
                v = (a + at(xi + c + 1, yi + r) + 1) >> 1;
            else if (!hx && hy)
                v = (a + at(xi + c, yi + r + 1) + 1) >> 1;
            else
                v = (a + at(xi + c + 1, yi + r) + at(xi + c, yi + r + 1) + at(xi + c + 1, yi + r + 1) + 2) >> 2;
            put(dst[c], v);
        }
    }
}

// Dual-prime: the vectors from the field of opposite parity.
void DualPrimeVectors(int dmv[2][2], const int dmvector[2], int mvx, int mvy, int structure, int topFieldFirst) {
    auto scaled = [](int v, int k) { return (k * v + (v > 0 ? 1 : 0)) >> 1; };
    if (structure == kFramePicture) {
        // [0]: top field from the bottom reference field; [1]: bottom from top.
        const int kTop = topFieldFirst ? 1 : 3, kBottom = topFieldFirst ? 3 : 1;
        dmv[0][0] = scaled(mvx, kTop) + dmvector[0];
        dmv[0][1] = scaled(mvy, kTop) + dmvector[1] - 1;
        dmv[1][0] = scaled(mvx, kBottom) + dmvector[0];
        dmv[1][1] = scaled(mvy, kBottom) + dmvector[1] + 1;
    } else {
        dmv[0][0] = scaled(mvx, 1) + dmvector[0];
        dmv[0][1] = scaled(mvy, 1) + dmvector[1] + (structure == kTopField ? -1 : 1);
    }
}

}  // namespace

// One prediction of the macroblock part at (x, y) (in the lines of the
// reference view), w x h luminance samples; chrominance follows. refParity
// -1 reads the reference frame, 0/1 one of its fields; dstParity -1 writes
// frame lines, 0/1 the lines of that field of the current store.
void CMpegDecoder::PredictPart(uint8_t* const ref[3], int refParity, int dstParity, int x, int y, int w, int h, int dx,
                               int dy, bool average) {
    if (ref == ref_new ? newMissing_ : oldMissing_) fromMissing_ = true;
    for (int c = 0; c < 3; ++c) {
        const int planeW = c ? chroma_width : coded_width;
        const int planeH = c ? chroma_height : coded_height;
        int xx = x, yy = y, ww = w, hh = h, ddx = dx, ddy = dy;
        if (c && chroma_format != kChroma444) {
            xx >>= 1;
            ww >>= 1;
            ddx /= 2;
        }
        if (c && chroma_format == kChroma420) {
            yy >>= 1;
            hh >>= 1;
            ddy /= 2;
        }
        PlaneView view{ref[c], planeW, planeW, planeH};
        if (refParity >= 0) view = {ref[c] + refParity * planeW, 2 * planeW, planeW, planeH / 2};
        uint8_t* dst;
        int dstStride;
        if (dstParity >= 0) {
            dstStride = 2 * planeW;
            dst = curstore_[c] + dstParity * planeW + static_cast<ptrdiff_t>(yy) * dstStride + xx;
        } else {
            dstStride = planeW;
            dst = curstore_[c] + static_cast<ptrdiff_t>(yy) * dstStride + xx;
        }
        if (average)
            PredictBlock<true>(view, dst, dstStride, ww, hh, xx, yy, ddx, ddy);
        else
            PredictBlock<false>(view, dst, dstStride, ww, hh, xx, yy, ddx, ddy);
    }
}

void CMpegDecoder::form_predictions(const Macroblock& mb, int bx, int by) {
    const bool directions[2] = {(mb.type & kMbForward) != 0, (mb.type & kMbBackward) != 0};
    bool average = false;
    if (picture_structure == kFramePicture) {
        for (int s = 0; s < 2; ++s) {
            if (!directions[s]) continue;
            uint8_t* const* ref = s ? ref_new : ref_old;
            if (mb.motion_type == kMotionFrame || !base.mpeg2) {
                PredictPart(ref, -1, -1, bx, by, 16, 16, pmv_[0][s][0], pmv_[0][s][1], average);
            } else if (mb.motion_type == kMotionField) {
                // Each field of the macroblock from the field it selects.
                PredictPart(ref, mb.field_select[0][s], 0, bx, by >> 1, 16, 8, pmv_[0][s][0], pmv_[0][s][1] >> 1,
                            average);
                PredictPart(ref, mb.field_select[1][s], 1, bx, by >> 1, 16, 8, pmv_[1][s][0], pmv_[1][s][1] >> 1,
                            average);
            } else if (mb.motion_type == kMotionDualPrime) {
                const int mvx = pmv_[0][s][0], mvy = pmv_[0][s][1] >> 1;
                int dmv[2][2];
                DualPrimeVectors(dmv, mb.dmvector, mvx, mvy, kFramePicture, top_field_first);
                PredictPart(ref, 0, 0, bx, by >> 1, 16, 8, mvx, mvy, false);
                PredictPart(ref, 1, 0, bx, by >> 1, 16, 8, dmv[0][0], dmv[0][1], true);
                PredictPart(ref, 1, 1, bx, by >> 1, 16, 8, mvx, mvy, false);
                PredictPart(ref, 0, 1, bx, by >> 1, 16, 8, dmv[1][0], dmv[1][1], true);
            }
            average = true;
        }
        return;
    }

    // Field pictures: the current field's lines of the current store.
    const int parity = picture_structure == kBottomField ? 1 : 0;
    for (int s = 0; s < 2; ++s) {
        if (!directions[s]) continue;
        // The second field of a P frame may predict from the first field of
        // the same frame (held by the store being decoded).
        auto reference = [&](int select) -> uint8_t* const* {
            if (s == 0 && picture_coding_type == kPictureP && second_field && select != parity) return ref_new;
            return s ? ref_new : ref_old;
        };
        if (mb.motion_type == kMotionField) {
            PredictPart(reference(mb.field_select[0][s]), mb.field_select[0][s], parity, bx, by, 16, 16,
                        pmv_[0][s][0], pmv_[0][s][1], average);
        } else if (mb.motion_type == kMotionFrame) {  // 16x8
            PredictPart(reference(mb.field_select[0][s]), mb.field_select[0][s], parity, bx, by, 16, 8, pmv_[0][s][0],
                        pmv_[0][s][1], average);
            PredictPart(reference(mb.field_select[1][s]), mb.field_select[1][s], parity, bx, by + 8, 16, 8,
                        pmv_[1][s][0], pmv_[1][s][1], average);
        } else if (mb.motion_type == kMotionDualPrime) {
            const int mvx = pmv_[0][s][0], mvy = pmv_[0][s][1];
            int dmv[2][2];
            DualPrimeVectors(dmv, mb.dmvector, mvx, mvy, picture_structure, top_field_first);
            PredictPart(ref_old, parity, parity, bx, by, 16, 16, mvx, mvy, false);
            PredictPart(second_field ? ref_new : ref_old, 1 - parity, parity, bx, by, 16, 16, dmv[0][0], dmv[0][1],
                        true);
        }
        average = true;
    }
}

}  // namespace ostrel::mpegdec
