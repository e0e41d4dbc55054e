#pragma once
// The key of one watermark operation: the signature's size and, in the
// position key, the generator that orders the carrier's places.
#include <memory>
#include <string>

#include "modules/analysis/watermark/PermutationGenerator.h"

class CWatermarkKey {
public:
    CWatermarkKey(int width, int height) : width(width), height(height) {}
    virtual ~CWatermarkKey() = default;

    int width;   // signature columns
    int height;  // signature rows
    const std::string name = "NRLSB";  // whatever the user typed; nothing reads it
};

class CPositionKey : public CWatermarkKey {
public:
    // Takes the generator.
    CPositionKey(int width, int height, std::unique_ptr<CPositionGenerator> generator)
        : CWatermarkKey(width, height), generator(std::move(generator)) {}

    std::unique_ptr<CPositionGenerator> generator;
};

class CKeyHash;

// A position key whose generator is a CPermutationGenerator over a
// gridWidth x gridHeight grid with the user's three key values.
std::unique_ptr<CPositionKey> MakePermutationKey(const CKeyHash& hash, int signatureWidth, int signatureHeight,
                                                 int gridWidth, int gridHeight, int k1, int k2, int k3);
