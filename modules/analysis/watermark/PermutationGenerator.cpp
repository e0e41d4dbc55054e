#include "modules/analysis/watermark/PermutationGenerator.h"

#include <cstdint>

#include "modules/analysis/watermark/ProductHash.h"

CPermutationGenerator::CPermutationGenerator(const CKeyHash* hash, int width, int height, int k1, int k2, int k3)
    : width(width), height(height), k1(k1), k2(k2), k3(k3), hash(hash) {}

namespace {

// x + y wrapping modulo 2^32, as the 32-bit sums of the mixing steps do.
int WrappingSum(int x, int y) {
    return static_cast<int>(static_cast<uint32_t>(x) + static_cast<uint32_t>(y));
}

}  // namespace

int CPermutationGenerator::Next() {
    if (width <= 0 || height <= 0) return -1;
    const int64_t cells = int64_t{width} * height;
    const int c = counter;
    const int q = c / width;
    const int r = c % width;
    // Remainders truncate toward zero and take the dividend's sign.
    const int a = WrappingSum(hash->Hash(k1, r), q) % height;
    const int b = WrappingSum(hash->Hash(k2, a), r) % width;
    const int d = WrappingSum(hash->Hash(k3, b), a) % height;
    if (c < cells) counter = c + 1;
    return static_cast<int>(int64_t{d} * width + b);
}
