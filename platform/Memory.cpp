/*
 * Wraps malloc and free with a countdown that can make allocations fail on demand.
 */
#include "platform/Memory.h"

#include <cstdlib>

namespace ostrel::platform {
namespace {
long g_allowed = -1;  // negative: no injected failures
}

void* AllocBlock(size_t bytes) {
    if (g_allowed == 0) return nullptr;
    // From 2, two calls pass; the count then rests at 0.
    if (g_allowed > 0) --g_allowed;
    // One byte for an empty request, so null means failure alone.
    return std::malloc(bytes == 0 ? 1 : bytes);
}

void FreeBlock(void* block) { std::free(block); }

void FailAllocationsAfterForTesting(long successes) { g_allowed = successes; }

}  // namespace ostrel::platform
