// Helpers of the wavelet suites: every variant's wavelet functions side by
// side (VariantEntries.h), padded float planes whose unreadable memory is
// NaN and whose unwritable memory holds canaries, and a plain double
// reference of both transforms written from their definitions.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "primitives/OstrelVek.h"
#include "tests/primitives/VariantEntries.h"

namespace ostrel::vek::test {

constexpr uint32_t kCanary = 0xDEADBEEFu;

// A region of rows x columns inside storage with a margin of spare rows and
// columns all round and a row step wider than the region plus margins.
// Everything starts as `fill`; rows and columns are relative to the region's
// origin, negative ones included.
class Plane {
public:
    Plane(int rows, int columns, int margin, int spareColumns, float fill)
        : rows_(rows), columns_(columns), top_(margin), left_(margin),
          stride_(columns + 2 * margin + spareColumns),
          storage_(static_cast<size_t>(rows + 2 * margin) * stride_, fill)
    {
    }

    // Storage that begins at (firstRow, firstColumn) and ends right after
    // (lastRow, lastColumn), so the sanitizers see any access beyond them.
    static Plane Tight(int rows, int columns, int firstRow, int lastRow, int firstColumn,
                       int lastColumn, int spareColumns, float fill)
    {
        Plane plane(rows, columns, 0, 0, fill);
        plane.top_ = -firstRow;
        plane.left_ = -firstColumn;
        plane.stride_ = lastColumn - firstColumn + 1 + spareColumns;
        plane.storage_.assign(static_cast<size_t>(lastRow - firstRow) * plane.stride_ +
                                  (lastColumn - firstColumn + 1),
                              fill);
        return plane;
    }

    float* Origin() { return storage_.data() + static_cast<ptrdiff_t>(top_) * stride_ + left_; }
    int Step() const { return stride_ * 4; }
    float& At(int row, int column) { return Origin()[static_cast<ptrdiff_t>(row) * stride_ + column]; }
    int Rows() const { return rows_; }
    int Columns() const { return columns_; }
    const std::vector<float>& Storage() const { return storage_; }
    bool Inside(size_t index, int firstRow, int lastRow, int firstColumn, int lastColumn) const
    {
        const int row = static_cast<int>(index / stride_) - top_;
        const int column = static_cast<int>(index % stride_) - left_;
        return row >= firstRow && row <= lastRow && column >= firstColumn && column <= lastColumn;
    }

    void FillAll(float value) { std::fill(storage_.begin(), storage_.end(), value); }

    // Random values in rows firstRow..lastRow, columns firstColumn..lastColumn.
    void FillWindow(int firstRow, int lastRow, int firstColumn, int lastColumn, std::mt19937& random)
    {
        std::uniform_real_distribution<float> value(-100.0f, 100.0f);
        for (int row = firstRow; row <= lastRow; ++row)
            for (int column = firstColumn; column <= lastColumn; ++column)
                At(row, column) = value(random);
    }

private:
    int rows_, columns_, top_, left_, stride_;
    std::vector<float> storage_;
};

inline float Nan()
{
    return std::numeric_limits<float>::quiet_NaN();
}

inline float CanaryValue()
{
    return std::bit_cast<float>(kCanary);
}

struct Filter {
    std::vector<float> taps;
    int anchor;
    int Length() const { return static_cast<int>(taps.size()); }
    int Before() const { return Length() - anchor - 1; }
};

inline Filter RandomFilter(int length, int anchor, std::mt19937& random)
{
    std::uniform_real_distribution<float> tap(-1.0f, 1.0f);
    Filter filter{std::vector<float>(length), anchor};
    for (float& t : filter.taps)
        t = tap(random);
    return filter;
}

// Reference values with an error bound: the sum of the magnitudes of the terms.
struct Reference {
    double value = 0;
    double magnitude = 0;
};

// One analysis output at band position (i, x): vertical filter v, horizontal h.
template <class Sample>
Reference AnalysisReference(Sample source, const Filter& vertical, const Filter& horizontal,
                            int i, int x)
{
    Reference result;
    for (int k = 0; k < vertical.Length(); ++k)
        for (int l = 0; l < horizontal.Length(); ++l) {
            double term = static_cast<double>(vertical.taps[k]) * horizontal.taps[l] *
                          source(2 * i + vertical.anchor - k, 2 * x + horizontal.anchor - l);
            result.value += term;
            result.magnitude += std::fabs(term);
        }
    return result;
}

// One synthesis term of output (r, c): band upsampled by two with zeros,
// vertical filter v, horizontal h.
template <class Sample>
void AddSynthesisReference(Reference& result, Sample band, const Filter& vertical,
                           const Filter& horizontal, int r, int c)
{
    for (int k = 0; k < vertical.Length(); ++k) {
        int m = r + vertical.anchor - k;
        if (m % 2 != 0)
            continue;
        for (int l = 0; l < horizontal.Length(); ++l) {
            int n = c + horizontal.anchor - l;
            if (n % 2 != 0)
                continue;
            double term = static_cast<double>(vertical.taps[k]) * horizontal.taps[l] *
                          band(m / 2, n / 2);
            result.value += term;
            result.magnitude += std::fabs(term);
        }
    }
}

// Single precision with one rounding per accumulated term leaves at most
// (terms) * 2^-24 of the magnitude; allow four times that.
inline double Tolerance(const Reference& reference, int terms)
{
    return 4.0 * terms * std::ldexp(reference.magnitude, -24) + 1e-30;
}

}  // namespace ostrel::vek::test
