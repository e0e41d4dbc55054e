#pragma once
// The subsampling module's Apply without the window: decimation of the
// start picture (with or without prefilter), its magnification back by
// pixel repetition, and the log power spectrum of what results.
#include "modules/common/ModuleRun.h"
#include "modules/still/subsampling/SsSettings.h"

class CDib;
class CImageHolder;
struct LumImage;

// Runs the settings on the start picture. Result window 1: `result`
// receives the subsampled picture (magnified when settings.blowUp is 1),
// or a copy of the start picture without subsampling (then not shown);
// window 2: `spectrum` the log power spectrum, tiled over the full grid
// after subsampling, centred without (a black picture, not shown, when no
// spectrum is wanted). Both get their names and titles. Only a subsampling
// run gives a report. Failed, after a message and with both pictures
// unchanged, when the start picture is empty, when the factor is below 0 or
// larger than the picture's smaller side ("Subsampling - factor %i is
// larger than the image (%i x %i)"), or when a filter, record or spectrum
// could not be made.
ostrel::ModuleRun<> SsApply(const SsSettings& settings, const CDib& start, CDib* result, CDib* spectrum);

// The log power spectrum (LogSpectrum) of `picture`, windowed with
// `window`, into `out` as a rows x cols picture. After subsampling by
// factor f, `picture` is the (rows/f) x (cols/f) result and its spectrum is
// repeated over the full grid (SsTileSpectrum); with factor 0 `picture` is
// rows x cols and its spectrum is centred (SwapQuadrants). False after a
// message: "SsSpectrumPicture - picture and spectrum sizes do not match"
// or one of the routines it calls.
bool SsSpectrumPicture(const LumImage& picture, int rows, int cols, int factor, int window, CImageHolder* out);
