#pragma once
// What the motion-estimation module measures and shows of a frame pair and
// its vector field: frame difference, variance, motion-compensated
// prediction and difference, the vector plot and the vector entropy.
// Frames carry a margin of w samples (see BmSearch.h); outputs are H x W.
#include "imaging/LumImage.h"
#include "toolkit/VectorField.h"

// out = current - previous + 127 over the active frame; returns the mean
// square of the difference.
double BmFrameDiff(const LumImage* current, const LumImage* previous, LumImage* out, int margin);
// Variance of the active frame.
double BmVariance(const LumImage* frame, int margin);
// prediction(x, y) = previous(x + vx, y + vy) with the block's vector (read
// through the margin, never past it); difference = current - prediction +
// 127; returns the difference's mean square over the difference image.
double BmMcFrameDiff(const LumImage* current, const LumImage* previous, const VF* field, LumImage* prediction,
                     LumImage* difference, int margin);
// A line of 255 from each block's centre along its vector (shortened until
// it fits, or left out), and a black dot at the centre.
void BmDrawVectors(LumImage* image, const VF* field);
// Entropy in bits of the differences of consecutive vectors in raster order.
double BmVectorEntropy(const VF* field);
