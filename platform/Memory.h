#pragma once
// Heap blocks in place of the fixed global memory blocks the algorithms
// were written around. Allocation never throws: it returns null, and the
// caller ends its operation with a failure result and one message.
#include <cstddef>
#include <cstdint>
#include <limits>

namespace ostrel::platform {

void* AllocBlock(size_t bytes);
void FreeBlock(void* block);

// count elements of T, null on overflow or when memory runs out.
template <class T>
T* AllocArray(size_t count) {
    if (count > std::numeric_limits<size_t>::max() / sizeof(T)) return nullptr;
    return static_cast<T*>(AllocBlock(count * sizeof(T)));
}

// Test hook: after `successes` further allocations, every allocation fails
// until the hook is reset with a negative value.
void FailAllocationsAfterForTesting(long successes);

}  // namespace ostrel::platform
