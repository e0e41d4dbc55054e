#pragma once
// Least-significant-bit hiding: bit 0 of each signature pixel replaces bit 0
// of the host pixel the key's generator picks (the generator runs over the
// host's own grid).
#include "modules/analysis/watermark/WatermarkTechnique.h"

class CLsbWatermark : public CWatermarkTechnique {
public:
    // Refused (status -2) when the signature has more pixels than the host.
    ByteMatrix Embed(const ByteMatrix& host, const ByteMatrix* signature, CPositionKey* key) override;
    // The key's width x height pixels: 255 where the bit read is 1, else 0.
    // Refused (status -2) when the image has fewer pixels.
    ByteMatrix Recover(const ByteMatrix& image, CPositionKey* key) override;
    bool Detect(const ByteMatrix&, CPositionKey*) override { return false; }
};
