#pragma once
// Block-DCT decomposition as subband coding: the orthonormal 2-D DCT of every
// block, with coefficient (u, v) of every block gathered into subband
// u * b + v of a subband image (kind SUBB_DCT), so the subband coder codes
// block transforms like any other subbands.
#include "imaging/LumImage.h"
#include "modules/still/sbc/Subb.h"

inline constexpr int kDctLargestBlock = 16;

// Splits a one-plane float picture into blnrow x blncol DCT blocks (powers of
// two from 2 to 16 that divide the picture's sides). Coefficient (u, v) of
// block (mr, mc) ends at sample (mr, mc) of subband (u, v), scaled by
// 1 / sqrt(blnrow * blncol); the plane is mean-free and the mean and variance
// are kept in the record. inPlace as for the QMF trees: nonzero takes img's
// plane and releases img's record (only on success).
// Returns 0, or 1 with *out null after one message: "SbcSplitDct - Sorry the
// DCT based subband decomposition is \nonly supported for floating Y
// images", "SbcSplitDct - Sorry blnrow must be a power of 2 and greater then
// 1" (blncol likewise), "SbcSplitDct - Sorry blocks larger than 16 x 16 are
// not supported", "SbcSplitDct - Sorry the picture sides must be multiples of
// the block sides" or "SbcSplitDct - Sorry allocation failure".
int SbcSplitDct(Subb** out, LumImage* img, int blnrow, int blncol, int inPlace);

// Puts the coefficients back into their blocks, inverts the transforms and
// adds the mean. Returns 0, or 1 with *out null after "SbcReconDct - Sorry
// the DCT-based subband reconstruction is\nonly supported for floating Y
// subbands." (also for block sides the record cannot have) or "SbcReconDct -
// Sorry allocation failure".
int SbcReconDct(LumImage** out, Subb* s, int inPlace);

// Subband tables of a DCT record from its split table: a = entry 0 with its
// lowest bit cleared, clamped to 2..16, b likewise from entry 1 (both written
// back); a * b subbands of rows/a x cols/b, subband u * b + v at offset
// u * (rows/a) * cols + v * (cols/b).
void SbcDctLayout(Subb* s);

// Forward and inverse 2-D DCT of every blnrow x blncol block of a plane of
// nrow x ncol floats, in place; only whole blocks are transformed. The
// forward transform runs rows, then columns; the inverse columns, then rows.
// Returns 0, or 1 for block sides that are not powers of two from 2 to 64.
int SbcBlockDct(float* plane, int nrow, int ncol, int blnrow, int blncol);
int SbcBlockIdct(float* plane, int nrow, int ncol, int blnrow, int blncol);
