/*
 * Checks the Matrix container: bounds-checked access, copying, moving and sizes that hold nothing.
 * The typed tests run once per element type, because a two-index read outside the matrix gives -3
 * converted to the element type, while a flat-index read gives a plain -3. The remaining tests
 * cover empty matrices and the byte value that coincides with the converted -3.
 */
#include <gtest/gtest.h>

#include "modules/analysis/matrix/Matrix.h"

namespace {

template <typename T>
class MatrixOfEveryType : public ::testing::Test {};
using ElementTypes = ::testing::Types<unsigned char, int, float, double>;
TYPED_TEST_SUITE(MatrixOfEveryType, ElementTypes);

TYPED_TEST(MatrixOfEveryType, AccessInsideAndTheSentinelsOutside) {
    using T = TypeParam;
    Matrix<T> m(3, 2);
    ASSERT_EQ(m.Width(), 3);
    ASSERT_EQ(m.Height(), 2);
    ASSERT_EQ(m.Size(), 6u);
    for (size_t i = 0; i < m.Size(); ++i) EXPECT_EQ(m.Data()[i], T(0)) << "made zero-filled";

    EXPECT_EQ(m.Set(1, 2, T(7)), 0);
    EXPECT_EQ(m.Get(1, 2), T(7));
    EXPECT_EQ(m.Data()[1 * 3 + 2], T(7)) << "row-major";
    EXPECT_EQ(m.GetAt(5), T(7));
    EXPECT_EQ(m.SetAt(0, T(9)), 0);
    EXPECT_EQ(m.Get(0, 0), T(9));

    // As an unsigned char -3 wraps to 256 - 3 = 253.
    const T outside = std::is_same_v<T, unsigned char> ? T(253) : T(-3);
    // The last pair would overflow an int in row * width + column, so the bounds have to be tested
    // before the index is computed.
    for (auto [r, c] : {std::pair{-1, 0}, {0, -1}, {2, 0}, {0, 3}, {-2147483647 - 1, 2147483647}}) {
        SCOPED_TRACE(testing::Message() << r << "," << c);
        EXPECT_EQ(m.Get(r, c), outside);
        EXPECT_EQ(m.Set(r, c, T(1)), -3);
    }
    // Cut to 32 bits, 1 << 40 would become the valid index 0; the check needs the full width.
    for (long long i : {-1LL, 6LL, 1LL << 40}) {
        EXPECT_EQ(m.GetAt(i), -3) << i;
        EXPECT_EQ(m.SetAt(i, T(1)), -3) << i;
    }
    // Nothing was written by the refused writes.
    T sum = 0;
    for (size_t i = 0; i < m.Size(); ++i) sum += m.Data()[i];
    // Only the two accepted writes count: 7 + 9 = 16.
    EXPECT_EQ(sum, T(16));

    // Column = width is the end marker of its row; beyond it, or outside the rows, null.
    EXPECT_EQ(m.ElementPtr(0, 0), m.Data());
    // 1 * 3 + 3 = 6, one past the last element.
    EXPECT_EQ(m.ElementPtr(1, 3), m.Data() + 6);
    EXPECT_EQ(m.ElementPtr(0, 3), m.ElementPtr(1, 0));
    EXPECT_EQ(m.ElementPtr(0, 4), nullptr);
    EXPECT_EQ(m.ElementPtr(2, 0), nullptr);
    EXPECT_EQ(m.ElementPtr(-1, 0), nullptr);
    EXPECT_EQ(m.ElementPtr(0, -1), nullptr);
}

TYPED_TEST(MatrixOfEveryType, AssignmentCopiesSizeAndElements) {
    using T = TypeParam;
    Matrix<T> a(2, 2);
    a.Set(1, 1, T(5));
    Matrix<T> b(7, 1);
    b = a;
    EXPECT_EQ(b.Width(), 2);
    EXPECT_EQ(b.Height(), 2);
    EXPECT_EQ(b.Get(1, 1), T(5));
    b.Set(1, 1, T(6));
    EXPECT_EQ(a.Get(1, 1), T(5)) << "a fresh copy, not shared";
    const Matrix<T>& self = b;
    // Self-assignment: releasing the old storage before copying would lose the 6.
    b = self;
    EXPECT_EQ(b.Get(1, 1), T(6));
    EXPECT_EQ(b.Width(), 2);

    Matrix<T> moved = std::move(b);
    EXPECT_EQ(moved.Get(1, 1), T(6));
    EXPECT_EQ(b.Size(), 0u);
    EXPECT_EQ(b.Width(), 0);
}

TEST(Matrix, EmptyAndNegativeSizesHoldNothing) {
    // For -4 x 3 the product -12 would turn into a huge size_t if it were used unchecked.
    for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {0, 0}, {-4, 3}}) {
        Matrix<unsigned char> m(w, h);
        EXPECT_EQ(m.Size(), 0u);
        EXPECT_EQ(m.Get(0, 0), 253);
        EXPECT_EQ(m.GetAt(0), -3);
        EXPECT_EQ(m.Set(0, 0, 1), -3);
    }
    Matrix<float> f;
    EXPECT_EQ(f.Get(0, 0), -3.0f);
    EXPECT_EQ(f.ElementPtr(0, 0), nullptr);
}

TEST(Matrix, ByteIndexReadsSpanTheWholeByteRange) {
    Matrix<unsigned char> m(2, 1);
    m.SetAt(0, 255);
    m.SetAt(1, 253);
    EXPECT_EQ(m.GetAt(0), 255);
    EXPECT_EQ(m.GetAt(1), 253) << "an element 253 is not the -3 of outside";
}

}  // namespace
