/*
 * Writes signature bits into the host at the generator's positions, one host pixel per bit, and
 * reads them back by walking the same positions. Both directions compare the pixel counts and then
 * reset the generator, so that signature pixel i meets the same position each time.
 */
#include "modules/analysis/watermark/LsbWatermark.h"

#include "modules/analysis/watermark/WatermarkKey.h"

ByteMatrix CLsbWatermark::Embed(const ByteMatrix& host, const ByteMatrix* signature, CPositionKey* key) {
    const int64_t hostPixels = PixelCount(host);
    const int64_t signaturePixels = signature ? PixelCount(*signature) : 0;
    if (hostPixels < signaturePixels) {
        status = kWatermarkRefused;
        return RefusedResult();
    }
    key->generator->Reset();
    ByteMatrix marked = host;
    for (int64_t i = 0; i < signaturePixels; ++i) {
        const int p = key->generator->Next();
        if (p < 0 || p >= hostPixels) continue;  // a wrapping key left the host: nothing to mark
        // Only the lowest bit counts: 255 gives 1 and 254 gives 0. A host pixel of 200 then
        // becomes 201 or stays 200.
        const int bit = signature->GetAt(i) & 1;
        marked.SetAt(p, static_cast<unsigned char>((host.GetAt(p) & ~1) | bit));
    }
    return marked;
}

ByteMatrix CLsbWatermark::Recover(const ByteMatrix& image, CPositionKey* key) {
    // The signs are tested first, since two negative sizes would multiply to a positive count.
    if (key->width < 0 || key->height < 0 || PixelCount(image) < int64_t{key->width} * key->height) {
        status = kWatermarkRefused;
        return RefusedResult();
    }
    ByteMatrix recovered(key->width, key->height);
    key->generator->Reset();
    for (size_t i = 0; i < recovered.Size(); ++i) {
        // Outside the image the read gives -3, whose bit 0 is 1 like that of 253.
        const int bit = image.GetAt(key->generator->Next()) & 1;
        recovered.SetAt(static_cast<long long>(i), bit ? 255 : 0);
    }
    return recovered;
}
