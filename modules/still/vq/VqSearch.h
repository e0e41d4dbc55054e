#pragma once
// Full search for the nearest codevector (smallest sum of squared sample
// differences; on ties the lowest index). The codevectors are kept in
// groups of 32, sample by sample, so that 32 distances grow side by side in
// independent vector registers; each distance is still summed sample by
// sample in order, so the figures are those of the plain loop.
#include <cstddef>
#include <memory>

#include "platform/Memory.h"

struct VqBlockFree {
    void operator()(void* p) const { ostrel::platform::FreeBlock(p); }
};
// A working buffer of the coders: heap block, null when memory ran out.
template <class T>
using VqBuffer = std::unique_ptr<T[], VqBlockFree>;
template <class T>
VqBuffer<T> VqAllocate(size_t count) {
    return VqBuffer<T>(ostrel::platform::AllocArray<T>(count));
}

class VqNearestSearch {
public:
    // Room for up to maxVectors codevectors of `dimension` samples; false
    // when memory runs out.
    bool Allocate(size_t maxVectors, int dimension);
    // Takes count codevectors, each `dimension` samples in a row.
    void Load(const float* codevectors, size_t count);
    // Index of the nearest codevector to x; *distance receives its sum,
    // or `start` when no codevector is nearer than that.
    size_t Nearest(const float* x, float start, float* distance) const;

private:
    static constexpr size_t kLanes = 32;
    VqBuffer<float> grouped_;
    size_t count_ = 0;
    int dimension_ = 0;
};
