#pragma once
// The spectrum of a subsampled picture on the full picture's frequency grid.
struct Spectrum;

// `s` is an R x C record whose planes hold, from their start, the
// (R/f) x (C/f) spectrum of the picture subsampled by f (row stride C/f).
// Repeats it f x f times over the record: copy (a, b) starts at row
// floor(R a / f), column b (C/f). Cells no copy covers (the last C mod f
// columns, rows between copies when R is not a multiple of f) are 0.
// Returns 0, or 1 with the record unchanged after "SsTileSpectrum - the
// subsampled image is empty" (f < 1, or f larger than R or C, or no
// planes) or "SsTileSpectrum - not enough memory".
int SsTileSpectrum(Spectrum* s, int factor);
