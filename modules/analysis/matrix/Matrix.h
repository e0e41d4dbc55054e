#pragma once
// Matrix<T>: the small rectangular value type the analysis modules compute
// on (bytes, integers, floats, doubles). Row-major, row 0 is the top row of
// the picture it came from, zero-filled when made. Every access is checked:
// reads outside give a sentinel, writes outside are ignored with a status,
// and the algorithms built on it rely on those sentinels at picture edges.
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

// Byte read by row and column outside the matrix (the byte form of -3).
inline constexpr unsigned char kMatrixByteOutside = 253;
// Any other read outside, and the status of a write outside.
inline constexpr int kMatrixOutside = -3;
inline constexpr int kMatrixOk = 0;

template <typename T>
class Matrix {
    static_assert(std::is_same_v<T, unsigned char> || std::is_same_v<T, int> || std::is_same_v<T, float> ||
                      std::is_same_v<T, double>,
                  "Matrix holds bytes, ints, floats or doubles");

public:
    // What Get returns outside: 253 for bytes, -3 otherwise.
    static constexpr T kOutside = std::is_same_v<T, unsigned char> ? T(kMatrixByteOutside) : T(kMatrixOutside);
    // GetAt reads bytes as int, so that -3 stands apart from every element.
    using IndexValue = std::conditional_t<std::is_same_v<T, unsigned char>, int, T>;

    Matrix() = default;
    // A size below 0 counts as 0; a matrix with no elements is legal.
    Matrix(int width, int height)
        : width_(width > 0 ? width : 0),
          height_(height > 0 ? height : 0),
          data_(static_cast<size_t>(width_) * static_cast<size_t>(height_), T{}) {}

    // Copies take the other's size and a fresh copy of its elements.
    Matrix(const Matrix&) = default;
    Matrix& operator=(const Matrix&) = default;
    Matrix(Matrix&& other) noexcept { *this = std::move(other); }
    Matrix& operator=(Matrix&& other) noexcept {
        if (this != &other) {
            width_ = other.width_;
            height_ = other.height_;
            data_ = std::move(other.data_);
            other.width_ = other.height_ = 0;
            other.data_.clear();
        }
        return *this;
    }

    int Width() const { return width_; }
    int Height() const { return height_; }
    size_t Size() const { return data_.size(); }
    bool Empty() const { return data_.empty(); }
    // The elements row after row (may be null when there are none).
    T* Data() { return data_.data(); }
    const T* Data() const { return data_.data(); }

    bool Contains(int row, int col) const { return row >= 0 && row < height_ && col >= 0 && col < width_; }

    T Get(int row, int col) const { return Contains(row, col) ? data_[Index(row, col)] : kOutside; }
    int Set(int row, int col, T value) {
        if (!Contains(row, col)) return kMatrixOutside;
        data_[Index(row, col)] = value;
        return kMatrixOk;
    }

    // By linear index 0 .. Size() - 1.
    IndexValue GetAt(long long index) const {
        return index >= 0 && static_cast<unsigned long long>(index) < data_.size()
                   ? IndexValue(data_[static_cast<size_t>(index)])
                   : IndexValue(kMatrixOutside);
    }
    int SetAt(long long index, T value) {
        if (index < 0 || static_cast<unsigned long long>(index) >= data_.size()) return kMatrixOutside;
        data_[static_cast<size_t>(index)] = value;
        return kMatrixOk;
    }

    // The element's address; col == width is accepted and gives the end of
    // that row (the end marker of a row copy). Null outside.
    T* ElementPtr(int row, int col) {
        return row >= 0 && row < height_ && col >= 0 && col <= width_ ? data_.data() + Index(row, col) : nullptr;
    }
    const T* ElementPtr(int row, int col) const {
        return row >= 0 && row < height_ && col >= 0 && col <= width_ ? data_.data() + Index(row, col) : nullptr;
    }

private:
    size_t Index(int row, int col) const {
        return static_cast<size_t>(row) * static_cast<size_t>(width_) + static_cast<size_t>(col);
    }

    int width_ = 0;
    int height_ = 0;
    std::vector<T> data_;
};

using ByteMatrix = Matrix<unsigned char>;
using FloatMatrix = Matrix<float>;
