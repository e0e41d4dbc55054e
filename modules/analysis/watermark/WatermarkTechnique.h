#pragma once
// What every watermark technique offers. A result of one pixel from Embed
// or Recover means "refused": every caller tests for it.
#include <cstdint>

#include "modules/analysis/matrix/Matrix.h"

class CPositionKey;

// `status` after a technique refused its input.
inline constexpr int kWatermarkRefused = -2;

class CWatermarkTechnique {
public:
    virtual ~CWatermarkTechnique() = default;

    // The marked host; the wavelet technique ignores the signature.
    virtual ByteMatrix Embed(const ByteMatrix& host, const ByteMatrix* signature, CPositionKey* key) = 0;
    // The signature read back; a technique that cannot read one returns
    // the 1 x 1 matrix holding 0.
    virtual ByteMatrix Recover(const ByteMatrix& image, CPositionKey* key) = 0;
    // Whether the key's mark is present; false for techniques that carry a
    // readable signature instead.
    virtual bool Detect(const ByteMatrix& image, CPositionKey* key) = 0;

    int status = 0;
};

// The refusal result: a 1 x 1 matrix holding 0.
inline ByteMatrix RefusedResult() { return ByteMatrix(1, 1); }
inline bool IsRefusedResult(const ByteMatrix& result) { return result.Size() == 1; }
inline int64_t PixelCount(const ByteMatrix& m) { return static_cast<int64_t>(m.Size()); }
