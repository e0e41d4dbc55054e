/*
 * Adds a keyed +1/-1 sequence to a picture's finest wavelet details and tests a picture for it.
 * Embed pads to even sides, decomposes into four levels, builds the mask from the coarser ones,
 * changes only level 1 and inverts only that level. Detect needs level 1 alone and compares the
 * correlation with a threshold. The steps share the levels and maps held in the object, so
 * Decompose, ComputeMask and AddWatermark must run in that order, and ReleaseLevels clears them
 * afterwards.
 */
#include "modules/analysis/watermark/WaveletWatermark.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "modules/analysis/matrix/MatrixConversions.h"
#include "modules/analysis/watermark/WatermarkKey.h"
#include "modules/analysis/watermark/WaveletFilters.h"
#include "primitives/OstrelVek.h"

namespace {

// Taps' reach: the forward transform reads 11 samples before its source,
// the inverse 5 before each band (12 taps, anchors 0).
constexpr int kForwardReach = kWaveletTaps - 1;
constexpr int kInverseReach = (kWaveletTaps - 1) / 2;

// Row distance in bytes, as the library expects: 4 bytes per float, with rows following each other
// without gaps.
int Step(const FloatMatrix& m) { return 4 * m.Width(); }

// Element (row, column) of a matrix's storage; column = width is the end of
// its row.
float* At(FloatMatrix& m, int row, int column) { return m.ElementPtr(row, column); }
const float* At(const FloatMatrix& m, int row, int column) { return m.ElementPtr(row, column); }

// Owns one library work buffer and frees it at the end of its scope. Copying is disabled because
// two owners would free the same buffer.
class VekWork {
public:
    explicit VekWork(int bytes) : buffer(veksMalloc_8u(bytes)) {}
    ~VekWork() { veksFree(buffer); }
    VekWork(const VekWork&) = delete;
    VekWork& operator=(const VekWork&) = delete;
    uint8_t* const buffer;
};

// 87 gives 88, and 88 stays 88.
int PaddedSide(int side) { return side + (side % 2); }

}  // namespace

// Width times height equals the length of the watermark sequence. A 101 x 90 picture pads to 102 x
// 90, its bands are 51 x 45, and the grid is 153 x 45 = 6885 places, three times 2295.
WaveletGrid WaveletKeyGrid(int pictureWidth, int pictureHeight) {
    return {3 * (PaddedSide(pictureWidth) / 2), PaddedSide(pictureHeight) / 2};
}

// Pass the size of the unpadded picture; the grid does the rounding, so a key made from the host
// also fits the marked picture, which has the same size.
std::unique_ptr<CPositionKey> MakeWaveletKey(const CKeyHash& hash, int pictureWidth, int pictureHeight, int k1,
                                             int k2, int k3) {
    const WaveletGrid grid = WaveletKeyGrid(pictureWidth, pictureHeight);
    return MakePermutationKey(hash, 0, 0, grid.width, grid.height, k1, k2, k3);
}

// The border widths at the right and bottom are whatever the target has left over after the source
// and its offsets.
float* PeriodicBorder(const FloatMatrix& source, FloatMatrix& target, int ox, int oy) {
    const int W = source.Width(), H = source.Height();
    const int right = target.Width() - W - ox, bottom = target.Height() - H - oy;
    const int step = Step(target);
    // Copies of no width or height are left out: they would move nothing.
    const auto copy = [&](const float* from, int fromStep, float* to, int width, int height) {
        if (width > 0 && height > 0) vekiCopy_32f_C1R(from, fromStep, to, step, {width, height});
    };
    // Must come first: the other eight copies read from the target's own interior, not from the
    // source.
    copy(At(source, 0, 0), Step(source), At(target, oy, ox), W, H);
    // With W = 8 and ox = 5, target columns 8 to 12 hold source columns 3 to 7 and are copied to
    // columns 0 to 4. A border wider than the source would read columns not filled yet.
    copy(At(target, oy, W), step, At(target, oy, 0), ox, H);            // left: the last ox columns
    copy(At(target, oy, ox), step, At(target, oy, W + ox), right, H);   // right: the first columns
    copy(At(target, oy, ox), step, At(target, H + oy, ox), W, bottom);  // bottom: the first rows
    copy(At(target, H, ox), step, At(target, 0, ox), W, oy);            // top: the last oy rows
    copy(At(target, H, W), step, At(target, 0, 0), ox, oy);             // the four corners
    copy(At(target, oy, W), step, At(target, H + oy, 0), ox, bottom);
    copy(At(target, H, ox), step, At(target, 0, W + ox), right, oy);
    copy(At(target, oy, ox), step, At(target, H + oy, W + ox), right, bottom);
    return At(target, oy, ox);
}

CWaveletWatermark::CWaveletWatermark(float alpha) : alpha(alpha) { PrepareWaveletFilters(); }

