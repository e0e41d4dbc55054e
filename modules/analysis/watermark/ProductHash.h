#pragma once
// The two-argument hash that keys the position generator.

// What a position generator mixes its keys with.
class CKeyHash {
public:
    virtual int Hash(int a, int b) const = 0;
    virtual ~CKeyHash() = default;
};

// a * b + 100, wrapping modulo 2^32 like the 32-bit arithmetic it stands
// for (computed unsigned, so the wrap is defined).
class CProductHash : public CKeyHash {
public:
    int Hash(int a, int b) const override;
};
