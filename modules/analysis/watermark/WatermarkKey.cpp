/*
 * Builds a position key whose generator keeps a pointer to the caller's hash, so the hash must
 * outlive the key.
 */
#include "modules/analysis/watermark/WatermarkKey.h"

std::unique_ptr<CPositionKey> MakePermutationKey(const CKeyHash& hash, int signatureWidth, int signatureHeight,
                                                 int gridWidth, int gridHeight, int k1, int k2, int k3) {
    return std::make_unique<CPositionKey>(
        signatureWidth, signatureHeight,
        std::make_unique<CPermutationGenerator>(&hash, gridWidth, gridHeight, k1, k2, k3));
}
