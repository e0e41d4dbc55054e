/*
 * Trains the codevectors of each rate on the blocks of one picture and lays them into one codebook
 * image. Settings and picture are checked first, then the image is sized and given its header, and
 * the blocks are cut out once for all rates. For each rate, passes of nearest search and averaging
 * repeat until the distortion settles or the iteration limit is met. One layout walk runs through
 * all the rates, so they must be written in rising order, the order in which the walk is repeated
 * for reading.
 */
#include "modules/still/vq/VqCodebookDesign.h"

#include <cmath>

#include "imaging/ImageHolder.h"
#include "modules/still/vq/VqLayout.h"
#include "modules/still/vq/VqSearch.h"
#include "modules/still/vq/VqTexts.h"
#include "platform/CRuntime.h"
#include "platform/MessageBox.h"

namespace {

using ostrel::platform::ShowMessage;

// Far above any threshold in normal use, so that the first pass runs and the second compares
// against a real figure.
constexpr double kStartDistortion = 1.0e8;
constexpr float kSearchStart = 1.0e12f;

// The progress window's text, shown after every change.
class Progress {
public:
    explicit Progress(const VqProgressSink& sink) : sink_(sink) {}
    void Replace(const std::string& text) {
        text_ = text;
        Show();
    }
    void Append(const std::string& text) {
        text_ += text;
        Show();
    }
    bool Empty() const { return text_.empty(); }

private:
    void Show() {
        if (sink_) sink_(text_);
    }
    // Held by reference: the sink must outlive this object.
    const VqProgressSink& sink_;
    std::string text_;
};

bool SettingsUsable(const VqDesignSettings& s) {
    // A NaN threshold would make the stop test false on every pass, and an infinite one would end
    // training before the first pass. The rate bounds also keep 2^maxRate at 4096 or less.
    return s.vectorWidth >= 1 && s.vectorHeight >= 1 && s.minRate >= kVqMinRate && s.maxRate <= kVqMaxRate &&
           s.minRate <= s.maxRate && s.maxIterations >= 0 && std::isfinite(s.threshold) &&
           (s.initialisation == kVqConstantStart || s.initialisation == kVqRandomStart);
}

// The picture's whole blocks, row of blocks by row of blocks, each block
// row by row; the right and bottom remainders are not used.
void CutTrainingVectors(const LumImage& picture, int h, int v, float* out) {
    const float* plane = picture.FloatPlane();
    const int across = picture.ncol / h, down = picture.nrow / v;
    for (int by = 0; by < down; ++by)
        for (int bx = 0; bx < across; ++bx)
            for (int i = 0; i < v; ++i) {
                // The row offset is widened to size_t before it is multiplied by the picture
                // width, so it does not overflow int on large pictures.
                const float* row = plane + static_cast<size_t>(by * v + i) * picture.ncol + static_cast<size_t>(bx) * h;
                for (int j = 0; j < h; ++j) *out++ = row[j];
            }
}

void Initialise(float* codevectors, size_t count, size_t dim, int initialisation) {
    if (initialisation == kVqRandomStart) {
        ostrel::crt::Srand(static_cast<uint32_t>(ostrel::crt::Time()));
        for (size_t s = 0; s < count * dim; ++s)
            codevectors[s] = static_cast<float>(ostrel::crt::Rand()) * 255.0f / static_cast<float>(ostrel::crt::kRandMax);
        return;
    }
    // The middles of K equal steps over 0..255, the same value in each sample of a vector: for K =
    // 2 the step is 127.5 and the vectors start at 63.75 and 191.25.
    const float step = 255.0f / static_cast<float>(count);
    for (size_t k = 0; k < count; ++k)
        for (size_t i = 0; i < dim; ++i) codevectors[k * dim + i] = step * (static_cast<float>(k) + 0.5f);
}

}  // namespace

