// Motion-compensated prediction of every macroblock, as a decoder forms it:
// frame, field, 16x8 and dual prime, half-pel interpolation, averaging of
// the forward and backward predictions.
#include <cstring>

#include "modules/video/mpegenc/MpegEncoder.h"
#include "platform/MessageBox.h"
#include "toolkit/dsp/CodecKernels.h"

namespace ostrel::mpegenc {

namespace {

// One component block: w x h samples at (x, y) of dst, from src displaced
// by the half-pel vector (dx, dy); lx is the row stride of both.
void PredictComponent(const uint8_t* src, uint8_t* dst, int lx, int w, int h, int x, int y, int dx, int dy,
                      bool average) {
    // The arithmetic shift rounds down and the low bit is the half step, so negative vectors split
    // correctly: dx = -3 gives xint -2 and xh 1, which is -2 + 0.5 = -1.5 samples.
    const int xint = dx >> 1, xh = dx & 1;
    const int yint = dy >> 1, yh = dy & 1;
    const uint8_t* s = src + static_cast<ptrdiff_t>(lx) * (y + yint) + (x + xint);
    uint8_t* d = dst + static_cast<ptrdiff_t>(lx) * y + x;
    // The table index selects the interpolation: 0 whole-sample, 1 horizontal half, 2 vertical
    // half, 3 both. Nothing here clips the vector, so the displaced block, with one more column or
    // row at a half position, must lie inside the source plane.
    const dsp::CodecKernels& k = dsp::Kernels();
    (average ? k.mpegAverage : k.mpegPut)[xh + 2 * yh](d, lx, s, lx, w, h);
}

// The derived vectors of dual prime (frame pictures: [0] top from bottom,
// [1] bottom from top; field pictures: [0] from the opposite parity).
void DualPrimeVectors(int DMV[2][2], const int dmvector[2], int mvx, int mvy, int pictStruct, int topFirst) {
    // The same-parity vector spans two field periods, so opposite parity needs 1/2 or 3/2 of it.
    // With the top field first, top from bottom is one period (a = 1) and bottom from top is three
    // (b = 3). Adding 1 for positive values rounds halves away from zero: mvx = 5 gives 3 and 8,
    // mvx = -5 gives -3 and -8.
    if (pictStruct == FRAME_PICTURE) {
        const int a = topFirst ? 1 : 3, b = topFirst ? 3 : 1;
        DMV[0][0] = ((a * mvx + (mvx > 0)) >> 1) + dmvector[0];
        // The -1 here and the +1 for the bottom field make up for the vertical offset between the
        // lines of the two parities, in half-sample units.
        DMV[0][1] = ((a * mvy + (mvy > 0)) >> 1) + dmvector[1] - 1;
        DMV[1][0] = ((b * mvx + (mvx > 0)) >> 1) + dmvector[0];
        DMV[1][1] = ((b * mvy + (mvy > 0)) >> 1) + dmvector[1] + 1;
    } else {
        // A field picture has one opposite-parity reference at one period's distance, so only
        // DMV[0] is filled; DMV[1] stays unset and Predict must not read it in that case.
        DMV[0][0] = ((mvx + (mvx > 0)) >> 1) + dmvector[0];
        DMV[0][1] = ((mvy + (mvy > 0)) >> 1) + dmvector[1] + (pictStruct == TOP_FIELD ? -1 : 1);
    }
}

}  // namespace

// Runs after the motion search has filled mbinfo and before the DCT type decision and the
// transform, which read pred. The counter k follows raster order, the order of mbinfo; in field
// pictures height2 covers the lines of one field.
void MpegEncoder::PredictPicture(uint8_t* const past[3], uint8_t* const future[3], uint8_t* const refCur[3],
                                 uint8_t* const pred[3], int secondField) {
    int k = 0;
    for (int j = 0; j < height2; j += 16)
        for (int i = 0; i < width; i += 16, ++k) Predict(past, future, refCur, pred, i, j, mbinfo[k], secondField, 3);
}

// Intra macroblocks return early with a flat block. Otherwise the forward prediction is written
// first, and the backward one either overwrites pred or is averaged into it, so the two parts
// cannot change places.
void MpegEncoder::Predict(uint8_t* const past[3], uint8_t* const future[3], uint8_t* const refCur[3],
                          uint8_t* const pred[3], int bx, int by, const MbInfo& mb, int secondField, int components) {
    const int lx = width;
    // One prediction of all components: from field sfield of src into field
    // dfield of the prediction (0 top, 1 bottom; the stride lx2 decides
    // whether fields are meant).
    auto pred3 = [&](uint8_t* const src[3], int sfield, int dfield, int lx2, int w, int h, int x, int y, int dx,
                     int dy, bool average) {
        // The geometry parameters are copies that are halved once, at cc == 1, and keep their
        // values for cc == 2. Halving for each chroma component would shrink the second one twice.
        for (int cc = 0; cc < components; ++cc) {
            if (cc == 1) {
                if (chroma_format == 1) {
                    h >>= 1;
                    y >>= 1;
                    // Division truncates toward zero, as the standard asks for chroma vectors: -3
                    // becomes -1, where a shift would give -2 and drift away from the decoder.
                    dy /= 2;
                }
                if (chroma_format != 3) {
                    w >>= 1;
                    x >>= 1;
                    dx /= 2;
                    lx2 >>= 1;
                }
            }
            // With lx2 at twice the row length, half of it is one frame row, so field 1 starts on
            // the second row and steps over the rows of field 0. Frame prediction passes 0 for
            // both fields and gets no offset.
            PredictComponent(src[cc] + (sfield ? lx2 >> 1 : 0), pred[cc] + (dfield ? lx2 >> 1 : 0), lx2, w, h, x, y,
                             dx, dy, average);
        }
    };
    // Indices are [first or second vector][0 forward, 1 backward][0 horizontal, 1 vertical]; the
    // field select uses the first two.
    const auto& PMV = mb.MV;
    const auto& sel = mb.mv_field_sel;

    if (mb.mb_type & MB_INTRA) {
        const int field = pict_struct == BOTTOM_FIELD ? 1 : 0;
        for (int cc = 0; cc < components; ++cc) {
            // Chroma size and position follow the format: a 4:2:0 macroblock at (32, 16) fills 8 x
            // 8 samples at (16, 8), 4:2:2 fills 8 x 16 at (16, 16), and 4:4:4 uses the luma
            // geometry.
            const int cw = cc == 0 ? 16 : (chroma_format == 3 ? 16 : 8);
            const int ch = cc == 0 ? 16 : (chroma_format == 1 ? 8 : 16);
            const int x = cc == 0 ? bx : (chroma_format == 3 ? bx : bx >> 1);
            const int y = cc == 0 ? by : (chroma_format == 1 ? by >> 1 : by);
            const int stride = cc == 0 ? width2 : chrom_width2;
            const int rowLen = cc == 0 ? width : chrom_width;
            uint8_t* p = pred[cc] + (field ? rowLen : 0) + static_cast<size_t>(stride) * y + x;
            // 128 is the middle of the sample range and replaces a reference block, so no vector
            // of an intra macroblock is read.
            for (int r = 0; r < ch; ++r) std::memset(p + static_cast<size_t>(stride) * r, 128, cw);
        }
        return;
    }

    bool average = false;
    // In a P picture a non-intra macroblock without MB_FORWARD is predicted too. It takes the
    // one-vector branch below whatever its motion_type says, and its MV[0][0] is used as stored.
    if ((mb.mb_type & MB_FORWARD) || pict_type == P_TYPE) {
        if (pict_struct == FRAME_PICTURE) {
            if (mb.motion_type == MC_FRAME || !(mb.mb_type & MB_FORWARD)) {
                pred3(past, 0, 0, lx, 16, 16, bx, by, PMV[0][0][0], PMV[0][0][1], false);
            } else if (mb.motion_type == MC_FIELD) {
                pred3(past, sel[0][0], 0, lx << 1, 16, 8, bx, by >> 1, PMV[0][0][0], PMV[0][0][1] >> 1, false);
                pred3(past, sel[1][0], 1, lx << 1, 16, 8, bx, by >> 1, PMV[1][0][0], PMV[1][0][1] >> 1, false);
            } else if (mb.motion_type == MC_DMV) {
                int DMV[2][2];
                DualPrimeVectors(DMV, mb.dmvector, PMV[0][0][0], PMV[0][0][1] >> 1, pict_struct, topfirst);
                // The two same-parity predictions must be written before the opposite-parity ones,
                // because the latter average with what pred already holds.
                pred3(past, 0, 0, lx << 1, 16, 8, bx, by >> 1, PMV[0][0][0], PMV[0][0][1] >> 1, false);
                pred3(past, 1, 1, lx << 1, 16, 8, bx, by >> 1, PMV[0][0][0], PMV[0][0][1] >> 1, false);
                pred3(past, 1, 0, lx << 1, 16, 8, bx, by >> 1, DMV[0][0], DMV[0][1], true);
                pred3(past, 0, 1, lx << 1, 16, 8, bx, by >> 1, DMV[1][0], DMV[1][1], true);
            } else {
                ostrel::platform::ShowMessage("Predict-Error: invalid motion_type in frame picture");
            }
        } else {
            const int currentfield = pict_struct == BOTTOM_FIELD ? 1 : 0;
            auto referenceFor = [&](int select) {
                // The second field of a P frame may refer to the first field of its own frame,
                // which is already reconstructed in refCur. When coding a bottom field second,
                // select 0 reads the new top field and select 1 the bottom field of the past
                // frame.
                return (pict_type == P_TYPE && secondField && currentfield != select) ? refCur : past;
            };
            if (mb.motion_type == MC_FIELD || !(mb.mb_type & MB_FORWARD)) {
                pred3(referenceFor(sel[0][0]), sel[0][0], currentfield, lx << 1, 16, 16, bx, by, PMV[0][0][0],
                      PMV[0][0][1], false);
            } else if (mb.motion_type == MC_16X8) {
                // Upper and lower halves have their own vector and their own field select, so each
                // half resolves its reference separately.
                pred3(referenceFor(sel[0][0]), sel[0][0], currentfield, lx << 1, 16, 8, bx, by, PMV[0][0][0],
                      PMV[0][0][1], false);
                pred3(referenceFor(sel[1][0]), sel[1][0], currentfield, lx << 1, 16, 8, bx, by + 8, PMV[1][0][0],
                      PMV[1][0][1], false);
            } else if (mb.motion_type == MC_DMV) {
                int DMV[2][2];
                DualPrimeVectors(DMV, mb.dmvector, PMV[0][0][0], PMV[0][0][1], pict_struct, topfirst);
                pred3(past, currentfield, currentfield, lx << 1, 16, 16, bx, by, PMV[0][0][0], PMV[0][0][1], false);
                // The opposite-parity field nearest in time is the first field of this frame when
                // coding the second field, otherwise it lies in the past frame.
                pred3(secondField ? refCur : past, !currentfield, currentfield, lx << 1, 16, 16, bx, by, DMV[0][0],
                      DMV[0][1], true);
            } else {
                ostrel::platform::ShowMessage("Predict-Error: invalid motion_type in field picture");
            }
        }
        // From here on a backward prediction is averaged with the forward one; a backward-only
        // macroblock leaves the flag false and overwrites pred.
        average = true;
    }

    if (mb.mb_type & MB_BACKWARD) {
        if (pict_struct == FRAME_PICTURE) {
            if (mb.motion_type == MC_FRAME) {
                pred3(future, 0, 0, lx, 16, 16, bx, by, PMV[0][1][0], PMV[0][1][1], average);
            } else if (mb.motion_type == MC_FIELD) {
                pred3(future, sel[0][1], 0, lx << 1, 16, 8, bx, by >> 1, PMV[0][1][0], PMV[0][1][1] >> 1, average);
                pred3(future, sel[1][1], 1, lx << 1, 16, 8, bx, by >> 1, PMV[1][1][0], PMV[1][1][1] >> 1, average);
            } else {
                ostrel::platform::ShowMessage("Predict-Error: invalid motion_type in frame picture");
            }
        } else {
            const int currentfield = pict_struct == BOTTOM_FIELD ? 1 : 0;
            if (mb.motion_type == MC_FIELD) {
                // Both fields come from the future frame even for a second field, since B fields
                // are never a reference here.
                pred3(future, sel[0][1], currentfield, lx << 1, 16, 16, bx, by, PMV[0][1][0], PMV[0][1][1], average);
            } else if (mb.motion_type == MC_16X8) {
                pred3(future, sel[0][1], currentfield, lx << 1, 16, 8, bx, by, PMV[0][1][0], PMV[0][1][1], average);
                pred3(future, sel[1][1], currentfield, lx << 1, 16, 8, bx, by + 8, PMV[1][1][0], PMV[1][1][1],
                      average);
            } else {
                ostrel::platform::ShowMessage("Predict-Error: invalid motion_type in field picture");
            }
        }
    }
}

}  // namespace ostrel::mpegenc
