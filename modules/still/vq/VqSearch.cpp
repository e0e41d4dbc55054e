/*
 * Finds the nearest codevector by comparing a block with 32 of them at a time. Allocate must come
 * first and fixes the dimension and the room; Load then regroups up to that many codevectors, and
 * Nearest reads only this copy.
 */
#include "modules/still/vq/VqSearch.h"

bool VqNearestSearch::Allocate(size_t maxVectors, int dimension) {
    dimension_ = dimension;
    count_ = 0;
    const size_t groups = (maxVectors + kLanes - 1) / kLanes;
    grouped_ = VqAllocate<float>(groups * kLanes * static_cast<size_t>(dimension));
    return grouped_ != nullptr;
}

void VqNearestSearch::Load(const float* codevectors, size_t count) {
    count_ = count;
    const size_t dim = static_cast<size_t>(dimension_);
    const size_t groups = (count + kLanes - 1) / kLanes;
    for (size_t g = 0; g < groups; ++g) {
        float* group = grouped_.get() + g * kLanes * dim;
        for (size_t lane = 0; lane < kLanes; ++lane) {
            const size_t k = g * kLanes + lane;
            // Sample i of all 32 vectors lies side by side. Unused places in the last group are
            // zeroed so that the full-width loop reads defined values.
            for (size_t i = 0; i < dim; ++i) group[i * kLanes + lane] = k < count ? codevectors[k * dim + i] : 0.0f;
        }
    }
}

size_t VqNearestSearch::Nearest(const float* x, float start, float* distance) const {
    const size_t dim = static_cast<size_t>(dimension_);
    const size_t groups = (count_ + kLanes - 1) / kLanes;
    float best = start;
    size_t bestIndex = 0;
    for (size_t g = 0; g < groups; ++g) {
        const float* group = grouped_.get() + g * kLanes * dim;
        float sums[kLanes] = {};
        for (size_t i = 0; i < dim; ++i) {
            const float xi = x[i];
            const float* c = group + i * kLanes;
            for (size_t lane = 0; lane < kLanes; ++lane) {
                const float d = xi - c[lane];
                sums[lane] += d * d;
            }
        }
        // Leaves out the padding, which could otherwise win for a dark block: with 2 codevectors
        // only lanes 0 and 1 count.
        const size_t lanes = count_ - g * kLanes < kLanes ? count_ - g * kLanes : kLanes;
        for (size_t lane = 0; lane < lanes; ++lane) {
            // The strict test keeps the lowest index on ties, and index 0 when nothing lies below
            // `start`.
            if (sums[lane] < best) {
                best = sums[lane];
                bestIndex = g * kLanes + lane;
            }
        }
    }
    *distance = best;
    return bestIndex;
}
