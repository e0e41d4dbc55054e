/*
 * Allocates and frees image records of one or three planes, measures how far two of them differ,
 * and draws lines into raw sample planes. A record's representation gives the sample size and its
 * seqType the number and size of planes, and allocation, freeing and measuring all rely on these
 * two fields. MseSnrImg asks CheckSelection which planes to compare and hands each to MseSnr,
 * which reads samples of any known type as double. The drawing functions take bare pointers and
 * know nothing of records.
 */
#include "imaging/LumImage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <utility>

#include "platform/MessageBox.h"
#include "platform/Memory.h"

using ostrel::platform::AllocBlock;
using ostrel::platform::FreeBlock;
using ostrel::platform::ShowMessage;

// Zero marks an unknown type; allocation and the measuring functions use it as their validity
// test.
int SampleBytes(int bufferType) {
    switch (bufferType) {
        case PACKED: return 1;
        case INTEGER:
        case FLOAT: return 4;
        default: return 0;
    }
}

namespace {
// Samples in plane k of a record, as its sequence type lays them out.
int64_t PlaneSamples(const LumImage& img, int k) {
    // Multiplied in 64 bits, as the product of two ints may not fit in one.
    const int64_t n = static_cast<int64_t>(img.nrow) * img.ncol;
    if (k == 0) return n;
    // The second and third planes each hold half the samples of the first: 720 x 480 gives 345600
    // and 172800.
    if (img.seqType == SEQ_YUV) return n / 2;
    if (img.seqType == SEQ_RGB) return n;
    return 0;
}

// Any type other than PACKED or INTEGER is read as float, so callers check SampleBytes first.
double Sample(const void* buffer, int type, int64_t index) {
    switch (type) {
        case PACKED: return static_cast<const uint8_t*>(buffer)[index];
        case INTEGER: return static_cast<const int32_t*>(buffer)[index];
        default: return static_cast<const float*>(buffer)[index];
    }
}
}  // namespace

// *out is null only when the record itself cannot be allocated. After any other failure it holds a
// record that may lack planes, so callers must test the plane pointers too.
void AllocImg(LumImage** out, int nrow, int ncol, int representation, int seqType) {
    void* block = AllocBlock(sizeof(LumImage));
    if (!block) {
        ShowMessage("Fatal: Not enough memory");
        *out = nullptr;
        return;
    }
    // Built in place inside an AllocBlock block, so it must be released through FreeImg and not
    // with delete.
    LumImage* img = new (block) LumImage;
    img->nrow = nrow;
    img->ncol = ncol;
    img->representation = representation;
    img->seqType = seqType;
    img->offset = 0;
    *out = img;

    if (nrow < 0 || ncol < 0) {  // no planes for a size that cannot exist
        ShowMessage("Fatal: AllocImg, Invalid image size");
        return;
    }
    const int64_t n = static_cast<int64_t>(nrow) * ncol;
    if (n == 0) return;
    if (SampleBytes(representation) == 0) {
        ShowMessage("Fatal: AllocImg, Invalid representation type");
        return;
    }
    if (seqType != SEQ_LUM && seqType != SEQ_YUV && seqType != SEQ_RGB) {
        ShowMessage("Fatal: AllocImg, Invalid sequence type");
        return;
    }
    const int planes = seqType == SEQ_LUM ? 1 : 3;
    for (int k = 0; k < planes; ++k) {
        // A 4 x 6 FLOAT record of type SEQ_YUV takes 96, 48 and 48 bytes.
        const uint64_t bytes = static_cast<uint64_t>(PlaneSamples(*img, k)) * SampleBytes(representation);
        img->plane[k] = AllocBlock(static_cast<size_t>(bytes));
        if (!img->plane[k]) ShowMessage("Fatal: Not enough memory");
    }
}

void FreeImg(LumImage* img) {
    if (!img) return;
    // seqType decides which planes are freed, so it must not change between AllocImg and here.
    switch (img->seqType) {
        case SEQ_LUM: FreeBlock(img->plane[0]); break;
        case SEQ_YUV:
        case SEQ_RGB:
            for (void* p : img->plane) FreeBlock(p);
            break;
        default: ShowMessage("Invalid sequence type"); break;
    }
    img->~LumImage();
    FreeBlock(img);
}

