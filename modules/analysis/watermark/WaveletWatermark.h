#pragma once
// The wavelet spread-spectrum mark: a key-dependent +1/-1 sequence, one
// entry per coefficient of the three level-1 detail bands, added with a
// strength that follows a perceptual mask (stronger in bright and busy
// regions). It carries no message: Detect correlates a picture's level-1
// details with the key's sequence and compares with a threshold from their
// energy. The transforms, fill and copy come from OstrelVek.
//
// One geometry for every size: an odd width or height is padded by
// repeating the last column or row, in Embed and in Detect alike, and the
// key's grid (WaveletKeyGrid) is that of the padded picture's bands.
#include <array>
#include <memory>
#include <optional>

#include "modules/analysis/watermark/WatermarkTechnique.h"

class CKeyHash;

// The four bands of one transform level, each half the level's input
// (rounded down). Detail X is high-pass down the columns, detail Y along
// the rows.
struct WaveletBands {
    FloatMatrix approx, detailX, detailY, detailXY;
};

// The position grid of a wavelet key for a width x height picture: the
// three level-1 detail bands of the even-padded picture side by side,
// 3 x ceil(W/2) by ceil(H/2).
struct WaveletGrid {
    int width = 0, height = 0;
};
WaveletGrid WaveletKeyGrid(int pictureWidth, int pictureHeight);
// A key of signature size 0 x 0 over that grid.
std::unique_ptr<CPositionKey> MakeWaveletKey(const CKeyHash& hash, int pictureWidth, int pictureHeight, int k1,
                                             int k2, int k3);

// The smallest side, once padded to even, that the technique accepts: the
// level-4 input must be at least as wide as the analysis filters' reach.
inline constexpr int kWaveletMinimumSide = 88;

// Makes `target` a periodic extension of `source`, which is placed at
// column ox, row oy; the borders may be at most as wide as the source.
// Returns the target's element at (oy, ox).
float* PeriodicBorder(const FloatMatrix& source, FloatMatrix& target, int ox, int oy);

class CWaveletWatermark : public CWatermarkTechnique {
public:
    // Also brings the program's filters into their rescaled form (once per run).
    explicit CWaveletWatermark(float alpha);
    ~CWaveletWatermark() override;

    // The marked picture, of the host's size. Refused (the 1 x 1 result,
    // status -2) for a host smaller than 88 x 88 once padded to even, or
    // when the library refuses a transform context.
    ByteMatrix Embed(const ByteMatrix& host, const ByteMatrix* signature, CPositionKey* key) override;
    // The mark cannot be read back: always the 1 x 1 matrix holding 0.
    ByteMatrix Recover(const ByteMatrix& image, CPositionKey* key) override;
    // Whether the key's mark is in the picture; false with status -2 for a
    // picture Embed would refuse.
    bool Detect(const ByteMatrix& image, CPositionKey* key) override;

    // One forward level: bands of floor(W/2) x floor(H/2), or null when the
    // library refuses the context. Its band grid starts 11 samples into the
    // periodically extended input, which InverseLevel undoes.
    std::unique_ptr<WaveletBands> ForwardLevel(const FloatMatrix& input) const;
    // One inverse level: a picture of twice the band size, or none.
    std::optional<FloatMatrix> InverseLevel(const WaveletBands& bands) const;
    // Four levels of the picture into `levels` (false when one is missing).
    bool Decompose(const ByteMatrix& image);
    // The brightness, activity and mask maps of the level-1 band size.
    void ComputeMask();
    // 3N entries (N = level-1 band pixels): +1, and -1 at floor(3N/2) places
    // the key's generator picks; X, Y and XY bands in turn, each by rows.
    FloatMatrix MakeWatermarkSequence(CPositionKey* key) const;
    // The embedding strength at one coefficient: mask x alpha, clipped to -2..2.
    static float Strength(float mask, float alpha);
    void AddWatermark(CPositionKey* key);
    float Correlation(CPositionKey* key) const;
    float DetectionThreshold() const;
    void ReleaseLevels();

    float alpha;
    std::array<std::unique_ptr<WaveletBands>, 4> levels;  // level 1 (finest) to 4
    FloatMatrix brightnessMap, activityMap, maskMap;  // empty outside Embed
    bool oddHeight = false, oddWidth = false;

private:
    // The host with its last row and column repeated to even sizes, or none
    // when it is too small for four levels.
    std::optional<ByteMatrix> PadToEven(const ByteMatrix& picture);
};
