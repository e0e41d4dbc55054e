/*
 * Every statistic reads its region through a short-lived RegionRows, which holds an index of row
 * pointers and turns bytes, integers or floats into doubles, so one set of loops serves the three
 * buffer types. The type is checked before a region is built, because the element access treats
 * whatever is not 0 or 1 as float. A region that could not be indexed looks the same as an empty
 * one, so callers test only its count. The autocovariance uses the same mean as SbcMean and then
 * works on a centred copy of the samples.
 */
#include "modules/still/sbc/SbcStatistics.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/MessageBox.h"
#include "toolkit/NumericArrays.h"

using ostrel::platform::ShowMessage;

namespace {

bool KnownType(int bufType) { return bufType >= 0 && bufType <= 2; }

// The region's rows as plain pointers, reached through the toolkit's row
// index (which reports a stride shorter than a row). Empty when the region
// is empty or memory runs out.
class RegionRows {
public:
    RegionRows(const void* buf, int bufType, int nrow, int ncol, int offset, int stride)
        : type_(bufType), ncol_(ncol) {
        if (!buf || nrow <= 0 || ncol <= 0) return;
        // The cast is there only because IndexSubArray takes a non-const buffer; nothing here
        // writes through the rows. Row and column bounds are inclusive, hence the minus ones.
        rows_ = IndexSubArray(const_cast<void*>(buf), bufType, offset, stride, 0, nrow - 1, 0, ncol - 1);
        // The row count is set only once the index exists. After a failure Rows, Cols and Count
        // all give 0, so no loop can reach the null index.
        if (rows_) nrow_ = nrow;
    }
    ~RegionRows() { FreeIndexArray(rows_, 0); }
    RegionRows(const RegionRows&) = delete;
    RegionRows& operator=(const RegionRows&) = delete;

    int Rows() const { return nrow_; }
    int Cols() const { return rows_ ? ncol_ : 0; }
    double Count() const { return static_cast<double>(Rows()) * Cols(); }
    double At(int i, int j) const {
        switch (type_) {
            case 0: return static_cast<unsigned char**>(rows_)[i][j];
            case 1: return static_cast<int32_t**>(rows_)[i][j];
            default: return static_cast<float**>(rows_)[i][j];
        }
    }

private:
    void* rows_ = nullptr;
    int type_;
    int nrow_ = 0;
    int ncol_;
};

double RegionMean(const RegionRows& region) {
    if (region.Count() == 0) return 0.0;
    double sum = 0;
    for (int i = 0; i < region.Rows(); ++i)
        for (int j = 0; j < region.Cols(); ++j) sum += region.At(i, j);
    return sum / region.Count();
}

}  // namespace

void SbcMeanVari(float* mean, float* variance, const void* buf, int bufType, int nrow, int ncol, int offset,
                 int stride) {
    *mean = *variance = 0.0f;
    if (!KnownType(bufType)) {
        std::printf("SbcMeanVari-Unknown buffer type\n");
        return;
    }
    const RegionRows region(buf, bufType, nrow, ncol, offset, stride);
    if (region.Count() == 0) return;
    double sum = 0, sumSq = 0;
    for (int i = 0; i < region.Rows(); ++i)
        for (int j = 0; j < region.Cols(); ++j) {
            const double x = region.At(i, j);
            sum += x;
            sumSq += x * x;
        }
    // The mean stays in double for the subtraction, since two large, nearly equal numbers may be
    // involved and a rounded mean would show in the result. Samples 1 and 3 give sum 4, sumSq 10,
    // m = 2 and variance 10/2 - 4 = 1.
    const double m = sum / region.Count();
    *mean = static_cast<float>(m);
    *variance = static_cast<float>(sumSq / region.Count() - m * m);
}

void SbcMean(float* mean, const void* buf, int bufType, int nrow, int ncol, int offset, int stride) {
    *mean = 0.0f;
    if (!KnownType(bufType)) {
        ShowMessage("SbcMean-Unknown buffer type\n");
        return;
    }
    *mean = static_cast<float>(RegionMean(RegionRows(buf, bufType, nrow, ncol, offset, stride)));
}

void SbcVari(float* variance, const void* buf, int bufType, float mean, int nrow, int ncol, int offset, int stride) {
    *variance = 0.0f;
    if (!KnownType(bufType)) {
        ShowMessage("SbcVari-Unknown buffer type");
        return;
    }
    const RegionRows region(buf, bufType, nrow, ncol, offset, stride);
    if (region.Count() == 0) return;
    double sum = 0;
    for (int i = 0; i < region.Rows(); ++i)
        for (int j = 0; j < region.Cols(); ++j) {
            // The given mean is used as it stands, even if it is not the region's own: samples 1
            // and 3 give 1 about mean 2, but 5 about mean 0.
            const double d = region.At(i, j) - mean;
            sum += d * d;
        }
    *variance = static_cast<float>(sum / region.Count());
}

void SbcCorr2d(float** r, int cc, const void* buf, int bufType, int nrow, int ncol, int offset, int stride) {
    if (cc % 2 == 0) {
        ShowMessage("SbcCorr2d-Dimension of cc is even set to odd");
        --cc;
    }
    if (!KnownType(bufType)) {
        ShowMessage("SbcCorr2d-Unknown buffer type\n");
        return;
    }
    const int h = (cc - 1) / 2;
    if (cc < 1 || !r) return;
    const RegionRows region(buf, bufType, nrow, ncol, offset, stride);
    const int rows = region.Rows(), cols = region.Cols();
    if (region.Count() == 0) {
        for (int k = -h; k <= h; ++k)
            for (int l = -h; l <= h; ++l) r[k][l] = 0.0f;
        return;
    }
    // Centred samples once, so each lag is a plain sum of products.
    const float m = static_cast<float>(RegionMean(region));
    std::vector<double> x(static_cast<size_t>(rows) * cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) x[static_cast<size_t>(i) * cols + j] = region.At(i, j) - m;

    // The autocovariance is symmetric, r[k][l] = r[-k][-l], so only half of the lags are summed
    // and each result is stored twice. With h = 1 that is 5 sums for 9 entries: three for k = -1,
    // then l = -1 and l = 0 for k = 0.
    for (int k = -h; k <= 0; ++k) {
        for (int l = -h; l <= h; ++l) {
            if (k == 0 && l > 0) continue;
            double sum = 0;
            for (int i = -k; i < rows; ++i) {  // i + k >= 0
                const double* a = &x[static_cast<size_t>(i) * cols];
                const double* b = &x[static_cast<size_t>(i + k) * cols];
                // These limits keep j + l inside the row: with 5 columns, l = -2 runs j from 2 to
                // 4 and l = 2 from 0 to 2. A lag as wide as the region or wider leaves no terms
                // and gives 0.
                const int jlo = l < 0 ? -l : 0, jhi = l > 0 ? cols - l : cols;
                for (int j = jlo; j < jhi; ++j) sum += a[j] * b[j + l];
            }
            // The divisor is the whole sample count, not the number of pairs. A single row 1, 2, 3
            // centres to -1, 0, 1; lag 2 has one pair with product -1 and yields -1/3.
            r[k][l] = r[-k][-l] = static_cast<float>(sum / region.Count());
        }
    }
}
