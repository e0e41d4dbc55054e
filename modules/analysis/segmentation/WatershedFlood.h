#pragma once
// Watershed flooding by immersion (8-connected, FIFO queue, grey levels 0
// to 255 in ascending order), the thinning pass that keeps different
// basins from touching, and the three output pictures. Pictures are W x H
// ints, row-major, row 0 on top.

// Label values of the flooding.
inline constexpr int kWatershedLine = 0;  // basins are 1, 2, ...

// Line pixels in the segmented and lines outputs.
inline constexpr int kLineGrey = 250;

// Counting sort of n values in 0..255 (values outside are taken as 0 or
// 255): histogram[k] = the number of pixels of value k (the caller passes
// it zeroed, 256 entries); `sorted` gets the pixel indices by value, each
// value's run in raster order (the sort is stable).
void SortByGreyLevel(const int* values, int* sorted, int* histogram, int n);

// The basin labels of `relief` after the thinning pass: 0 on watershed
// pixels, 1 ... count on the basins, numbered in the order their minima
// are met. Returns the count (at least 1 for any picture).
int FloodLabels(const int* relief, int* labels, int height, int width);

// The mosaic's grey level of a label: 0 for watershed pixels; distinct
// non-zero levels label x 255 / count while the count is at most 255,
// above that 1 + (label - 1) mod 255, which keeps every basin non-zero.
int MosaicLevel(int label, int basinCount);

// Floods `relief` and writes the outputs: `segmented` (holding the grey
// picture on entry) and `lines` get kLineGrey on watershed pixels, `lines`
// 0 elsewhere, `mosaic` the MosaicLevel of every label. Returns the basin
// count.
int WatershedFlood(const int* relief, int* segmented, int* lines, int* mosaic, int height, int width);
