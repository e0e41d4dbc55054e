/*
 * Converts between bitmaps and int pictures by way of a byte matrix, so bit depth and row layout
 * stay the matrix conversions' concern.
 */
#include "modules/analysis/segmentation/SegmentPictures.h"

#include "imaging/Dib.h"
#include "modules/analysis/matrix/MatrixConversions.h"

namespace {

bool HasPicture(const CDib& dib) { return dib.GetStorage() && dib.GetWidth() > 0 && dib.GetHeight() > 0; }

}  // namespace

std::vector<int> DibToIntImage(const CDib& dib) {
    if (!HasPicture(dib)) return {};
    Matrix<unsigned char> grey(dib.GetWidth(), dib.GetHeight());
    DibToMatrix(grey, dib);
    return std::vector<int>(grey.Data(), grey.Data() + grey.Size());
}

bool IntImageToDib(CDib& dib, const std::vector<int>& in) {
    if (!HasPicture(dib)) return false;
    Matrix<unsigned char> bytes(dib.GetWidth(), dib.GetHeight());
    // Checked before MatrixToDib, so a wrong length leaves the bitmap as it was.
    if (in.size() != bytes.Size()) return false;
    for (size_t i = 0; i < in.size(); ++i) bytes.Data()[i] = static_cast<unsigned char>(in[i] & 0xFF);
    MatrixToDib(dib, bytes);
    return true;
}
