/*
 * Moves grey pictures between a CDib, whose rows are stored bottom-up, and a float record whose
 * rows run top-down without padding. AllocImage decides whether the record is reused or replaced,
 * and DibToLumImage calls it itself. DibToSubLumImage does not, so its caller must allocate first.
 * GreyRow does the colour conversion for both.
 */
#include "imaging/ImageHolder.h"

#include <cmath>
#include <cstring>

#include "imaging/Dib.h"
#include "platform/MessageBox.h"

CImageHolder::~CImageHolder() { FreeImg(image); }

void CImageHolder::AllocImage(int nrow, int ncol) {
    const int64_t wanted = static_cast<int64_t>(nrow) * ncol;
    // Only the sample count is compared, not the shape. Relabelling also lowers the size seen
    // here: after 100 x 100 is reused as 10 x 10, a request for 50 x 50 allocates anew. A record
    // whose plane is null is replaced unless no samples are wanted.
    if (image && static_cast<int64_t>(image->nrow) * image->ncol >= wanted && (wanted == 0 || image->plane[0])) {
        image->nrow = nrow;
        image->ncol = ncol;
        return;
    }
    FreeImg(image);
    image = nullptr;
    AllocImg(&image, nrow, ncol, FLOAT, SEQ_LUM);
}

namespace {
// Grey values of one picture row from the top, whatever the bitmap's depth.
void GreyRow(const CDib& dib, int row, float* out) {
    const int width = dib.GetWidth();
    if (dib.GetBitCount() == 24) {
        // The 24-bit case reads the stored row directly, with blue first; other depths go through
        // GetPixelColor.
        const uint8_t* p = dib.GetBits() + static_cast<size_t>(dib.GetHeight() - 1 - row) * dib.GetRowStride();
        for (int x = 0; x < width; ++x, p += 3) out[x] = HolderGrey(p[2], p[1], p[0]);
        return;
    }
    for (int x = 0; x < width; ++x) {
        const BgrPixel c = dib.GetPixelColor(row, x);
        out[x] = HolderGrey(c.red, c.green, c.blue);
    }
}

bool HasPicture(const CDib* dib) { return dib && dib->GetStorage() && dib->GetHeight() > 0 && dib->GetWidth() > 0; }
}  // namespace

void CImageHolder::DibToLumImage(const CDib* dib) {
    if (!HasPicture(dib)) return;
    AllocImage(dib->GetHeight(), dib->GetWidth());
    // The record can exist without its plane when the allocation failed, so both are tested.
    if (!image || !image->plane[0]) return;
    float* plane = image->FloatPlane();
    for (int row = 0; row < dib->GetHeight(); ++row) GreyRow(*dib, row, plane + static_cast<size_t>(row) * image->ncol);
}

void CImageHolder::DibToSubLumImage(const CDib* dib, int border) {
    if (!image || !image->plane[0]) {
        ostrel::platform::ShowMessage("DibToSubLumImage -- Implementation error: Image memory not allocated");
        return;
    }
    if (!HasPicture(dib) || border < 0) return;
    const int width = dib->GetWidth(), height = dib->GetHeight();
    const int64_t cols = width + 2 * static_cast<int64_t>(border);
    const int64_t rows = height + 2 * static_cast<int64_t>(border);
    // Rows are written cols samples apart whatever ncol says, so the record's ncol must equal
    // width + 2 * border for others to read it correctly. A 176 x 144 picture with border 16 needs
    // 208 x 176 = 36608 samples.
    if (static_cast<int64_t>(image->nrow) * image->ncol < rows * cols) {
        ostrel::platform::ShowMessage("DibToSubLumImage -- Implementation error: Image memory too small");
        return;
    }
    float* out = image->FloatPlane();
    for (int64_t i = 0; i < border * cols; ++i) *out++ = 127.0f;
    for (int row = 0; row < height; ++row) {
        for (int i = 0; i < border; ++i) *out++ = 127.0f;
        GreyRow(*dib, row, out);
        out += width;
        for (int i = 0; i < border; ++i) *out++ = 127.0f;
    }
    for (int64_t i = 0; i < border * cols; ++i) *out++ = 127.0f;
}

void CImageHolder::LumImageToDib(CDib* dib) const {
    if (!dib || !image || !image->plane[0] || image->nrow <= 0 || image->ncol <= 0) return;
    if (!dib->Allocate24Bit(image->ncol, image->nrow)) {
        ostrel::platform::ShowMessage("Terminating Ostrel: Cannot allocate any more memory!");
        return;
    }
    const uint32_t stride = dib->GetRowStride();
    const float* in = image->FloatPlane();
    for (int r = 0; r < image->nrow; ++r) {
        // The top row of the record goes to the last stored row.
        uint8_t* out = dib->GetBits() + static_cast<size_t>(image->nrow - 1 - r) * stride;
        for (int c = 0; c < image->ncol; ++c, out += 3) {
            const float v = *in++;
            // Clamp, then truncate toward zero; NaN becomes 0.
            const uint8_t byte = v >= 255.0f ? 255 : (v > 0.0f ? static_cast<uint8_t>(v) : 0);
            out[0] = out[1] = out[2] = byte;
        }
    }
    // Set only once every pixel is written.
    dib->SetValid(true);
}