bool VqCodebookDesign(const LumImage& training, CImageHolder* codebook, const VqDesignSettings& s,
                      const VqProgressSink& sink) {
    if (!SettingsUsable(s) || !codebook) {
        ShowMessage("VqCodebookDesign - Invalid vector size, rates, iterations or initialisation");
        return false;
    }
    const int h = s.vectorWidth, v = s.vectorHeight;
    // At least one whole block in each direction also keeps n above zero, which the division for
    // the distortion relies on.
    if (!training.plane[0] || training.representation != FLOAT || training.ncol / h < 1 || training.nrow / v < 1) {
        ShowMessage("VqCodebookDesign - The picture holds no whole vector of the chosen size");
        return false;
    }
    // Clears the pointer after freeing, so the holder does not keep a picture that is gone.
    const auto fail = [codebook] {
        ShowMessage("VqCodebookDesign-Memory allocation problem");
        FreeImg(codebook->image);
        codebook->image = nullptr;
        return false;
    };

    // 1. The codebook image with its header.
    const VqHeader header{h, v, s.minRate, s.maxRate};
    int64_t rows = 0, cols = 0;
    VqCodebookSize(header, &rows, &cols);
    codebook->AllocImage(static_cast<int>(rows), static_cast<int>(cols));
    if (!codebook->image || !codebook->image->plane[0]) return fail();
    LumImage& book = *codebook->image;
    // Samples covered by neither the header nor a codevector stay 0, such as the rest of a band
    // after a low rate's few vectors.
    std::fill_n(book.FloatPlane(), static_cast<size_t>(rows * cols), 0.0f);
    float* head = book.FloatPlane();
    head[0] = static_cast<float>(h);
    head[1] = static_cast<float>(v);
    head[2] = static_cast<float>(s.minRate);
    head[3] = static_cast<float>(s.maxRate);

    // 2, 3. Training vectors and working buffers.
    const size_t dim = static_cast<size_t>(h) * v;
    const size_t n = static_cast<size_t>(training.ncol / h) * static_cast<size_t>(training.nrow / v);
    // Sized for the highest rate, so the same buffers serve every lower one.
    const size_t maxK = size_t{1} << s.maxRate;
    auto vectors = VqAllocate<float>(n * dim);
    auto codevectors = VqAllocate<float>(maxK * dim);
    auto sums = VqAllocate<double>(maxK * dim);
    auto counts = VqAllocate<size_t>(maxK);
    VqNearestSearch search;
    if (!vectors || !codevectors || !sums || !counts || !search.Allocate(maxK, static_cast<int>(dim))) return fail();
    // The index per vector of the training pass is used only to form the
    // means, so the means are summed during the pass itself.
    CutTrainingVectors(training, h, v, vectors.get());

    Progress progress(sink);
    VqLayoutWalk walk(h, v, cols);
    for (int rate = s.minRate; rate <= s.maxRate; ++rate) {
        const size_t k = size_t{1} << rate;
        progress.Replace(VqRateHeading(rate, static_cast<int>(k)));
        Initialise(codevectors.get(), k, dim, s.initialisation);

        double distortion = kStartDistortion, previous = 0.0;
        for (int pass = 0;; ++pass) {
            // Compares the last two passes. With maxIterations 20 and no earlier settling, passes
            // 0 to 20 run before the limit below ends the rate.
            if (std::fabs(distortion - previous) <= s.threshold) break;
            previous = distortion;
            // The search works on its own regrouped copy, so it must be loaded again after each
            // change of the codevectors.
            search.Load(codevectors.get(), k);
            std::fill_n(counts.get(), k, size_t{0});
            std::fill_n(sums.get(), k * dim, 0.0);
            double total = 0.0;
            for (size_t t = 0; t < n; ++t) {
                const float* x = vectors.get() + t * dim;
                float nearest = 0.0f;
                const size_t index = search.Nearest(x, kSearchStart, &nearest);
                ++counts[index];
                double* sum = sums.get() + index * dim;
                for (size_t i = 0; i < dim; ++i) sum[i] += x[i];
                total += nearest;
            }
            // Mean squared error per sample, measured with the codevectors as they stood before
            // this pass moves them.
            distortion = total / (static_cast<double>(n) * static_cast<double>(dim));

            // The empty ones are counted before any is replaced, because their spacing depends on
            // the total.
            size_t empty = 0;
            for (size_t c = 0; c < k; ++c) empty += counts[c] == 0;
            size_t j = 0;
            for (size_t c = 0; c < k; ++c) {
                float* cv = codevectors.get() + c * dim;
                if (counts[c] != 0) {
                    for (size_t i = 0; i < dim; ++i)
                        cv[i] = static_cast<float>(sums[c * dim + i] / static_cast<double>(counts[c]));
                } else {
                    // With three empty codevectors the step is 85, and they become flat vectors of
                    // 42.5, 127.5 and 212.5.
                    const float value = 255.0f / static_cast<float>(empty) * (static_cast<float>(j) + 0.5f);
                    for (size_t i = 0; i < dim; ++i) cv[i] = value;
                    ++j;
                }
            }
            progress.Append(VqPassLine(pass, distortion, 100.0 * static_cast<double>(empty) / static_cast<double>(k)));
            if (pass + 1 > s.maxIterations) {
                progress.Append(VqIterationLimitLine(rate));
                break;
            }
        }

        // 4. The rate's codevectors into the image.
        for (size_t c = 0; c < k; ++c) {
            VqPutVector(book, walk, h, v, codevectors.get() + c * dim);
            walk.NextVector();
        }
        // Moves on to a fresh band unless the last vector already did. For 4x4 vectors and rates
        // 1..8, rate 1 fills columns 4 to 11 of the first band and rate 2 starts at row 4, column
        // 0.
        walk.EndRate();
    }
    progress.Append(progress.Empty() ? VqDesignCompleted() : "\r\n" + VqDesignCompleted());
    return true;
}
