#pragma once
// Decimation of a picture by an integer factor, after a separable FIR
// prefilter, and the pixel-repeating magnification that shows the small
// result at the original scale.
struct Filt;
struct LumImage;

// Keeps every f-th sample of every f-th row of plane 0 of `in` (rows and
// columns 0, f, 2f, ...), each filtered first along its row and then along
// its column with the numerator of `filter` centred on it; positions outside
// the picture take the nearest edge sample. Both records PACKED (each pass
// clamped to 0..255 and truncated) or both FLOAT (unclamped). `out` becomes
// (R/f) x (C/f); its plane must hold that many samples. Returns 0, or 1
// after a message with `out` unchanged: "DemoSsImg - Only PACKED and FLOAT
// images are supported", "DemoSsImg - Invalid subsampling factor or filter"
// (f < 1, no coefficients, a missing plane) or "DemoSsImg - not enough
// memory".
int DemoSsImg(const LumImage* in, const Filt* filter, int factor, LumImage* out);

// Magnifies a FLOAT record in place by f: sample (r, c) fills the f x f
// block at (r f, c f). The plane must hold (rows f) x (cols f) samples.
// Returns 0, or 1 after "SsBlowUp - Only FLOAT images are supported",
// "SsBlowUp - Invalid factor" or "SsBlowUp - not enough memory" with the
// record unchanged.
int SsBlowUp(LumImage* img, int factor);
