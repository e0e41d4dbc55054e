#pragma once
// Grey-level reconstruction (8-connected) and what is built on it: the
// automatic markers of the H-parameter and the imposition of markers as
// the only minima of a relief. Pictures are W x H ints, row-major.

// out = the reconstruction by dilation of `marker` under `mask`: the least
// J with marker <= J <= mask and J(q) >= min(J(p), mask(q)) for every pixel
// q and every p of its 3 x 3 square. Requires marker <= mask everywhere.
// Computed by waves of the pixels that changed in the previous wave.
void ReconstructByDilation(const int* marker, const int* mask, int* out, int height, int width);
// out = 255 - ReconstructByDilation(255 - marker, 255 - mask); requires
// marker >= mask everywhere.
void ReconstructByErosion(const int* marker, const int* mask, int* out, int height, int width);

// The marker map (0 on markers, 255 elsewhere) of `in`: the regional
// maxima of the h-maxima transform of its opening by reconstruction,
// shrunk by the (2r + 1)^2 square (only pixels whose whole clipped window
// lies inside a maximum stay markers).
void AutomaticMarkers(const int* in, int* markerMap, int height, int width, int radius, int hParameter);

// relief = ReconstructByErosion(markers, min(gradient + 1, markers)): 0 on
// the marker pixels, every other minimum of the gradient filled, so the
// markers' connected components are the relief's only regional minima.
void ImposeMarkers(const int* gradient, const int* markerMap, int* relief, int height, int width);
