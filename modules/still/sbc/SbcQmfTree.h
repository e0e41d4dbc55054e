#pragma once
// QMF subband trees: a separable two-band QMF bank run as a tree in which
// each split turns a subband into four quarter-size children (low-low,
// horizontal high, vertical high, high-high). High bands are modulated by
// (-1)^n so that every band can be split again in natural frequency order.
#include "imaging/LumImage.h"
#include "modules/still/sbc/Subb.h"
#include "toolkit/Filt.h"

// Splits a one-plane float picture. splits[s] subbands are split at stage s
// (the first ones of the size reached there, in index order); the caller's
// array is clamped in place: stage 0 to at most 1, stage s to at most four
// times stage s - 1, and so that no more than 256 subbands result. At most
// eight stages; the tree ends early, silently, at the first stage whose
// factor 2^(s+1) does not divide both sides.
// inPlace = 0: the record gets its own plane, a copy of img's samples;
// inPlace != 0: the record takes img's plane and img's record is released
// (only on success). The plane holds the mean-free picture; the mean and
// variance are kept in the record.
// Returns 0, or 1 with *out null after "SbcSplitModHigh: Implementation
// problem. Check source code" (not a one-plane float picture, or not a
// one-dimensional FIRQMF filter of even length) or "SbcSplitModHigh:
// Allocation problem".
int SbcSplitModHigh(Subb** out, LumImage* img, const Filt* filt, int nStages, int* splits, int inPlace);

// Undoes the splits of a QMF record in reverse order and adds the mean back.
// inPlace != 0: the picture takes the record's plane and the record is
// released (only on success). Returns 0, or 1 with *out null after
// "SbcReconModHigh: Implementation problem. Check source code" (not a
// one-plane float QMF record with consistent tables, or an unusable filter)
// or "SbcReconModHigh: Memory allocation problem".
int SbcReconModHigh(LumImage** out, Subb* s, const Filt* filt, int inPlace);
