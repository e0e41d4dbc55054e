/*
 * Copies the reference plane into the coded one, adding dither when asked, then quantizes in
 * place, so one buffer holds the input, the decoded samples and the final picture. The dither
 * plane has to outlive the quantizer, because subtraction needs the very values that were added.
 * The figures compare the finished picture with the reference as it was before dithering.
 */
#include "modules/still/pcm/PcmCoder.h"

#include <memory>

#include "imaging/ImageHolder.h"
#include "modules/still/sbc/SbcQuantize.h"
#include "platform/CRuntime.h"

namespace {

// 1/32767 in single precision: rand() * kUnitDraw lies in 0..1.
constexpr float kUnitDraw = 1.0f / 32767.0f;

bool HasPlane(const LumImage* img) { return img && img->plane[0]; }

}  // namespace

// With bits = 3 there are 8 levels and step 32, giving levels 16, 48 .. 240 and thresholds 0, 32
// .. 224.
int PcmMakeQuantizer(Quant** out, int bits) {
    const int levels = 1 << bits;
    const int step = 256 / levels;
    if (AllocQuant(out, levels, bits) != 0) return 1;
    Quant* q = *out;
    q->kind = 0;
    q->rate = static_cast<float>(bits);
    q->dist = 0;
    q->entropy = 0;
    q->n = levels;
    for (int i = 0; i < levels; ++i) {
        q->y[i] = static_cast<float>(i * step + step / 2);
        q->t[i] = static_cast<float>(i * step);
        q->p[i] = 1.0f / levels;
        q->vlc->VlcCodeLen[i] = bits;
        // The code words stay empty strings; their lengths are set separately above.
        q->vlc->VlcCodeWord[i][0] = '\0';
    }
    return 0;
}

bool PcmCode(const PcmSettings& s, const LumImage& reference, LumImage* coded, PcmFigures* figures) {
    *figures = PcmFigures{};
    if (s.bits < 1 || s.bits > 7 || !HasPlane(&reference) || !HasPlane(coded) || coded->nrow != reference.nrow ||
        coded->ncol != reference.ncol || reference.representation != FLOAT || coded->representation != FLOAT)
        return false;
    figures->levels = 1 << s.bits;
    figures->step = 256 / figures->levels;
    const int rows = reference.nrow, cols = reference.ncol;
    const size_t count = static_cast<size_t>(rows) * cols;

    CImageHolder dither;
    dither.AllocImage(rows, cols);
    Quant* quant = nullptr;
    if (!HasPlane(dither.image) || PcmMakeQuantizer(&quant, s.bits) != 0) return false;
    // Frees the quantizer on leaving the function, whichever return is taken.
    std::unique_ptr<Quant, void (*)(Quant*)> quantGuard(quant, FreeQuant);

    const float* ref = reference.FloatPlane();
    float* out = coded->FloatPlane();
    float* d = dither.image->FloatPlane();
    const bool dithered = s.ditherStep != 0.0f;
    if (dithered) {
        // Reseeded at every dithered run: runs within one second share a pattern.
        ostrel::crt::Srand(static_cast<uint32_t>(ostrel::crt::Time()));
        for (size_t k = 0; k < count; ++k) {
            const float u = static_cast<float>(ostrel::crt::Rand()) * kUnitDraw;
            // Centred on zero: with bits = 3 (step 32) and ditherStep 0.75 the dither lies in -12
            // .. 12.
            d[k] = static_cast<float>((u - 0.5) * s.ditherStep * figures->step);
            out[k] = ref[k] + d[k];
        }
    } else {
        for (size_t k = 0; k < count; ++k) out[k] = ref[k];
    }

    const bool channel = s.errorProbability != 0.0f;
    float quantMse = 0;  // the error before the channel; the figures measure the decoded picture
    // out carries the samples in and the decoded ones back.
    SbcPcmQuantize(&figures->rate, &quantMse, quant, channel ? s.errorProbability : 0.0f, out, coded->representation,
                   rows, cols, 0, cols);

    if (dithered && s.subtractDither == 1) {
        for (size_t k = 0; k < count; ++k) {
            const float v = out[k] - d[k];
            // Subtracting can leave the grey range, for instance 16 - 20 = -4, so the result is
            // limited to 0 .. 255.
            out[k] = v < 0.0f ? 0.0f : (v >= 255.0f ? 255.0f : v);
        }
    }

    float mse[3] = {0, 0, 0}, snr[3] = {0, 0, 0};
    figures->infinite = MseSnrImg(mse, snr, &figures->psnr, &reference, coded, 0) != 0;
    figures->mse = mse[0];
    figures->snr = snr[0];
    return true;
}