// Turns selection into one flag per plane. Values 1 to 7 are a bit mask: 5 asks for the first and
// third planes. The messages do not stop the function, so the flags are set in every case.
void CheckSelection(int* useFirst, int* useSecond, int* useThird, int selection, int refSeqType, int reconSeqType) {
    selection = std::clamp(selection, 0, 9);
    // A reconstruction type of 0 means the same type as the reference.
    if (reconSeqType == 0) reconSeqType = refSeqType;
    for (int type : {refSeqType, reconSeqType})
        if (type < SEQ_LUM || type > SEQ_RGB) ShowMessage("Sorry wrong image type");
    if ((refSeqType == SEQ_YUV && reconSeqType == SEQ_RGB) || (refSeqType == SEQ_RGB && reconSeqType == SEQ_YUV))
        ShowMessage("Sorry incompatible image types (YUV and RGB)");
    const auto multi = [](int t) { return t == SEQ_YUV || t == SEQ_RGB; };
    const bool bothMulti = multi(refSeqType) && multi(reconSeqType);

    *useFirst = *useSecond = *useThird = 0;
    // Takes whatever planes both types have and, unlike 7, says nothing when there is only the
    // first.
    if (selection == 0) {
        *useFirst = 1;
        *useSecond = *useThird = bothMulti;
    } else if (selection <= 7) {
        *useFirst = selection & 1;
        if (selection & 2) {
            if (bothMulti) *useSecond = 1;
            else ShowMessage("CheckSelection-U or G component not in both image type(s)");
        }
        if (selection & 4) {
            if (bothMulti) *useThird = 1;
            else ShowMessage("CheckSelection-V or B component not in both image type(s)");
        }
    } else {
        // 8 and 9 are asked for by no caller: they measure the first plane.
        *useFirst = selection == 8 ? 2 : 3;
        if (!multi(reconSeqType))
            ShowMessage(selection == 8 ? "CheckSelection-U or G component not in file image type"
                                       : "CheckSelection-V or B component not in file image type");
    }
}

// Returns 0 with *psnr set, or 1 with *psnr untouched. Results are packed in measuring order, not
// by plane number: selection 4 puts the third plane's values in mse[0].
int MseSnrImg(float mse[3], float snr[3], float* psnr, const LumImage* ref, const LumImage* recon, int selection) {
    if (!ref || !recon) return 1;
    if (ref->nrow != recon->nrow || ref->ncol != recon->ncol) {
        ShowMessage("Fatal: \r\nMseSnrImg-Image dimensions not equal of\r\noriginal and reconstruction images");
        return 1;  // nothing is measured: the planes do not correspond
    }
    int use[3];
    CheckSelection(&use[0], &use[1], &use[2], selection, ref->seqType, recon->seqType);
    int measured = 0;
    for (int k = 0; k < 3; ++k) {
        if (!use[k]) continue;
        // Never read past the smaller of the two planes (YUV against RGB).
        const int64_t n = std::min(PlaneSamples(*ref, k), PlaneSamples(*recon, k));
        if (!ref->plane[k] || !recon->plane[k] || n <= 0) continue;
        MseSnr(&mse[measured], &snr[measured], ref->plane[k], ref->representation, recon->plane[k],
               recon->representation, 0, static_cast<int>(n));
        ++measured;
    }
    // Also guards the division below, so identical pictures return 1 although their mse and snr
    // entries are filled. The PSNR uses the first measured plane and a peak of 255 (65025 = 255 *
    // 255): an error of 65.025 gives 30 dB.
    if (measured == 0 || mse[0] < 1e-10f) return 1;
    *psnr = static_cast<float>(10.0 * std::log10(65025.0 / mse[0]));
    return 0;
}

void MseSnr(float* mse, float* snr, const void* ref, int refType, const void* recon, int reconType, int offset,
            int n) {
    double sum = 0, sumSq = 0, errSq = 0;
    // An unknown type or an empty range leaves the sums at zero and so yields the values of a
    // perfect match, mse 0 and snr 100000.
    if (SampleBytes(refType) == 0 || SampleBytes(reconType) == 0) {
        ShowMessage("MseSnr-Unknown buffer type");
    } else if (n > 0) {
        for (int64_t i = offset; i < static_cast<int64_t>(offset) + n; ++i) {
            const double a = Sample(ref, refType, i);
            const double b = Sample(recon, reconType, i);
            sum += a;
            sumSq += a * a;
            errSq += (a - b) * (a - b);
        }
    }
    const double count = n > 0 ? n : 1;
    const double meanSqErr = errSq / count;
    *mse = static_cast<float>(meanSqErr);
    // No error would mean dividing by zero, so a fixed large value stands for it.
    if (meanSqErr == 0.0) {
        *snr = 100000.0f;
        return;
    }
    // Signal power is the reference's variance, its mean taken out. Reference {0, 10} against {1,
    // 9} has variance 50 - 25 = 25 and error 1, about 14 dB.
    const double variance = sumSq / count - (sum / count) * (sum / count);
    *snr = static_cast<float>(10.0 * std::log10(variance / meanSqErr));
}

