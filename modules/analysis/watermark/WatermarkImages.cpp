/*
 * Measures what an embedding changed, as a picture and as a PSNR with its text, and moves pictures
 * into grey matrices and result formats. The comparisons pair pixels by linear index and test only
 * the pixel counts, not the shapes.
 */
#include "modules/analysis/watermark/WatermarkImages.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "imaging/Dib.h"
#include "modules/analysis/matrix/MatrixConversions.h"
#include "platform/TextFormat.h"

ByteMatrix DifferenceImage(const ByteMatrix& a, const ByteMatrix& b, int multiplier) {
    if (a.Size() != b.Size()) return RefusedResult();
    ByteMatrix difference(b.Width(), b.Height());
    for (size_t i = 0; i < b.Size(); ++i) {
        const unsigned change = static_cast<unsigned>(std::abs(int{a.Data()[i]} - int{b.Data()[i]}));
        // With the multiplier 255 a change of 2 gives 510, which leaves 254, while no change stays
        // 0.
        difference.Data()[i] = static_cast<unsigned char>((change * static_cast<unsigned>(multiplier)) & 0xFFu);
    }
    return difference;
}

double WatermarkPsnr(const ByteMatrix& host, const ByteMatrix& marked) {
    // An empty picture also gives -1.0, as its mean would divide by zero.
    if (host.Size() != marked.Size() || host.Empty()) return -1.0;
    float sum = 0.0f;
    for (size_t i = 0; i < host.Size(); ++i) {
        const float d = static_cast<float>(int{host.Data()[i]} - int{marked.Data()[i]});
        sum += d * d;
    }
    const double mse = sum / static_cast<double>(host.Size());
    // Returned before the division by mse. An mse of 1 gives about 48.131.
    if (mse == 0.0) return std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}

std::string PsnrText(double psnr) {
    return std::isinf(psnr) ? std::string("Infinite") : ostrel::platform::FormatText("%2.3f", psnr);
}

std::string EmbeddingReport(double psnr, int signatureWidth, int signatureHeight) {
    return "PSNR=" + PsnrText(psnr) +
           ostrel::platform::FormatText(" db\r\n   Watermark size:\r\n  Wx: %i\r\n  Wy: %i", signatureWidth,
                                        signatureHeight);
}

std::string WaveletEmbeddingReport(double psnr) { return "PSNR=" + PsnrText(psnr) + " db\r\n  "; }

bool CopyDibFormat(CDib& target, const CDib& source, int width, int height) {
    if (!target.Allocate24Bit(width, height)) return false;
    target.SetValid(true);
    // When both are the same picture, its title and name are already in place.
    if (&target != &source) {
        target.title = source.title;
        target.name = source.name;
    }
    return true;
}

ByteMatrix PictureMatrix(const CDib& picture) {
    // Sizes below zero count as zero, which makes the matrix empty.
    ByteMatrix matrix(std::max(picture.GetWidth(), 0), std::max(picture.GetHeight(), 0));
    DibToMatrix(matrix, picture);
    return matrix;
}
