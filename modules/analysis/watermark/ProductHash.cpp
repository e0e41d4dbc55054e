#include "modules/analysis/watermark/ProductHash.h"

#include <cstdint>

int CProductHash::Hash(int a, int b) const {
    const uint32_t product = static_cast<uint32_t>(a) * static_cast<uint32_t>(b) + 100u;
    return static_cast<int>(product);  // modulo 2^32 into int (defined since C++20)
}
