#pragma once
// The vector quantizer: every V x H block of a grey picture is replaced by
// the nearest codevector of the codebook of one rate (full search), whose
// index may pass a noisy channel on the way.
#include "imaging/LumImage.h"

// Codes input into output (both FLOAT, same size) with the codebook of
// `rate` from the codebook image; p > 0 flips each index bit with that
// probability. Returns the bit rate, rate / (H V), or 0.0 after a message
// when the codebook holds no such rate, does not match its header, the
// pictures do not fit, or memory runs out; the output is then untouched.
// Blocks cut by the right or bottom edge are left as they are.
double VqCodec(const LumImage& input, const LumImage& codebook, LumImage* output, int rate, float p);
