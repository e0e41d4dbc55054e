/*
 * Defines where each codevector lies in a codebook image and how large that image must be. The
 * size rule and the walk depend on each other: the walk breaks a band where the width leaves no
 * room for another vector, and the size counts the bands this produces. A codebook is checked by
 * reading its header, working out the size it implies and comparing that with the real one.
 */
#include "modules/still/vq/VqLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Narrow codebooks hold each rate in one band of 2^max vectors; wide ones
// (H > 8 with rates of 7 and more) 64 vectors a band. The two wide widths
// of 8 extra columns are part of the stored format.
bool IsWide(const VqHeader& h) { return h.width > 8 && h.maxRate >= 7; }

// In the wide form, rates up to 6 fit one band of 64 vectors, while rate 7 takes 2 bands and rate
// 8 takes 4.
int64_t BandsOfRate(const VqHeader& h, int rate) {
    if (!IsWide(h)) return 1;
    return rate <= 6 ? 1 : int64_t{1} << (rate - 6);
}

// Converting NaN or a value beyond int's range would be undefined, so both are handled before the
// cast: 4.9 gives 4, and 1.0e9 gives 1000000.
int Truncated(float value) {
    if (!(value == value)) return 0;  // NaN
    const float limit = 1.0e6f;       // far above any size a codebook can have
    return static_cast<int>(std::clamp(value, -limit, limit));
}

}  // namespace

bool VqCodebookSize(const VqHeader& h, int64_t* rows, int64_t* cols) {
    *rows = *cols = 0;
    if (h.width < 1 || h.height < 1 || h.minRate < kVqMinRate || h.maxRate > kVqMaxRate || h.minRate > h.maxRate)
        return false;
    // Narrow example: 4x4 for rates 1..8 is 256 * 4 + 4 = 1028 columns and 8 * 4 = 32 rows.
    if (!IsWide(h)) {
        *cols = (int64_t{1} << h.maxRate) * h.width + kVqHeaderSamples;
    } else {
        // Wide example: 16x16 for rates 1..8 is 64 * 16 + 8 = 1032 columns and (6 + 2 + 4) * 16 =
        // 192 rows. With H above 8, the extra columns cannot make room for a 65th vector.
        const int extra = h.maxRate == 8 || h.maxRate == 10 ? 8 : kVqHeaderSamples;
        *cols = int64_t{64} * h.width + extra;
    }
    int64_t bands = 0;
    for (int r = h.minRate; r <= h.maxRate; ++r) bands += BandsOfRate(h, r);
    *rows = bands * h.height;
    return true;
}

bool VqReadHeader(const LumImage& codebook, VqHeader* header) {
    *header = VqHeader{};
    if (!codebook.plane[0] || codebook.representation != FLOAT || codebook.nrow < 1 ||
        codebook.ncol < kVqHeaderSamples)
        return false;
    const float* row0 = codebook.FloatPlane();
    header->width = Truncated(row0[0]);
    header->height = Truncated(row0[1]);
    header->minRate = Truncated(row0[2]);
    header->maxRate = Truncated(row0[3]);
    return true;
}

std::string VqCodebookProblem(const LumImage& codebook) {
    VqHeader h;
    if (!VqReadHeader(codebook, &h)) return "The Codebook image is too small to hold its header.";
    char text[256];
    if (h.width < 1 || h.height < 1) {
        std::snprintf(text, sizeof text, "Its vector size %ix%i is not valid: both must be at least 1.", h.width,
                      h.height);
        return text;
    }
    if (h.minRate < kVqMinRate || h.maxRate > kVqMaxRate || h.minRate > h.maxRate) {
        std::snprintf(text, sizeof text, "Its rates %i..%i are not valid: they must lie within 1..12, smallest first.",
                      h.minRate, h.maxRate);
        return text;
    }
    int64_t rows = 0, cols = 0;
    VqCodebookSize(h, &rows, &cols);
    // An exact match keeps every position of the walk inside the plane, so VqGetVector needs no
    // bounds test.
    if (rows != codebook.nrow || cols != codebook.ncol) {
        std::snprintf(text, sizeof text,
                      "A %ix%i Codebook for rates %i..%i is %lli x %lli pixels, but this one is %i x %i.", h.width,
                      h.height, h.minRate, h.maxRate, static_cast<long long>(cols), static_cast<long long>(rows),
                      codebook.ncol, codebook.nrow);
        return text;
    }
    return {};
}

VqLayoutWalk::VqLayoutWalk(int vectorWidth, int vectorHeight, int64_t cols)
    : h_(vectorWidth), v_(vectorHeight), cols_(cols) {}

void VqLayoutWalk::NextVector() {
    col_ += h_;
    // Only the first band begins right of the header; each later one begins at column 0.
    if (col_ + h_ > cols_) {
        row_ += v_;
        col_ = 0;
    }
}

void VqLayoutWalk::EndRate() {
    // Column 0 means NextVector has just opened a band, and moving again would leave an empty one.
    if (col_ != 0) {
        row_ += v_;
        col_ = 0;
    }
}

void VqLayoutWalk::SkipRate(int rate) {
    for (int64_t k = 0; k < (int64_t{1} << rate); ++k) NextVector();
    EndRate();
}

void VqPutVector(LumImage& codebook, const VqLayoutWalk& at, int h, int v, const float* vector) {
    float* plane = codebook.FloatPlane();
    for (int i = 0; i < v; ++i)
        std::copy_n(vector + static_cast<size_t>(i) * h, h,
                    plane + (at.Row() + i) * static_cast<int64_t>(codebook.ncol) + at.Col());
}

void VqGetVector(const LumImage& codebook, const VqLayoutWalk& at, int h, int v, float* vector) {
    const float* plane = codebook.FloatPlane();
    for (int i = 0; i < v; ++i)
        std::copy_n(plane + (at.Row() + i) * static_cast<int64_t>(codebook.ncol) + at.Col(), h,
                    vector + static_cast<size_t>(i) * h);
}