CWaveletWatermark::~CWaveletWatermark() = default;

// The caller owns the returned bands. Both sides of the input must be at least 11, since the
// border is filled from the input itself.
std::unique_ptr<WaveletBands> CWaveletWatermark::ForwardLevel(const FloatMatrix& input) const {
    const WaveletFilters& f = WaveletWatermarkFilters();
    VekWTFwdContext* context = nullptr;
    if (vekiWTFwdInitAlloc_32f_C1R(&context, f.analysisLow.data(), f.lowLength, f.lowAnchor,
                                   f.analysisHigh.data(), f.highLength, f.highAnchor) != vekOk ||
        !context)
        return nullptr;

    // The picture at the top left and its periodic continuation in the
    // last 11 rows and columns; the transform starts 11 samples in.
    FloatMatrix bordered(input.Width() + kForwardReach, input.Height() + kForwardReach);
    // For an input 88 wide the bordered row has 99 samples; the transform starts at sample 11 and
    // its 88 samples end at 98, the last one.
    PeriodicBorder(input, bordered, 0, 0);
    const int bandWidth = input.Width() / 2, bandHeight = input.Height() / 2;
    auto bands = std::make_unique<WaveletBands>();
    for (FloatMatrix* band : {&bands->approx, &bands->detailX, &bands->detailY, &bands->detailXY})
        *band = FloatMatrix(bandWidth, bandHeight);

    int bufferSize = 0;
    vekiWTFwdGetBufSize_C1R(context, &bufferSize);
    {
        // The inner scope frees the work buffer before the context is released.
        VekWork work(bufferSize);
        vekiWTFwd_32f_C1R(At(bordered, kForwardReach, kForwardReach), Step(bordered), At(bands->approx, 0, 0),
                          Step(bands->approx), At(bands->detailX, 0, 0), Step(bands->detailX),
                          At(bands->detailY, 0, 0), Step(bands->detailY), At(bands->detailXY, 0, 0),
                          Step(bands->detailXY), {bandWidth, bandHeight}, context, work.buffer);
    }
    vekiWTFwdFree_32f_C1R(context);
    return bands;
}

// The bands must all have the size of the approximation and be at least 5 on each side, the width
// of the border.
std::optional<FloatMatrix> CWaveletWatermark::InverseLevel(const WaveletBands& bands) const {
    const WaveletFilters& f = WaveletWatermarkFilters();
    VekWTInvContext* context = nullptr;
    if (vekiWTInvInitAlloc_32f_C1R(&context, f.synthesisLow.data(), f.lowLength, f.lowAnchor,
                                   f.synthesisHigh.data(), f.highLength, f.highAnchor) != vekOk ||
        !context)
        return std::nullopt;
    int bufferSize = 0;
    vekiWTInvGetBufSize_C1R(context, &bufferSize);

    // Each band with its last 5 rows and columns repeated before it.
    const int W = bands.approx.Width(), H = bands.approx.Height();
    // Same order as the library call's arguments below; swapping two entries would exchange the
    // detail directions.
    const std::array<const FloatMatrix*, 4> sources = {&bands.approx, &bands.detailX, &bands.detailY,
                                                       &bands.detailXY};
    std::array<FloatMatrix, 4> bordered;
    std::array<const float*, 4> origins{};
    for (int k = 0; k < 4; ++k) {
        // The origins point into these matrices, so they must stay alive and unassigned until the
        // transform is done.
        bordered[k] = FloatMatrix(W + kInverseReach, H + kInverseReach);
        origins[k] = PeriodicBorder(*sources[k], bordered[k], kInverseReach, kInverseReach);
    }
    FloatMatrix output(2 * W, 2 * H);
    // One step serves all four bands because their bordered copies have the same width.
    const int step = Step(bordered[0]);
    {
        VekWork work(bufferSize);
        vekiWTInv_32f_C1R(origins[0], step, origins[1], step, origins[2], step, origins[3], step, {W, H},
                          At(output, 0, 0), Step(output), context, work.buffer);
    }
    vekiWTInvFree_32f_C1R(context);
    return output;
}

// Expects empty levels. The loop stops at the first missing level and leaves later entries alone,
// so an old fourth level would make the final test pass wrongly.
bool CWaveletWatermark::Decompose(const ByteMatrix& image) {
    levels[0] = ForwardLevel(ByteToFloatMatrix(image));
    // Sides are halved and rounded down: 88 gives bands of 44, 22, 11 and 5, so the last input is
    // exactly as wide as the border it needs.
    for (int k = 1; k < 4 && levels[k - 1]; ++k) levels[k] = ForwardLevel(levels[k - 1]->approx);
    return levels[3] != nullptr;
}

