/*
 * Carries grey values from a picture to a byte matrix and back, and between byte and float
 * matrices, so that an algorithm can calculate in floats and still deliver a picture.
 * NormalizeTo255 has to run before FloatToByteMatrix, because the byte conversion wraps large
 * values instead of clamping them. Matrices hold the top row first and picture bits the bottom row
 * first, so the loops that address the bits flip the row number.
 */
#include "modules/analysis/matrix/MatrixConversions.h"

#include <cstdint>

#include "imaging/Dib.h"
#include "imaging/DibConversions.h"
#include "platform/MessageBox.h"

namespace {

// Bytes the pixels of one row fill at the picture's depth.
int64_t RowPixelBytes(int width, int bitCount) { return (static_cast<int64_t>(width) * bitCount + 7) / 8; }

}  // namespace

void DibToMatrix(Matrix<unsigned char>& out, const CDib& dib) {
    if (!dib.GetStorage()) return;
    const int W = dib.GetWidth(), H = dib.GetHeight();
    const int bits = dib.GetBitCount();
    const int64_t stride = dib.GetRowStride();
    const int64_t used = RowPixelBytes(W, bits);
    // Only a notice: the 24-bit loop below steps by the stored row length, so padding does not
    // shift the pixels. A 24-bit row of 5 pixels fills 15 bytes but takes 16 when padded to 4.
    if (stride != used)
        ostrel::platform::ShowMessagef(
            "For this image is the actual elements per line (%d) different from the stored one (%d).",
            static_cast<int>(used), static_cast<int>(stride));

    for (int r = 0; r < H; ++r) {
        if (bits == 24) {
            const uint8_t* line = dib.GetBits() + static_cast<size_t>(H - 1 - r) * static_cast<size_t>(stride);
            for (int c = 0; c < W; ++c) out.Set(r, c, line[3 * static_cast<size_t>(c)]);
        } else {
            // Palette pictures: the entry's grey (equal bytes in a document's grey table).
            for (int c = 0; c < W; ++c) {
                const BgrPixel p = dib.GetPixelColor(r, c);
                out.Set(r, c, DibGrey(p.red, p.green, p.blue));
            }
        }
    }
}

void MatrixToDib(CDib& dib, const Matrix<unsigned char>& m) {
    if (!dib.GetStorage()) return;
    if (dib.GetBitCount() != 24) {
        // Three bytes per pixel need a 24-bit picture: never write them into a narrower row.
        if (!ConvertPaletteToGray24(dib) && !dib.Allocate24Bit(dib.GetWidth(), dib.GetHeight())) return;
    }
    // Size and row length are read after the conversion above, which may have replaced the bits
    // and lengthened the rows.
    const int W = dib.GetWidth(), H = dib.GetHeight();
    const size_t stride = dib.GetRowStride();
    for (int r = 0; r < H; ++r) {
        uint8_t* line = dib.GetBits() + static_cast<size_t>(H - 1 - r) * stride;
        for (int c = 0; c < W; ++c) {
            const unsigned char v = m.Get(r, c);
            uint8_t* p = line + 3 * static_cast<size_t>(c);
            p[2] = v;
            p[1] = v;
            p[0] = v;
        }
    }
}

Matrix<float> ByteToFloatMatrix(const Matrix<unsigned char>& m) {
    Matrix<float> f(m.Width(), m.Height());
    for (size_t i = 0; i < m.Size(); ++i) f.Data()[i] = static_cast<float>(m.Data()[i]);
    return f;
}

unsigned char FloatToByte(float value) {
    // [-2^63, 2^63) is what an int64 holds; the test is false for NaN too.
    constexpr float kTwo63 = 9223372036854775808.0f;
    // Converting a float outside the int64 range is undefined in C++, so such values leave before
    // the cast.
    if (!(value >= -kTwo63 && value < kTwo63)) return 0;
    // Going through uint64_t makes the wrap well defined for negatives too; 300.9 becomes 300 and
    // then 300 - 256 = 44.
    return static_cast<unsigned char>(static_cast<uint64_t>(static_cast<int64_t>(value)) & 0xFF);
}

Matrix<unsigned char> FloatToByteMatrix(const Matrix<float>& m) {
    Matrix<unsigned char> b(m.Width(), m.Height());
    for (size_t i = 0; i < m.Size(); ++i) b.Data()[i] = FloatToByte(m.Data()[i]);
    return b;
}

bool FindMinMax(const Matrix<float>& m, float& min, float& max) {
    if (m.Empty()) return false;
    const float* v = m.Data();
    min = max = v[0];
    for (size_t i = 1; i < m.Size(); ++i) {
        if (v[i] < min)
            min = v[i];
        else if (v[i] > max)
            max = v[i];
    }
    return true;
}

void NormalizeTo255(Matrix<float>& m) {
    float min = 0, max = 0;
    if (!FindMinMax(m, min, max)) return;
    // The test min != max keeps the scale below from dividing by zero.
    if (!((min <= 0 || max >= 255) && min != max)) return;
    const float scale = 255.0f / (max - min);
    float* v = m.Data();
    // With min -50 and max 250 the scale is 0.85: -50 goes to 0 and -10 to 34, while 10 stays 10,
    // so a moved element can end above one that stayed.
    for (size_t i = 0; i < m.Size(); ++i)
        if (v[i] < 0 || v[i] > 255) v[i] = (v[i] - max) * scale + 255.0f;
}
