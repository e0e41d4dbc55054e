#pragma once
// VF: a field of block vectors (horizontal and vertical components), one
// element per block, as the motion estimation writes them.

struct VF {
    int representation = 0;     // 0 bytes, 1 32-bit integers, 2 floats
    void* horizontal = nullptr; // nrow * ncol elements
    void* vertical = nullptr;
    int nrow = 0;               // blocks vertically
    int ncol = 0;               // blocks horizontally
    int blockWidth = 0;
    int blockHeight = 0;
};

// Planes not initialised. All or nothing: 1 and *out null on a failure (with
// its message), 0 on success.
int AllocVF(VF** out, int nrow, int ncol, int blockWidth, int blockHeight, int representation);
// Releases the two planes, then the record; null is ignored. The overload for
// a Spectrum is declared in toolkit/Spectrum.h.
void FreeVF(VF* v);
