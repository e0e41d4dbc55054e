#pragma once
// The keyed visiting order of a W by H grid: three Feistel-like mixing
// steps over (row, column), so that with non-negative keys and no wrapping
// products the first W x H calls after a reset visit every cell once.
class CKeyHash;

class CPositionGenerator {
public:
    virtual int Next() = 0;  // a linear index row * W + column
    virtual void Reset() = 0;
    virtual ~CPositionGenerator() = default;
};

class CPermutationGenerator : public CPositionGenerator {
public:
    // The hash is not owned and must outlive the generator.
    CPermutationGenerator(const CKeyHash* hash, int width, int height, int k1, int k2, int k3);

    // The cell of the running index (1 after a reset); from the W x H-th
    // call on, that cell again. -1 for an empty grid. Negative keys or
    // wrapping products may give indices outside the grid; callers check.
    int Next() override;
    void Reset() override { counter = 1; }

    int width;
    int height;
    int counter = 1;
    int k1, k2, k3;
    const CKeyHash* hash;
};