// Needs all four levels. Each level-1 position looks up the coarser coefficients over the same
// part of the picture and gets brightness times a mild function of activity.
void CWaveletWatermark::ComputeMask() {
    const int W = levels[0]->approx.Width(), H = levels[0]->approx.Height();
    brightnessMap = FloatMatrix(W, H);
    activityMap = FloatMatrix(W, H);
    maskMap = FloatMatrix(W, H);
    const FloatMatrix& a4 = levels[3]->approx;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            // The coarsest approximation's 2 x 2 block, one further on in
            // both directions; near the bottom and right it reads the -3.0
            // sentinel, as do the detail blocks below.
            std::array<float, 4> block{};
            double brightnessSum = 0.0;
            for (int i = 1; i <= 2; ++i)
                for (int j = 1; j <= 2; ++j) {
                    // Level 4 is 8 times coarser than level 1, so x = 17 reads columns 3 and 4.
                    block[2 * (i - 1) + (j - 1)] = a4.Get(y / 8 + i, x / 8 + j);
                    brightnessSum += block[2 * (i - 1) + (j - 1)];
                }
            // Four approximation values of 128 sum to 512 and give 3 + 2 = 5.
            const double brightness = 3.0 + brightnessSum / 256.0;

            float energy = 0.0f;
            float weight = 1.0f;
            for (int level = 2; level <= 4; ++level) {
                weight /= 16.0f;  // 1/16, 1/256, 1/4096
                const WaveletBands& bands = *levels[level - 1];
                const int shift = level - 1;
                float sum = 0.0f;
                for (const FloatMatrix* detail : {&bands.detailX, &bands.detailY, &bands.detailXY})
                    for (int i = 0; i <= 1; ++i)
                        for (int j = 0; j <= 1; ++j) {
                            // Level 2 halves the level-1 position, level 3 quarters it and level 4
                            // divides it by 8. A sentinel read adds 9 to the sum.
                            const float d = detail->Get((y >> shift) + i, (x >> shift) + j);
                            sum += d * d;
                        }
                energy += weight * sum;
            }
            const float mean = (block[0] + block[1] + block[2] + block[3]) / 4.0f;
            float variance = 0.0f;
            for (float v : block) variance += (v - mean) * (v - mean);
            variance /= 4.0f;

            // The variance of the approximation block gets the same weight, 1/4096, as the level-4
            // details.
            const float activity = energy + variance / (16.0f * 16.0f * 16.0f);
            brightnessMap.Set(y, x, static_cast<float>(brightness));
            activityMap.Set(y, x, activity);
            // The small exponent flattens the activity: 0.001 gives a factor of about 0.79 and 100
            // about 1.17. An activity of exactly 0 gives a mask of 0, so that coefficient is left
            // unmarked.
            maskMap.Set(y, x, static_cast<float>(brightness * std::pow(static_cast<double>(activity), 0.034)));
        }
    }
}

FloatMatrix CWaveletWatermark::MakeWatermarkSequence(CPositionKey* key) const {
    const int n = static_cast<int>(levels[0]->detailX.Size());
    FloatMatrix sequence(3 * n, 1);
    vekiSet_32f_C1R(1.0f, At(sequence, 0, 0), Step(sequence), {3 * n, 1});
    // Embedding and detection must draw the same places, so the generator starts from its
    // beginning each time, however often the key was used before.
    key->generator->Reset();
    // For n = 2295 this makes 3442 draws over 6885 entries. Drawing a place twice leaves it at -1.
    for (int k = 0; k < 3 * n / 2; ++k) sequence.SetAt(key->generator->Next(), -1.0f);  // outside: ignored
    return sequence;
}

// The clip keeps the sign: a product of 5 becomes 2 and -5 becomes -2. The division is reached
// only when the absolute value exceeds 2, so it cannot divide by zero.
float CWaveletWatermark::Strength(float mask, float alpha) {
    float m = mask * alpha;
    if (std::fabs(m) > 2.0f) m = 2.0f * m / std::fabs(m);
    return m;
}

// Needs ComputeMask first, as the strength at each position comes from the mask map. One strength
// serves all three bands there, while each band has its own third of the sequence.
void CWaveletWatermark::AddWatermark(CPositionKey* key) {
    const FloatMatrix sequence = MakeWatermarkSequence(key);
    const float* w = sequence.Data();
    WaveletBands& bands = *levels[0];
    float* x = bands.detailX.Data();
    float* y = bands.detailY.Data();
    float* xy = bands.detailXY.Data();
    const size_t n = bands.detailX.Size();
    for (size_t i = 0; i < n; ++i) {
        const float m = Strength(maskMap.Data()[i], alpha);
        x[i] += m * w[i];
        y[i] += m * w[n + i];
        // The diagonal band takes the mark sqrt(2) times as strongly, so its coefficients move by
        // up to about 2.83 where the others move by at most 2.
        xy[i] = static_cast<float>(xy[i] + std::sqrt(2.0) * w[2 * n + i] * m);
    }
}

