#pragma once
// What the embeddings and recoveries of every watermark front end share:
// the difference image, the PSNR, the report and a result picture of the
// signature's size.
#include <string>

#include "modules/analysis/watermark/WatermarkTechnique.h"

class CDib;

// D[i] = (|a[i] - b[i]| x multiplier) mod 256, of b's size; a 1 x 1
// matrix holding 0 when the pixel counts differ. The multiplier 255 gives
// the low 8 bits of -|d|: the smallest changes show brightest.
ByteMatrix DifferenceImage(const ByteMatrix& a, const ByteMatrix& b, int multiplier);

// 10 log10(255^2 / MSE) over equal pixel counts (squares summed in single
// precision), infinite when nothing changed; -1.0 when the counts differ.
double WatermarkPsnr(const ByteMatrix& host, const ByteMatrix& marked);

// "%2.3f" of the PSNR, or "Infinite" as the program writes it elsewhere.
std::string PsnrText(double psnr);

// "PSNR=%2.3f db\r\n   Watermark size:\r\n  Wx: %i\r\n  Wy: %i"
std::string EmbeddingReport(double psnr, int signatureWidth, int signatureHeight);
// "PSNR=%2.3f db\r\n  "
std::string WaveletEmbeddingReport(double psnr);

// Makes `target` a picture of width x height with the source's title and
// name, ready for MatrixToDib. It is 24-bit whatever the source's depth:
// every result the watermark writes is 24-bit grey. False (target
// unchanged) when the size is not positive or memory runs out.
bool CopyDibFormat(CDib& target, const CDib& source, int width, int height);

// The matrix of a picture's grey values, of its size.
ByteMatrix PictureMatrix(const CDib& picture);
