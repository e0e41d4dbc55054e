#pragma once
// LumImage: the plain picture record of the coding algorithms, with up to
// three sample planes, and the plain functions over it: allocation,
// distortion (MSE, SNR, PSNR), mean and variance, line drawing.
#include <cstdint>

// Representations, which are also the "buffer type" codes of the algorithms.
inline constexpr int PACKED = 0;   // unsigned 8-bit samples
inline constexpr int INTEGER = 1;  // 32-bit signed integers
inline constexpr int FLOAT = 2;    // 32-bit floats

// Sequence types.
inline constexpr int SEQ_LUM = 1;  // one plane
inline constexpr int SEQ_YUV = 2;  // Y, then U and V of (rows * cols) / 2 samples each
inline constexpr int SEQ_RGB = 3;  // three full planes

struct LumImage {
    int seqType = SEQ_LUM;
    int representation = FLOAT;
    void* plane[3] = {nullptr, nullptr, nullptr};
    int offset = 0;  // a sample offset; set to 0 on allocation
    int nrow = 0;
    int ncol = 0;

    float* FloatPlane(int k = 0) const { return static_cast<float*>(plane[k]); }
    uint8_t* BytePlane(int k = 0) const { return static_cast<uint8_t*>(plane[k]); }
    int32_t* IntPlane(int k = 0) const { return static_cast<int32_t*>(plane[k]); }
};

// Record and planes; planes are not initialised. Failures are reported and
// leave the affected plane pointers null.
void AllocImg(LumImage** out, int nrow, int ncol, int representation, int seqType);
void FreeImg(LumImage* img);

// Bytes per sample of a buffer type (0 for an unknown type).
int SampleBytes(int bufferType);

// MSE and SNR of the selected components of a reconstruction against a
// reference, packed from index 0; PSNR of the first. Returns 0 when psnr
// was written, 1 when not (MSE below 1e-10, or nothing measured).
int MseSnrImg(float mse[3], float snr[3], float* psnr, const LumImage* ref, const LumImage* recon, int selection);
void CheckSelection(int* useFirst, int* useSecond, int* useThird, int selection, int refSeqType, int reconSeqType);
void MseSnr(float* mse, float* snr, const void* ref, int refType, const void* recon, int reconType, int offset, int n);
void MeanVari(float* mean, float* variance, const void* buf, int bufType, int offset, int n);

// Lines of one value into a plane of ncol samples per row (x column, y row);
// no clipping.
void DrawLineByte(int x0, int y0, int x1, int y1, unsigned char value, unsigned char* plane, int ncol);
void DrawLineFloat(int x0, int y0, int x1, int y1, float value, float* plane, int ncol, int nrow);