void MeanVari(float* mean, float* variance, const void* buf, int bufType, int offset, int n) {
    if (SampleBytes(bufType) == 0) {
        ShowMessage("MeanVari: Unknown buffer type");
        *mean = *variance = 0.0f;
        return;
    }
    double sum = 0, sumSq = 0;
    for (int64_t i = offset; i < static_cast<int64_t>(offset) + std::max(n, 0); ++i) {
        const double x = Sample(buf, bufType, i);
        sum += x;
        sumSq += x * x;
    }
    // An empty range divides by 1 and gives mean and variance 0. The variance divides by n, not n
    // - 1: {2, 4} gives 10 - 9 = 1.
    const double count = n > 0 ? n : 1;
    const double m = sum / count;
    *mean = static_cast<float>(m);
    *variance = static_cast<float>(sumSq / count - m * m);
}

namespace {
// Bresenham along the major axis; `plot` takes (x, y).
template <class Plot>
void Bresenham(int x0, int y0, int x1, int y1, Plot plot) {
    // The longer axis is stepped one pixel at a time, so the line has no gaps; equal lengths take
    // the second branch. Swapping the ends lets the loop count upwards, and both ends are plotted.
    if (std::abs(x1 - x0) > std::abs(y1 - y0)) {
        if (x0 > x1) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        const int dx = x1 - x0, ady = std::abs(y1 - y0), step = y1 < y0 ? -1 : 1;
        // Above zero, e moves the line to the next row. From (0, 0) to (5, 2) it starts at -1 and
        // the rows come out as 0, 0, 1, 1, 2, 2.
        int e = 2 * ady - dx;
        int y = y0;
        plot(x0, y0);
        for (int x = x0 + 1; x <= x1; ++x) {
            if (e < 1) {
                e += 2 * ady;
            } else {
                e += 2 * (ady - dx);
                y += step;
            }
            plot(x, y);
        }
    } else {
        // Identical ends come here too and plot a single point.
        if (y0 > y1) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        const int dy = y1 - y0, adx = std::abs(x1 - x0), step = x1 < x0 ? -1 : 1;
        int e = 2 * adx - dy;
        int x = x0;
        plot(x0, y0);
        for (int y = y0 + 1; y <= y1; ++y) {
            if (e < 1) {
                e += 2 * adx;
            } else {
                e += 2 * (adx - dy);
                x += step;
            }
            plot(x, y);
        }
    }
}
}  // namespace

// Nothing is clipped: both ends must lie inside the plane, and ncol must be its row length in
// samples.
void DrawLineFloat(int x0, int y0, int x1, int y1, float value, float* plane, int ncol, int /*nrow*/) {
    Bresenham(x0, y0, x1, y1, [&](int x, int y) { plane[static_cast<int64_t>(y) * ncol + x] = value; });
}

void DrawLineByte(int x0, int y0, int x1, int y1, unsigned char value, unsigned char* plane, int ncol) {
    if (x0 > x1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const auto set = [&](int x, int y) { plane[static_cast<int64_t>(y) * ncol + x] = value; };
    if (x0 != x1) {
        // Its only users draw horizontal and vertical lines: y steps downwards only.
        const int dx = x1 - x0, dy = y1 - y0;
        // For a horizontal line e starts at -dx and never rises, so y stays put and both ends are
        // set.
        int e = 2 * dy - dx;
        int y = y0;
        set(x0, y0);
        for (int x = x0 + 1; x <= x1; ++x) {
            if (e < 1) {
                e += 2 * dy;
            } else {
                e += 2 * (dy - dx);
                ++y;
            }
            set(x, y);
        }
        return;
    }
    // A vertical line leaves out its lower end: y 2 to 5 sets rows 2, 3 and 4, and identical ends
    // set nothing.
    for (int y = std::min(y0, y1); y < std::max(y0, y1); ++y) set(x0, y);
}
