#pragma once
// CImageHolder owns one single-plane float LumImage and converts between
// it and a CDib: bitmap to grey floats (optionally inside a constant
// border) and floats back to a 24-bit grey bitmap.
#include "imaging/LumImage.h"

class CDib;

class CImageHolder {
public:
    CImageHolder() = default;
    virtual ~CImageHolder();
    CImageHolder(const CImageHolder&) = delete;
    CImageHolder& operator=(const CImageHolder&) = delete;

    // Sequence type 1, FLOAT, nrow x ncol; a record at least that large is
    // kept and only relabelled.
    void AllocImage(int nrow, int ncol);
    // Record sized to the bitmap and filled with its grey values.
    void DibToLumImage(const CDib* dib);
    // Grey picture inside a border of 127.0; the record must already be
    // (height + 2 border) x (width + 2 border).
    void DibToSubLumImage(const CDib* dib, int border);
    // The record as a 24-bit grey bitmap (samples clamped and truncated).
    void LumImageToDib(CDib* dib) const;

    LumImage* image = nullptr;  // users read and write the record directly
};

// Grey value of a bitmap colour as the holder computes it (no rounding).
inline float HolderGrey(unsigned char red, unsigned char green, unsigned char blue) {
    return static_cast<float>(0.3008 * red + 0.5859 * green + 0.1133 * blue);
}
