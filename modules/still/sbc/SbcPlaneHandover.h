#pragma once
// The plane handover shared by the decompositions and reconstructions. With
// inPlace = 0 the output gets its own plane, a copy of the input's samples;
// otherwise it takes the input's plane, and once the routine has succeeded
// the input record (without its plane) is released.
#include "imaging/LumImage.h"
#include "modules/still/sbc/Subb.h"

// The record a split of a one-plane float picture starts from: one subband
// covering the picture, the picture's mean and variance, and the plane made
// mean-free. Null when memory runs out (after AllocSubb's message).
Subb* SbcSplitRecord(LumImage* img, int inPlace);
// In place mode: releases img's record, whose plane the split took.
void SbcFinishSplit(LumImage* img, int inPlace);

// The picture a reconstruction of s works in. Null when memory runs out (the
// caller shows its message).
LumImage* SbcReconPicture(Subb* s, int inPlace);
// Adds the record's mean back; in place mode releases s, whose plane the
// picture took.
void SbcFinishRecon(Subb* s, LumImage* img, int inPlace);
