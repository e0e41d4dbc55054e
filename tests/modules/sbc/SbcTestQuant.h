#pragma once
// Quantizer records made in the test: thresholds, levels and code lengths
// given directly.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "toolkit/Quant.h"

namespace ostrel::test {

using QuantPtr = std::unique_ptr<Quant, void (*)(Quant*)>;

// t[0] is unused; codeLengths empty means every level gets codeLength.
inline QuantPtr MakeQuant(const std::vector<float>& t, const std::vector<float>& y, int codeType, int codeLength,
                          const std::vector<int>& codeLengths = {}) {
    Quant* q = nullptr;
    EXPECT_EQ(AllocQuant(&q, static_cast<int>(y.size()), 8), 0);
    for (size_t i = 0; i < y.size(); ++i) {
        q->t[i] = t[i];
        q->y[i] = y[i];
        q->vlc->VlcCodeLen[i] = codeLengths.empty() ? codeLength : codeLengths[i];
    }
    q->vlc->codeType = codeType;
    return QuantPtr(q, FreeQuant);
}

}  // namespace ostrel::test
