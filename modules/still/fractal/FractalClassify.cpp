/*
 * Sorts a block's four quadrants by brightness to get class and orientation, then by variance,
 * seen from that orientation, to get the subclass. Both public entry points gather quadrant sums
 * through ClassifyQuadrants and differ in sample type, scale and variance factor. Blocks must be
 * square, because h enters only the factor.
 */
#include "modules/still/fractal/FractalClassify.h"

#include <utility>

// The tables lead to the same block with its brightness order inverted, which stays in its class.
// Order 0, 2, 1, 3 (class 0, orientation 0) inverted is 3, 1, 2, 0, and class_of_block gives that
// orientation 7, the first entry of mirror_orientation.
const int mirror_subclass[2][24] = {
    {23, 17, 21, 11, 15, 9, 22, 16, 19, 5, 13, 3, 20, 10, 18, 4, 7, 1, 14, 8, 12, 2, 6, 0},
    {16, 22, 10, 20, 8, 14, 17, 23, 4, 18, 2, 12, 11, 21, 5, 19, 0, 6, 9, 15, 3, 13, 1, 7},
};
const int mirror_orientation[2][8] = {
    {7, 4, 5, 6, 1, 2, 3, 0},
    {2, 3, 0, 1, 6, 7, 4, 5},
};

namespace {

// Bubble sort (passes of 3, 2, 1 neighbour comparisons) in descending order
// of key, permuting order alongside; equal keys keep their places.
void SortDescending(double key[4], int order[4]) {
    for (int pass = 0; pass < 3; ++pass)
        for (int i = 0; i < 3 - pass; ++i)
            if (key[i] < key[i + 1]) {
                std::swap(key[i], key[i + 1]);
                std::swap(order[i], order[i + 1]);
            }
}

}  // namespace

FractalBlockClass class_of_block(const double sums[4], const double squares[4], double varianceFactor) {
    FractalBlockClass result;
    double key[4];
    int order[4] = {0, 1, 2, 3};
    for (int j = 0; j < 4; ++j) {
        key[j] = sums[j];
        result.sum += sums[j];
        result.sumSquares += squares[j];
    }
    SortDescending(key, order);
    int r = order[0];  // the brightest quadrant
    int positionOfTwo = 0;
    for (int j = 0; j < 4; ++j) {
        // Quadrants are renumbered relative to the brightest, so 2 is the one diagonally opposite,
        // and its rank 1..3 gives the class. Sums 10, 40, 20, 30 sort to quadrants 1, 3, 2, 0, so
        // r = 1, the relative order is 0, 2, 1, 3 and the class is 0.
        order[j] = (order[j] - r + 4) % 4;
        if (order[j] == 2) positionOfTwo = j;
    }
    result.cls = positionOfTwo - 1;
    // A mirrored orientation is chosen when neighbour 1 is darker than neighbour 3.
    if (order[3] == 1 || (result.cls == 2 && order[2] == 1)) r += 4;

    for (int j = 0; j < 4; ++j) {
        key[j] = squares[j] - sums[j] * sums[j] * varianceFactor;
        order[j] = j;
    }
    SortDescending(key, order);
    for (int j = 0; j < 4; ++j) {
        order[j] = (order[j] - r % 4 + 4) % 4;
        // Mirroring swaps the two neighbours, 1 and 3, and leaves 0 and 2 in place.
        if (r > 3 && order[j] % 2 == 1) order[j] = (order[j] + 2) % 4;
    }
    // The subclass counts the inversions of the variance order, weighted by
    // the smaller value of each pair: a number 0..23 for the 24 orders.
    static constexpr int kWeight[3] = {6, 2, 1};
    for (int pass = 0; pass < 3; ++pass)
        for (int i = 0; i < 3 - pass; ++i)
            if (order[i] > order[i + 1]) {
                // Value 0 can be passed three times, 1 twice and 2 once, so the largest sum is 3*6
                // + 2*2 + 1 = 23.
                result.subclass += kWeight[order[i + 1]];
                std::swap(order[i], order[i + 1]);
            }
    result.orientation = r;
    return result;
}

namespace {

template <typename Sample>
FractalBlockClass ClassifyQuadrants(const Sample* plane, int stride, int x, int y, int half, double factor) {
    // Quadrant origins in the order top-left, bottom-left, bottom-right, top-right.
    const int ox[4] = {x, x, x + half, x + half};
    const int oy[4] = {y, y + half, y + half, y};
    double sums[4], squares[4];
    for (int j = 0; j < 4; ++j) {
        double s = 0, q = 0;
        for (int row = 0; row < half; ++row) {
            const Sample* line = plane + static_cast<long>(oy[j] + row) * stride + ox[j];
            for (int col = 0; col < half; ++col) {
                const double value = line[col];
                s += value;
                q += value * value;
            }
        }
        sums[j] = s;
        squares[j] = q;
    }
    return class_of_block(sums, squares, factor);
}

}  // namespace

FractalBlockClass ClassifyRangeBlock(const unsigned char* picture, int stride, int x, int y, int w, int h) {
    return ClassifyQuadrants(picture, stride, x, y, w / 2, 4.0 / (static_cast<double>(w) * h));
}

FractalBlockClass ClassifyDomainBlock(const double* decimated, int stride, int x, int y, int w, int h) {
    return ClassifyQuadrants(decimated, stride, x / 2, y / 2, w / 4, 16.0 / (static_cast<double>(w) * h));
}
