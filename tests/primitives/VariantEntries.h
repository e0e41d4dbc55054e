// Every variant of an export side by side with the export itself, so each
// suite runs its cases on all of them whatever variant this machine binds.
#pragma once

#include <array>

#include "primitives/OstrelVek.h"
#include "primitives/VekVariants.h"

namespace ostrel::vek::test {

template <class Function>
struct NamedEntry {
    const char* name;
    Function* call;
};

template <class Function>
using AllEntries = std::array<NamedEntry<Function>, 5>;

#define VEK_ALL_ENTRIES(name)                                                                   \
    ::ostrel::vek::test::AllEntries<decltype(name)>                                             \
    {                                                                                           \
        {{"variant 0", name##_v0}, {"variant 1", name##_v1}, {"variant 2", name##_v2},          \
         {"variant 3", name##_v3}, {"export", name}}                                            \
    }

}  // namespace ostrel::vek::test