// Averages each coefficient times its sign. In the marked coefficients themselves a uniform
// strength m adds m, m and 1.414m per position, so the average rises by about 1.14m, while
// unrelated details tend to cancel.
float CWaveletWatermark::Correlation(CPositionKey* key) const {
    const FloatMatrix sequence = MakeWatermarkSequence(key);
    const float* w = sequence.Data();
    const WaveletBands& bands = *levels[0];
    const float* x = bands.detailX.Data();
    const float* y = bands.detailY.Data();
    const float* xy = bands.detailXY.Data();
    const size_t n = bands.detailX.Size();
    long double sum = 0.0L;
    for (size_t i = 0; i < n; ++i)
        sum += static_cast<long double>(x[i]) * w[i] + static_cast<long double>(y[i]) * w[n + i] +
               static_cast<long double>(xy[i]) * w[2 * n + i];
    return static_cast<float>(sum) / static_cast<float>(3 * n);
}

// Grows with the size of the details and shrinks with their number. For an 88 x 88 picture there
// are 3 x 1936 = 5808 coefficients; with a mean square of 4 the threshold is about 0.147.
float CWaveletWatermark::DetectionThreshold() const {
    const WaveletBands& bands = *levels[0];
    float energy = 0.0f;
    for (const FloatMatrix* detail : {&bands.detailX, &bands.detailY, &bands.detailXY})
        for (size_t i = 0; i < detail->Size(); ++i) energy += detail->Data()[i] * detail->Data()[i];
    const double count = 3.0 * static_cast<double>(bands.detailX.Size());
    return static_cast<float>(3.97 * std::sqrt(2.0 * energy / (count * count)));
}

void CWaveletWatermark::ReleaseLevels() {
    for (auto& level : levels) level.reset();
    brightnessMap = activityMap = maskMap = FloatMatrix();
}

// Repeats the edge by clamping the index: in a picture 87 wide, column 87 reads column 86.
std::optional<ByteMatrix> CWaveletWatermark::PadToEven(const ByteMatrix& picture) {
    oddHeight = picture.Height() % 2 != 0;
    oddWidth = picture.Width() % 2 != 0;
    const int width = PaddedSide(picture.Width()), height = PaddedSide(picture.Height());
    // The padded size counts, so 87 passes and 86 does not. An empty picture also stops here,
    // before the clamp could produce index -1.
    if (width < kWaveletMinimumSide || height < kWaveletMinimumSide) return std::nullopt;
    ByteMatrix padded(width, height);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            padded.Set(r, c, picture.Get(std::min(r, picture.Height() - 1), std::min(c, picture.Width() - 1)));
    return padded;
}

// The signature is ignored. The key must come from MakeWaveletKey for the host's size, or its
// places would not match the bands.
ByteMatrix CWaveletWatermark::Embed(const ByteMatrix& host, const ByteMatrix*, CPositionKey* key) {
    const std::optional<ByteMatrix> padded = PadToEven(host);
    if (!padded || !Decompose(*padded)) {
        ReleaseLevels();
        status = kWatermarkRefused;
        return RefusedResult();
    }
    ComputeMask();
    AddWatermark(key);
    // Only level 1 is inverted: its approximation was never changed, so the coarser levels, used
    // just for the mask, need no way back.
    const std::optional<FloatMatrix> marked = InverseLevel(*levels[0]);
    ReleaseLevels();
    if (!marked) {
        status = kWatermarkRefused;
        return RefusedResult();
    }
    FloatMatrix cut(host.Width(), host.Height());  // the padding row and column dropped
    for (int r = 0; r < host.Height(); ++r)
        for (int c = 0; c < host.Width(); ++c) cut.Set(r, c, marked->Get(r, c));
    // Runs after the cut, so values in the dropped padding have no influence on it.
    NormalizeTo255(cut);
    return FloatToByteMatrix(cut);
}

ByteMatrix CWaveletWatermark::Recover(const ByteMatrix&, CPositionKey*) { return RefusedResult(); }

// False means either no mark or a refused picture; a refusal also sets the status. The small-side
// limit of Embed applies here too, although only one level is computed.
bool CWaveletWatermark::Detect(const ByteMatrix& image, CPositionKey* key) {
    ReleaseLevels();
    const std::optional<ByteMatrix> padded = PadToEven(image);
    if (padded) levels[0] = ForwardLevel(ByteToFloatMatrix(*padded));
    if (!levels[0]) {
        status = kWatermarkRefused;
        return false;
    }
    // Both functions read level 1, so it is released only afterwards. The comparison is strict:
    // details that are all zero give 0 on both sides and count as unmarked.
    const bool detected = Correlation(key) > DetectionThreshold();
    ReleaseLevels();
    return detected;
}
